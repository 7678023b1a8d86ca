// The analogue VU meter at the top of the left column: a printed dial, a needle
// on a spring and a small digital readout. The dial is drawn once; only the
// readout box is redrawn, and only when its text changes. The same level drives
// the scene's light intensities and exposure.
import * as THREE from './vendor/three.module.js';
import { COLX, ROWS, findControl, valueOf } from './controls.js';
import { roundRect } from './faceplate.js';
import { colourCanvasTexture } from './canvasTexture.js';
import { scene, renderer, rim, P } from './scene.js';
import { badgeGlow } from './badge.js';
import { liveMeterIn, liveMeterOut } from './bridge.js';
import {
  VU_MARKS, markAngleDeg, demoLevel, meterReadings, lcdText, needleTarget, NEEDLE_REST, springStep, levelLights,
  needleAtRest,
} from './vuMaths.js';

const VU_CANVAS = 300;
const VU_CX = 150;
const VU_CY = 150;
const VU_PIVOT_Y = 225;
const VU_R = 132;
const VU_LCD = { x: 84, y: 154, w: 132, h: 32 };
const VU_BEZEL_R = 10.07;
const VU_FACE_R = 8.93;
const VU_MM_PER_PX = VU_FACE_R / (VU_CANVAS / 2);
const VU_NEEDLE_LEN = VU_R * VU_MM_PER_PX * 0.97;
const DEG = Math.PI / 180;

let ctx = null;
let vuTex = null;
let vuPivot = null;
let meterSrcControl = null;
let outputControl = null;
let ventGlows = [];

let vuAngle = NEEDLE_REST;
let vuVel = 0;
let lastLcd = '';
let lvl = 0;
let shown = -60;
let lcdShowsOutput = false;

function onZ(geometry) {
  return geometry.rotateX(Math.PI / 2);
}

export function drawVuStatic() {
  ctx.clearRect(0, 0, VU_CANVAS, VU_CANVAS);

  const disc = ctx.createRadialGradient(VU_CX, VU_CY, 10, VU_CX, VU_CY, VU_R + 10);
  disc.addColorStop(0, '#54565a');
  disc.addColorStop(1, '#2e3033');
  ctx.fillStyle = disc;
  ctx.beginPath();
  ctx.arc(VU_CX, VU_CY, VU_R + 10, 0, 2 * Math.PI);
  ctx.fill();

  // Canvas angles run clockwise from +x; "straight up" is -90°.
  ctx.strokeStyle = 'rgba(32,234,115,0.22)';
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.arc(VU_CX, VU_PIVOT_Y, VU_R, (-90 + markAngleDeg(0)) * DEG, (-90 + markAngleDeg(VU_MARKS.length - 1)) * DEG);
  ctx.stroke();

  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.font = "700 17px Arial, sans-serif";
  VU_MARKS.forEach((db, k) => {
    const a = markAngleDeg(k) * DEG;
    const dx = Math.sin(a);
    const dy = -Math.cos(a);
    const rIn = db >= 0 ? 112 : 118;
    const colour = db > 0 ? '#ff8a6b' : '#20ea73';
    ctx.strokeStyle = colour;
    ctx.lineWidth = db === 0 ? 3.4 : 2;
    ctx.beginPath();
    ctx.moveTo(VU_CX + dx * rIn, VU_PIVOT_Y + dy * rIn);
    ctx.lineTo(VU_CX + dx * VU_R, VU_PIVOT_Y + dy * VU_R);
    ctx.stroke();
    ctx.fillStyle = colour;
    const rText = rIn - 17;
    ctx.fillText(db > 0 ? `+${db}` : String(db), VU_CX + dx * rText, VU_PIVOT_Y + dy * rText);
  });

  ctx.font = "700 19px Georgia, serif";
  ctx.fillStyle = '#20ea73';
  ctx.fillText('OSK', VU_CX, VU_PIVOT_Y - VU_R - 16);

  ctx.fillStyle = '#141516';
  ctx.beginPath();
  ctx.arc(VU_CX, VU_PIVOT_Y, 5, 0, 2 * Math.PI);
  ctx.fill();
}

export function drawVuLcd(text) {
  const { x, y, w, h } = VU_LCD;
  ctx.clearRect(x - 2, y - 2, w + 4, h + 4);
  roundRect(ctx, x, y, w, h, 4);
  ctx.fillStyle = '#0a0b0b';
  ctx.fill();
  ctx.strokeStyle = 'rgba(32,234,115,0.4)';
  ctx.lineWidth = 1;
  ctx.stroke();
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.font = "600 18px 'IBM Plex Mono', monospace";
  ctx.fillStyle = '#3dffa0';
  ctx.fillText(text, VU_CX, y + h / 2 + 1); // one pixel below the box's middle
}

