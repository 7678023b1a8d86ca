import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../web/node_modules/three/build/three.module.js';
import { createRedrawWatch, casterPose } from '../../../web/src/redraw.js';
import { runInSlices } from '../../../web/src/slices.js';

// A small scene of the kinds the page draws, with a stand-in for the renderer's
// fields that reach the picture.
function fixture() {
  const scene = new THREE.Scene();
  scene.background = new THREE.Color(0x050606);
  scene.fog = new THREE.Fog(0x050606, 600, 1600);
  const camera = new THREE.PerspectiveCamera(30, 640 / 880, 1, 4000);
  camera.position.set(0, 20, 350);
  const canvasTex = new THREE.Texture();
  const lampMat = new THREE.MeshPhysicalMaterial({ color: 0x050506, clearcoat: 0 });
  const knob = new THREE.Group();
  const skirt = new THREE.Mesh(new THREE.CylinderGeometry(5, 5, 3, 40), new THREE.MeshStandardMaterial({ map: canvasTex }));
  skirt.castShadow = true;
  knob.add(skirt);
  const lamp = new THREE.Mesh(new THREE.CylinderGeometry(1, 1, 1, 8), lampMat);
  const halo = new THREE.Sprite(new THREE.SpriteMaterial());
  halo.visible = false;
  const key = new THREE.DirectionalLight(0xffffff, 2.6);
  key.castShadow = true;
  const glow = new THREE.PointLight(0x20ea73, 0.65, 60, 2);
  const tiles = new THREE.InstancedMesh(new THREE.BoxGeometry(1, 1, 1), new THREE.MeshStandardMaterial(), 4);
  // One material per group of faces, the second also used by a mesh of its own.
  const trimMat = new THREE.MeshStandardMaterial({ roughness: 0.5 });
  const plate = new THREE.Mesh(new THREE.BoxGeometry(1, 1, 1), [new THREE.MeshStandardMaterial(), trimMat]);
  const trim = new THREE.Mesh(new THREE.BoxGeometry(1, 1, 1), trimMat);
  scene.add(knob, lamp, halo, key, glow, tiles, plate, trim);
  const renderer = {
    domElement: { width: 640, height: 880 },
    toneMapping: THREE.ACESFilmicToneMapping,
    toneMappingExposure: 1.12,
    shadowMap: { enabled: true, type: THREE.PCFSoftShadowMap },
    getPixelRatio: () => 1,
  };
  const watch = createRedrawWatch({ scene, camera, renderer });
  return { scene, camera, renderer, watch, knob, skirt, lamp, lampMat, halo, key, glow, tiles, canvasTex, plate, trimMat };
}

// Draws a frame when the watch asks for one; returns whether it did.
function frame(f) {
  if (!f.watch.needsDraw()) return false;
  f.key.shadow.needsUpdate = false; // what a render does with a due shadow map
  f.watch.drawn();
  return true;
}

