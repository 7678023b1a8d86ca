// Knob and switch models, the meshes that pointer input can hit, and the two
// operations that change what a control shows: a knob's turn and a lamp's state.
import * as THREE from './vendor/three.module.js';
import { colX } from './controls.js';
import { knobAngle } from './framing.js';
import { MINI_SCALE } from './faceLayout.js';
import { markFace } from './faceplate.js';
import { notifyNative, notifySwitch } from './bridge.js';
import { scene, P } from './scene.js';
import { addLampGlow } from './lampGlow.js';

// Meshes for ray-casting, in build order; each carries userData.group.
export const pickables = [];

const SWITCH_SCALE = 0.7;
const MINI_SWITCH = 0.55;

let mats = null;
let geos = null;

function onZ(geometry) {
  // Cylinders stand on Y; turned +90° about X their first (top) radius faces out.
  return geometry.rotateX(Math.PI / 2);
}

function shared(knurl) {
  if (mats) return;
  mats = {
    skirt: new THREE.MeshStandardMaterial({ color: 0x4b4c4e, metalness: 0.62, roughness: 0.34 }),
    trim: new THREE.MeshStandardMaterial({ color: 0xf3f5f7, metalness: 0.1, roughness: 0.4 }),
    cap: new THREE.MeshPhysicalMaterial({
      color: 0x121316, metalness: 0.3, roughness: 0.32, clearcoat: 0.7, clearcoatRoughness: 0.18,
    }),
    pointer: new THREE.MeshStandardMaterial({
      color: 0xf4f6f8, emissive: 0x1a1b1c, emissiveIntensity: 0.3, roughness: 0.4,
    }),
    knurlBody: new THREE.MeshStandardMaterial({
      color: 0x232426, metalness: 0.3, roughness: 0.6, map: knurl, bumpMap: knurl, bumpScale: 0.22,
    }),
    lensRing: new THREE.MeshStandardMaterial({ color: 0xe7e9ec, metalness: 0.88, roughness: 0.2 }),
  };
  geos = {
    skirt: onZ(new THREE.CylinderGeometry(5.3, 5.5, 3.0, 40)),
    trim: new THREE.TorusGeometry(4.15, 0.2, 8, 40),
    cap: onZ(new THREE.CylinderGeometry(3.7, 3.9, 5.0, 36)),
    capTop: new THREE.CircleGeometry(3.65, 36),
    pointer: new THREE.BoxGeometry(0.7, 3.3, 0.5),
    body: onZ(new THREE.CylinderGeometry(4.4, 4.6, 3.6, 36)),
    collar: onZ(new THREE.CylinderGeometry(3.15, 3.2, 0.5, 32)),
    glass: onZ(new THREE.CylinderGeometry(2.9, 3.0, 6, 32)),
    lamp: onZ(new THREE.CylinderGeometry(1.5, 1.5, 0.8, 24)),
  };
}

export function initControlModels(knurlTexture) {
  shared(knurlTexture);
}

function part(group, geometry, material, z, { cast = false, picked = true, y = 0 } = {}) {
  const mesh = new THREE.Mesh(geometry, material);
  mesh.position.set(0, y, z);
  mesh.castShadow = cast;
  if (picked) {
    mesh.userData.group = group;
    pickables.push(mesh);
  }
  group.add(mesh);
  return mesh;
}

function controlGroup(c, kind, scale) {
  const group = new THREE.Group();
  group.position.copy(P(colX(c), c.y, 0));
  group.scale.setScalar(scale);
  group.userData = { control: c, kind };
  c.group = group;
  return group;
}

export function buildKnob(c) {
  const group = controlGroup(c, 'knob', c.mini ? MINI_SCALE : 1);
  part(group, geos.skirt, mats.skirt, 1.5, { cast: true });
  part(group, geos.trim, mats.trim, 3.05, { picked: false });
  part(group, geos.cap, mats.cap, 5.5, { cast: true });
  part(group, geos.capTop, mats.skirt, 8.02);
  part(group, geos.pointer, mats.pointer.clone(), 8.35, { y: 2.7 });
  group.rotation.z = knobAngle(c.p);
  scene.add(group);
  return group;
}

// Lamp properties of the two switch states; swapped all at once, like a real flip.
// The lamps carry no transmission: any transmissive material makes three.js render
// the whole scene a second time every frame, which quarters the frame rate in
// software rendering. A lit lamp's glow comes from its halo instead (lampGlow.js).
const LAMP = {
  lit: { color: 0xf4fbff, emissive: 0xffffff, emissiveIntensity: 2.6,
    roughness: 0.08, clearcoat: 0.7, clearcoatRoughness: 0.08 },
  unlit: { color: 0x050506, emissive: 0x000000, emissiveIntensity: 0,
    roughness: 0.55, clearcoat: 0, clearcoatRoughness: 0.5 },
};

export function buildButton(c) {
  const group = controlGroup(c, 'button', SWITCH_SCALE * (c.mini ? MINI_SWITCH : 1));
  const glass = new THREE.MeshPhysicalMaterial({
    color: 0x0a0c0d, roughness: 0.16, clearcoat: 0.5, clearcoatRoughness: 0.3, transparent: true, opacity: 0.3,
  });
  c.ledMat = new THREE.MeshPhysicalMaterial({
    color: LAMP.unlit.color, emissive: LAMP.unlit.emissive, emissiveIntensity: 0,
    roughness: 0.55, clearcoat: 0, clearcoatRoughness: 0.5,
  });
  part(group, geos.body, mats.knurlBody, 1.8, { cast: true });
  part(group, geos.collar, mats.lensRing, 3.85);
  part(group, geos.glass, glass, 7.1);
  part(group, geos.lamp, c.ledMat, 5.1);
  c.lampGlow = addLampGlow(group);
  scene.add(group);
  return group;
}

export function setButtonLit(c, lit) {
  c.lit = !!lit;
  const s = c.lit ? LAMP.lit : LAMP.unlit;
  const m = c.ledMat;
  m.color.setHex(s.color);
  m.emissive.setHex(s.emissive);
  m.emissiveIntensity = s.emissiveIntensity;
  m.roughness = s.roughness;
  m.clearcoat = s.clearcoat;
  m.clearcoatRoughness = s.clearcoatRoughness;
  c.lampGlow.visible = c.lit;
  // The faceplate prints the meter's source under its switch; that switch is the
  // page's own. The others are engine parameters.
  if (c.id === 'meter_src') markFace();
  else notifySwitch(c);
}

// The one way a knob's new position takes effect: on screen and in the plug-in.
export function applyKnobVisual(c) {
  c.group.rotation.z = knobAngle(c.p);
  notifyNative(c);
}
