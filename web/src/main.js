// The control page's module: builds the page in a fixed order, then waits out
// the splash and starts the frame loop.
import * as THREE from './vendor/three.module.js';
import { createControls, findControl, fmt } from './controls.js';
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
import { buildBadge, paintBadge, updateBadge, badgeState } from './badge.js';
import { buildVuMeter, updateVuLevel, updateNeedle, updateLevelLights, vuState } from './vuMeter.js';
import { PRESETS, presetIdx, initPresets, applyPreset } from './presetState.js';
import { initPresetBar } from './presetBar.js';
import { initPresetBrowser } from './presetBrowser.js';
import { initIntro, endIntro, updateCamera, reframeAfterResize, introState } from './intro.js';

const SPLASH_MIN_MS = 2600;
const FONT_WAIT_MS = 2500;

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
setButtonLit(findControl(CONTROLS, 'pre_in'), true);
setButtonLit(findControl(CONTROLS, 'eq_in'), true);
setButtonLit(findControl(CONTROLS, 'meter_src'), false);

buildVuMeter(CONTROLS, [ventsR.glow, ventsL.glow]);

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

// Read-only handle for the page's tests and frame-time measurements.
window.VANTRO500_PAGE = Object.freeze({
  get presetIdx() {
    return presetIdx;
  },
  // A knob's value as the faceplate prints it.
  valueText(id) {
    const c = findControl(CONTROLS, id);
    return c ? fmt(c) : null;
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