test('draws the first frame, then only when something that reaches the picture changed', () => {
  const f = fixture();
  assert.equal(frame(f), true);
  assert.equal(frame(f), false);
  assert.equal(f.watch.framesDrawn, 1);

  // Each change draws exactly one frame, and the picture then rests again.
  const changes = [
    ['camera moves', () => f.camera.position.x += 0.01],
    ['camera projection', () => { f.camera.aspect = 1; f.camera.updateProjectionMatrix(); }],
    ['a knob turns', () => (f.knob.rotation.z = 0.3)],
    ['a lamp lights', () => { f.lampMat.emissive.setHex(0xffffff); f.lampMat.emissiveIntensity = 2.6; }],
    ['a lamp material gains clearcoat', () => (f.lampMat.clearcoat = 0.7)],
    ["a mesh's first material", () => f.plate.material[0].color.setHex(0x333333)],
    ['a material used by a group and a mesh', () => (f.trimMat.roughness = 0.2)],
    ['a material swapped for another', () => (f.plate.material = [f.trimMat, f.lampMat])],
    ['a halo shows', () => (f.halo.visible = true)],
    ['a light follows the level', () => (f.glow.intensity = 0.41)],
    ['a light colour', () => f.key.color.setHex(0xff0000)],
    ['the exposure', () => (f.renderer.toneMappingExposure = 1.08)],
    ['a canvas texture is flagged', () => (f.canvasTex.needsUpdate = true)],
    ['a texture repeat', () => f.canvasTex.repeat.set(28, 12)],
    ['the canvas is resized', () => (f.renderer.domElement.width = 500)],
    ['instances move', () => (f.tiles.instanceMatrix.needsUpdate = true)],
    ['an object is added', () => f.scene.add(new THREE.Object3D())],
    ['the fog', () => (f.scene.fog.far = 1500)],
    ['a shadow map is due', () => (f.key.shadow.needsUpdate = true)],
    ['a redraw is asked for', () => f.watch.request()],
  ];
  for (const [what, change] of changes) {
    change();
    assert.equal(frame(f), true, what);
    assert.equal(frame(f), false, `${what}: rests after one frame`);
  }
  assert.equal(f.watch.framesDrawn, 1 + changes.length);
});

test('changes below single precision do not draw; drift that adds up does', () => {
  const f = fixture();
  frame(f);
  // A needle or a camera closing in on its rest: steps far below what the GPU
  // receives change nothing it draws.
  f.camera.position.z += 1e-12;
  f.knob.rotation.z += 1e-15;
  assert.equal(frame(f), false);
  // A needle settling on zero rests too, long before its angle underflows.
  f.knob.rotation.z = 0.5;
  frame(f);
  let frames = 0;
  for (; frames < 1000 && (f.knob.rotation.z *= 0.9) > 0; frames++) if (!frame(f)) break;
  assert.ok(frames < 200, `still drawing after ${frames} frames`);
  // Compared with the last frame drawn, not the last frame seen: small steps
  // that together reach the picture draw.
  let drew = false;
  for (let i = 0; i < 1000 && !drew; i++) {
    f.camera.position.z += 1e-6;
    drew = frame(f);
  }
  assert.ok(drew);
});

test('forced drawing draws every frame until it is switched off', () => {
  const f = fixture();
  frame(f);
  f.watch.force(true);
  assert.deepEqual([frame(f), frame(f), frame(f)], [true, true, true]);
  f.watch.force(false);
  assert.equal(frame(f), false);
});

test('values that are not drawn (names, user data) change nothing', () => {
  const f = fixture();
  frame(f);
  f.lampMat.name = 'renamed';
  f.lampMat.userData.note = 1;
  f.knob.name = 'drive';
  assert.equal(frame(f), false);
});

test('the casters pose follows shadow casters only', () => {
  const f = fixture();
  const before = casterPose(f.scene);
  f.lamp.position.x = 5; // casts nothing
  assert.ok(casterPose(f.scene).equals(before));
  f.knob.rotation.z = 1; // turns a caster
  assert.ok(!casterPose(f.scene).equals(before));
});

test('slices: steps run in order, a yield once a slice has used its budget', async () => {
  let clock = 0;
  const log = [];
  const steps = [10, 30, 15, 60, 5, 49, 1].map((cost, i) => () => {
    log.push(`step${i}`);
    clock += cost;
  });
  await runInSlices(steps, {
    budgetMs: 50,
    now: () => clock,
    yieldNow: async () => log.push('yield'),
  });
  assert.deepEqual(log, ['step0', 'step1', 'step2', 'yield', 'step3', 'yield', 'step4', 'step5', 'yield', 'step6']);

  // A step that throws ends the run: no later step runs.
  const ran = [];
  await assert.rejects(
    runInSlices([() => ran.push(1), () => { throw new Error('broken'); }, () => ran.push(3)], {
      now: () => 0,
      yieldNow: async () => {},
    }),
    /broken/,
  );
  assert.deepEqual(ran, [1]);
});
