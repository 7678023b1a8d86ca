// The control page's module: builds the page in a fixed order, then waits out
// the splash and starts the frame loop.
import * as THREE from './vendor/three.module.js';
import { createControls, findControl, colX, fmt } from './controls.js';
import { frameStep } from './frameClock.js';
import {
  createScene, addLights, addFloor, placeCamera, scene, camera, renderer, controls,
} from './scene.js';
import { initFaceplate, refreshFaceplate, redrawFaceIfDirty, markFace, drawFaceplate } from './faceplate.js';
import { buildPaintGrain, buildKnurlTexture, buildBoardTexture } from './textures.js';
import { buildBody, buildVents } from './moduleBody.js';
import {
  initControlModels, buildKnob, buildButton, setButtonLit, applyKnobVisual, pickables,
} from './controlModels.js';
import { initReadout, showReadout } from './readout.js';
import * as bridge from './bridge.js';
import * as interaction from './interaction.js';
import { valueEditControl } from './valueEditor.js';
import { buildBadge, paintBadge, updateBadge, badgeState } from './badge.js';
import { buildVuMeter, updateVuLevel, updateNeedle, updateLevelLights, vuState } from './vuMeter.js';
import { PRESETS, presetIdx, initPresets, applyPreset } from './presetState.js';
import { initPresetBar } from './presetBar.js';
import { initPresetBrowser } from './presetBrowser.js';
import {
  introActive, initIntro, endIntro, updateCamera, reframeAfterResize, introState,
} from './intro.js';

const SPLASH_MIN_MS = 2600;
const FONT_WAIT_MS = 2500;

// Bridge or demo mode is decided here, once, before anything can send.
bridge.connectBridge(window);

const CONTROLS = createControls();

const stage = document.getElementById('stage');
initReadout(document.getElementById('readout'), document.getElementById('readoutVal'));

createScene(stage);
addLights();
addFloor();

const faceTex = initFaceplate(CONTROLS);
buildBody(buildPaintGrain(), faceTex);
const board = buildBoardTexture();
const ventsR = buildVents(+1, board);
const ventsL = buildVents(-1, board);
buildBadge();

initControlModels(buildKnurlTexture());
for (const c of CONTROLS) {
  if (c.type === 'knob') buildKnob(c);
  else buildButton(c);
}

// Starting switch states: both sections engaged, the meter reading the input.
// They are the page's own defaults, not changes, so nothing is sent for them.
bridge.withEchoGuard(() => {
  setButtonLit(findControl(CONTROLS, 'pre_in'), true);
  setButtonLit(findControl(CONTROLS, 'eq_in'), true);
  setButtonLit(findControl(CONTROLS, 'meter_src'), false);
});

// The plug-in's state (boot data) and its "params" and "meter" events.
bridge.startBridge({ controls: CONTROLS, applyKnobVisual, setButtonLit, markFace });

buildVuMeter(CONTROLS, [ventsR.glow, ventsL.glow]);

// Pointer, wheel and value-entry handlers, and MIDI learn with its "status" listener.
interaction.initInteraction(renderer.domElement, CONTROLS, document.getElementById('valueEditInput'));

// The factory presets start from the state at this point; the first one is
// applied at once and the badge painted for it.
initPresets(CONTROLS, document.getElementById('presetName'));
initPresetBar();
initPresetBrowser();
applyPreset(0);
paintBadge();

initIntro();

function onResize() {
  const w = stage.clientWidth;
  const h = stage.clientHeight;
  camera.aspect = w / Math.max(1, h);
  camera.updateProjectionMatrix();
  renderer.setSize(w, h, false); // the style sheet keeps the canvas at 100 %
  reframeAfterResize();
}

window.addEventListener('resize', onResize);
// A host may resize the web view without a window resize event.
if (typeof ResizeObserver === 'function') new ResizeObserver(onResize).observe(stage);

let clock = null;
let prevT = 0;

// One frame. Its steps keep a fixed order, each advancing by dt: anything that
// animates (meter, badge, lights) runs before the faceplate redraw, the camera
// after it, the render last.
function frame() {
  const t = clock.getElapsedTime();
  const dt = frameStep(t, prevT);
  prevT = t;
  updateVuLevel(t);
  updateNeedle(dt);
  updateBadge(dt);
  updateLevelLights();
  redrawFaceIfDirty();
  updateCamera(dt);
  renderer.render(scene, camera);
}

function start() {
  onResize();
  placeCamera();
  document.getElementById('loading').hidden = true;
  clock = new THREE.Clock();
  renderer.setAnimationLoop(frame);
}

const controlOf = (id) => findControl(CONTROLS, id);

// Read-only handle for the page's tests and frame-time measurements. The getters
// return copies: reading them changes nothing, and input still has to come
// through real pointer and key events.
window.VANTRO500_PAGE = Object.freeze({
  get presetIdx() {
    return presetIdx;
  },
  // A knob's value as the faceplate prints it.
  valueText(id) {
    const c = controlOf(id);
    return c ? fmt(c) : null;
  },
  get mode() {
    return bridge.hasBridge() ? 'bridge' : 'demo';
  },
  get introActive() {
    return introActive;
  },
  get drag() {
    const d = interaction.drag;
    return d ? { id: d.control.id, kind: d.kind } : null;
  },
  get downPos() {
    return interaction.downPos ? { ...interaction.downPos } : null;
  },
  get valueEditControl() {
    return valueEditControl ? valueEditControl.id : null;
  },
  get midiStatus() {
    return JSON.parse(JSON.stringify(bridge.midiStatus));
  },
  get liveMeter() {
    return { in: bridge.liveMeterIn, out: bridge.liveMeterOut };
  },
  get readoutText() {
    return document.getElementById('readoutVal').textContent;
  },
  // Knob positions and switch states by id.
  controlStates() {
    return Object.fromEntries(CONTROLS.map((c) => [c.id, c.type === 'knob' ? c.p : c.lit]));
  },
  // Where the front of a control (a knob's cap, a switch's glass), or a knob's
  // printed value, lies in the window.
  screenPoint(id, where = 'front') {
    const c = controlOf(id);
    if (!c) return null;
    if (where === 'value') return interaction.valueScreenPoint(c);
    const front = (c.type === 'knob' ? 8 : 10) * c.group.scale.x;
    return interaction.toScreen(colX(c), c.y, front);
  },
  CONTROLS,
  pickables,
  scene,
  camera,
  renderer,
  orbit: controls,
  applyKnobVisual,
  showReadout,
  setButtonLit,
  markFace,
  drawFaceplate,
  faceTexture: faceTex,
  PRESETS,
  applyPreset,
  endIntro,
  badgeState,
  vuState,
  introState,
  bootStartedAt: performance.now(),
});

// Boot: the splash stays up at least SPLASH_MIN_MS; the fonts get at most
// FONT_WAIT_MS (started at the same moment), so they never hold the start back.
const splashTimer = new Promise((resolve) => setTimeout(resolve, SPLASH_MIN_MS));
const fontsReady =
  document.fonts && document.fonts.ready
    ? Promise.race([document.fonts.ready, new Promise((resolve) => setTimeout(resolve, FONT_WAIT_MS))])
    : Promise.resolve();
Promise.allSettled([splashTimer, fontsReady]).then(() => {
  refreshFaceplate();
  paintBadge();
  start();
});
