// Renderer, scene, camera, orbit controls, lights and floor. Other parts of the
// page reach the live objects through these exports once createScene has run.
import * as THREE from './vendor/three.module.js';
import { OrbitControls } from './vendor/OrbitControls.js';
import { RoomEnvironment } from './vendor/RoomEnvironment.js';
import { PH, CHASSIS_W, CHASSIS_H, FEET_H, panelToWorld } from './dimensions.js';
import { fitDistanceFor } from './framing.js';

export let scene = null;
export let camera = null;
export let renderer = null;
export let controls = null;
export let key = null;
export let fill = null;
export let rim = null;

const VOID = 0x050606;
export const ORBIT_TARGET = new THREE.Vector3(0, 6, 0);

export function P(x, y, h = 0) {
  const w = panelToWorld(x, y, h);
  return new THREE.Vector3(w.x, w.y, w.z);
}

export function createScene(stage) {
  scene = new THREE.Scene();
  scene.background = new THREE.Color(VOID);
  scene.fog = new THREE.Fog(VOID, 600, 1600);

  camera = new THREE.PerspectiveCamera(30, window.innerWidth / Math.max(1, window.innerHeight), 1, 4000);

  renderer = new THREE.WebGLRenderer({ antialias: true });
  renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
  renderer.shadowMap.enabled = true;
  renderer.shadowMap.type = THREE.PCFSoftShadowMap;
  renderer.toneMapping = THREE.ACESFilmicToneMapping;
  renderer.toneMappingExposure = 1.12;
  stage.appendChild(renderer.domElement);

  const pmrem = new THREE.PMREMGenerator(renderer);
  scene.environment = pmrem.fromScene(new RoomEnvironment(), 0.045).texture;
  pmrem.dispose();

  controls = new OrbitControls(camera, renderer.domElement);
  controls.enableDamping = true;
  controls.dampingFactor = 0.08;
  controls.enablePan = false;
  controls.minDistance = 225;
  controls.maxDistance = 620;
  controls.minPolarAngle = 1.12;
  controls.maxPolarAngle = 1.68;
  controls.minAzimuthAngle = -1.0;
  controls.maxAzimuthAngle = 1.0;
  controls.target.copy(ORBIT_TARGET);
  controls.enabled = false;
}

export function addLights() {
  key = new THREE.DirectionalLight(0xfff2e6, 2.6);
  key.position.set(220, 260, 260);
  key.castShadow = true;
  key.shadow.mapSize.set(2048, 2048);
  key.shadow.bias = -0.0004;
  key.shadow.normalBias = 0.02;
  key.shadow.radius = 3.5;
  const sc = key.shadow.camera;
  sc.near = 10;
  sc.far = 900;
  sc.left = -150;
  sc.right = 150;
  sc.top = 150;
  sc.bottom = -150;
  sc.updateProjectionMatrix();
  // Nothing that casts a shadow moves (knob skirts and caps are round, pointers
  // cast none), so the map is drawn once and again only on request: in software
  // rendering a 2048² shadow pass would cost more than the rest of the frame.
  key.shadow.autoUpdate = false;
  key.shadow.needsUpdate = true;
  scene.add(key);

  fill = new THREE.DirectionalLight(0x8fd7ff, 0.55);
  fill.position.set(-260, 140, 120);
  scene.add(fill);

  rim = new THREE.DirectionalLight(0x20ea73, 0.16);
  rim.position.set(0, 120, -260);
  scene.add(rim);

  scene.add(new THREE.HemisphereLight(0x323836, 0x060706, 0.4));
}

// Redraws the key light's shadow map on the next frame (after a caster moved).
export function refreshShadows() {
  key.shadow.needsUpdate = true;
}

export function addFloor() {
  const floor = new THREE.Mesh(
    new THREE.PlaneGeometry(2400, 2400),
    new THREE.MeshStandardMaterial({ color: 0x08090a, roughness: 0.9, metalness: 0.05 }),
  );
  floor.rotation.x = -Math.PI / 2;
  floor.position.y = -CHASSIS_H / 2 - FEET_H;
  floor.receiveShadow = true;
  scene.add(floor);
}

export function fitDistance(widthMm, heightMm) {
  return fitDistanceFor(widthMm, heightMm, camera.fov, camera.aspect);
}

// The establishing shot: the whole module from the front right, slightly raised.
export function placeCamera() {
  const d = fitDistance(CHASSIS_W * 1.9, PH * 1.55);
  camera.position.set(0.42 * d, 22, 0.92 * d);
  controls.target.copy(ORBIT_TARGET);
  camera.lookAt(controls.target);
  controls.update();
}

