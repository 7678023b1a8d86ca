// The centre badge: a small green screen behind glass that shows the preset list
// as a scrolling menu. Its canvas is redrawn and uploaded only while the menu
// moves; at rest it costs nothing per frame.
import * as THREE from './vendor/three.module.js';
import { RoundedBoxGeometry } from './vendor/RoundedBoxGeometry.js';
import { COLX, BADGE_Y } from './controls.js';
import { scene, P } from './scene.js';
import { colourCanvasTexture } from './canvasTexture.js';
import {
  BADGE_W, BADGE_H, BADGE_CX, nextBadgeTarget, scrollBadge, badgeRows, bracketAlpha, footerText, badgeAtRest,
} from './badgeMaths.js';

const HEADER = 'OSK  VANTRO 500  \u00b7  PRESETS';

export let badgeGlow = null;
let ctx = null;
let badgeTex = null;
// The preset list the menu shows; the preset bar owns it and only appends.
let presets = [];
let badgeDisplayIdx = 0;
let badgeTargetIdx = 0;

export function buildBadge() {
  ({ ctx, tex: badgeTex } = colourCanvasTexture(BADGE_W, BADGE_H));

  const badgePlate = new THREE.Mesh(
    new RoundedBoxGeometry(47.5, 14.4, 1.2, 3, 0.9),
    new THREE.MeshStandardMaterial({ color: 0x0d0f10, metalness: 0.4, roughness: 0.5 }),
  );
  badgePlate.position.copy(P(COLX.B, BADGE_Y, 0.6));
  badgePlate.castShadow = true;
  scene.add(badgePlate);

  const badgeGlass = new THREE.Mesh(
    new THREE.PlaneGeometry(43.75, 12.75),
    new THREE.MeshPhysicalMaterial({
      map: badgeTex,
      emissiveMap: badgeTex,
      emissive: 0x20ea73,
      emissiveIntensity: 0.32,
      transparent: true,
      roughness: 0.25,
      clearcoat: 1,
      clearcoatRoughness: 0.1,
      metalness: 0.05,
    }),
  );
  badgeGlass.position.copy(P(COLX.B, BADGE_Y, 1.28));
  scene.add(badgeGlass);

  badgeGlow = new THREE.PointLight(0x20ea73, 0.5, 30, 2);
  badgeGlow.position.copy(P(COLX.B, BADGE_Y, 4));
  scene.add(badgeGlow);
  return badgeTex;
}

export function setBadgePresets(list) {
  presets = list;
}

export function drawBadgeFace(displayIndex) {
  const total = presets.length;
  ctx.clearRect(0, 0, BADGE_W, BADGE_H);
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';

  ctx.font = "300 13px 'IBM Plex Sans', sans-serif";
  ctx.fillStyle = 'rgba(234,255,242,0.5)';
  ctx.fillText(HEADER, BADGE_CX, 14);
  if (total === 0) return;

  for (const row of badgeRows(displayIndex, total)) {
    if (row.current) {
      ctx.font = `500 ${row.size}px 'IBM Plex Mono', monospace`;
      ctx.fillStyle = `rgba(32,234,115,${row.alpha})`;
    } else {
      ctx.font = `400 ${row.size}px 'IBM Plex Mono', monospace`;
      ctx.fillStyle = `rgba(205,214,209,${row.alpha * 0.55})`;
    }
    ctx.fillText(presets[row.idx].name, BADGE_CX, row.y);
  }

  ctx.strokeStyle = `rgba(32,234,115,${bracketAlpha(displayIndex)})`;
  ctx.lineWidth = 1.4;
  ctx.beginPath();
  ctx.moveTo(84, 71);
  ctx.lineTo(74, 71);
  ctx.lineTo(74, 101);
  ctx.lineTo(84, 101);
  ctx.moveTo(428, 71);
  ctx.lineTo(438, 71);
  ctx.lineTo(438, 101);
  ctx.lineTo(428, 101);
  ctx.stroke();

  ctx.font = "500 12px 'IBM Plex Mono', monospace";
  ctx.fillStyle = 'rgba(32,234,115,0.55)';
  ctx.fillText(footerText(displayIndex, total), BADGE_CX, 144);
}

// Draws the menu where it stands and queues the upload: the first paint, and
// again once the served fonts have arrived.
export function paintBadge() {
  drawBadgeFace(badgeDisplayIdx);
  badgeTex.needsUpdate = true;
}

// Called each time a preset becomes current.
export function moveBadgeTarget(presetIdx) {
  badgeTargetIdx = nextBadgeTarget(badgeTargetIdx, presetIdx, presets.length);
}

// Frame-loop step: moves, redraws and uploads only while the scroll is in flight.
export function updateBadge(dt) {
  const next = scrollBadge(badgeDisplayIdx, badgeTargetIdx, dt);
  if (next === null) return;
  badgeDisplayIdx = next;
  paintBadge();
}

// Whether the menu is still scrolling.
export function badgeMoving() {
  return !badgeAtRest(badgeDisplayIdx, badgeTargetIdx);
}

export function badgeState() {
  return { display: badgeDisplayIdx, target: badgeTargetIdx, texture: badgeTex };
}