// Built after the models (it looks up the meter source and OUTPUT controls) and
// after the plug-in's state is applied. `glows` are the vent banks' lights.
export function buildVuMeter(controls, glows) {
  meterSrcControl = findControl(controls, 'meter_src');
  outputControl = findControl(controls, 'output');
  ventGlows = glows;

  ({ ctx, tex: vuTex } = colourCanvasTexture(VU_CANVAS, VU_CANVAS));
  drawVuStatic();

  const vuGroup = new THREE.Group();
  vuGroup.position.copy(P(COLX.A, ROWS.r1, 0));

  const vuBezel = new THREE.Mesh(
    onZ(new THREE.CylinderGeometry(VU_BEZEL_R, VU_BEZEL_R + 0.3, 1.7, 40)),
    new THREE.MeshStandardMaterial({ color: 0x4b4c4e, metalness: 0.62, roughness: 0.34 }),
  );
  vuBezel.position.z = 0.85;
  vuBezel.castShadow = true;
  vuGroup.add(vuBezel);

  const vuFace = new THREE.Mesh(
    new THREE.CircleGeometry(VU_FACE_R, 48),
    new THREE.MeshStandardMaterial({ map: vuTex, roughness: 0.5 }),
  );
  vuFace.position.z = 1.72;
  vuGroup.add(vuFace);

  const vuGlass = new THREE.Mesh(
    new THREE.CircleGeometry(VU_FACE_R - 0.4, 48),
    new THREE.MeshPhysicalMaterial({
      color: 0xffffff, roughness: 0.06, clearcoat: 1, clearcoatRoughness: 0.05, transparent: true, opacity: 0.12,
    }),
  );
  vuGlass.position.z = 1.85;
  vuGroup.add(vuGlass);

  vuPivot = new THREE.Group();
  vuPivot.position.set(0, -(VU_PIVOT_Y - VU_CY) * VU_MM_PER_PX, 1.8);
  const needleGeo = new THREE.BoxGeometry(0.22, VU_NEEDLE_LEN, 0.14);
  needleGeo.translate(0, VU_NEEDLE_LEN / 2, 0); // base on the pivot
  const vuNeedle = new THREE.Mesh(
    needleGeo,
    new THREE.MeshStandardMaterial({ color: 0xe9ebee, roughness: 0.3, metalness: 0.25 }),
  );
  vuPivot.add(vuNeedle);
  vuPivot.rotation.z = vuAngle;
  vuGroup.add(vuPivot);

  scene.add(vuGroup);
  return vuTex;
}

// Frame-loop step: the level, the readings and the readout (redrawn only when
// its text changed).
export function updateVuLevel(t) {
  const r = meterReadings(liveMeterIn, liveMeterOut, demoLevel(t), valueOf(outputControl));
  lvl = r.lvl;
  const showOutput = meterSrcControl.lit;
  const reading = showOutput ? r.output : r.input;
  // The text follows from the source and the reading alone: while neither moves
  // (a silent host), no new text is made every frame only to equal the last.
  if (reading === shown && showOutput === lcdShowsOutput && lastLcd !== '') return;
  shown = reading;
  lcdShowsOutput = showOutput;
  const text = lcdText(showOutput, shown);
  if (text === lastLcd) return;
  drawVuLcd(text);
  lastLcd = text;
  vuTex.needsUpdate = true;
}

// Frame-loop step: the needle swings toward the shown reading.
export function updateNeedle(dt) {
  const s = springStep(vuAngle, vuVel, needleTarget(shown), dt);
  vuAngle = s.angle;
  vuVel = s.vel;
  vuPivot.rotation.z = vuAngle;
}

// Whether the meter is still moving on its own: the needle swinging toward the
// shown reading, or the demo beat (no plug-in levels yet) driving it.
export function meterMoving() {
  return liveMeterIn === null || !needleAtRest(vuAngle, vuVel, needleTarget(shown));
}

// Frame-loop step: light intensities and exposure follow the input level,
// whatever the meter shows.
export function updateLevelLights() {
  const l = levelLights(lvl);
  rim.intensity = l.rim;
  badgeGlow.intensity = l.badgeGlow;
  for (const g of ventGlows) g.intensity = l.ventGlow;
  renderer.toneMappingExposure = l.exposure;
}

export function vuState() {
  return { lcd: lastLcd, angle: vuAngle, velocity: vuVel, level: lvl, texture: vuTex };
}
