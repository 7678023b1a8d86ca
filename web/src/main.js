// The control page's module: builds the page in a fixed order, in slices that
// let the splash turn meanwhile, then waits out the splash (compiling the
// shaders and drawing a first frame under it) and starts the frame loop, which
// draws only frames whose picture changed.
import * as THREE from './vendor/three.module.js';
import { createControls, findControl, colX, fmt } from './controls.js';
import { frameStep } from './frameClock.js';
import {
  createScene, addLights, addFloor, placeCamera, refreshShadows, scene, camera, renderer, controls,
} from './scene.js';
import { initFaceplate, refreshFaceplate, redrawFaceIfDirty, markFace, drawFaceplate } from './faceplate.js';
import { buildPaintGrain, buildKnurlTexture, buildBoardTexture } from './textures.js';
import { buildBody, buildVents } from './moduleBody.js';
import {
  initControlModels, buildKnob, buildButton, setButtonLit, applyKnobVisual, pickables,
} from './controlModels.js';
import { initReadout, showReadout, followControl } from './readout.js';
import * as bridge from './bridge.js';
import * as interaction from './interaction.js';
import { valueEditControl } from './valueEditor.js';
import { buildBadge, paintBadge, updateBadge, badgeState, badgeMoving } from './badge.js';
import {
  buildVuMeter, updateVuLevel, updateNeedle, updateLevelLights, vuState, meterMoving,
} from './vuMeter.js';
import { PRESETS, presetIdx, initPresets, applyPreset } from './presetState.js';
import { initPresetBar } from './presetBar.js';
import { initPresetBrowser } from './presetBrowser.js';
import {
  introActive, initIntro, endIntro, updateCamera, reframeAfterResize, introState,
} from './intro.js';
import { createRedrawWatch } from './redraw.js';
import { createFrameLoop, wantsNextFrame } from './frameLoop.js';
import { runInSlices } from './slices.js';
import { warmUp, shadowStillFits } from './warmup.js';

const SPLASH_MIN_MS = 2600;
const FONT_WAIT_MS = 2500;

// Bridge or demo mode is decided here, once, before anything can send. The
// engine's events wait until the page is complete.
bridge.connectBridge(window);
bridge.holdEvents();

// Yields to the browser: a fresh task, so it may paint and take input first.
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
// The splash is painted before the build starts (a frame, then a task after its
// paint). A hidden view draws no frames, so it starts at once; a timer stands in
// for a frame that never comes in a view that says it is visible. A browser that
// is still setting up its renderer may take a second or more for the first frame.
const FIRST_FRAME_WAIT_MS = 2000;
const afterPaint = () =>
  new Promise((resolve) => {
    let done = false;
    const go = () => {
      if (done) return;
      done = true;
      setTimeout(resolve, 0);
    };
    requestAnimationFrame(go);
    setTimeout(go, document.visibilityState === 'hidden' ? 0 : FIRST_FRAME_WAIT_MS);
  });
const clockMs = () => performance.now();

const CONTROLS = createControls();
const stage = document.getElementById('stage');
let faceTex = null;
let ventsR = null;
let ventsL = null;
let redraw = null;
// The frame loop, from the start on; until then there is nothing to wake.
let loop = null;

// Anything that may change the picture calls this: the next animation frame
// runs the frame steps, as every frame did when the loop never waited.
function wake() {
  if (loop) loop.wake();
}

// Input that may change the picture, seen before any handler on the page acts on
// it (a knob drag, a wheel dolly, a switch, a preset, a typed value, a key).
const WAKING_INPUT = [
  'pointerdown', 'pointermove', 'pointerup', 'pointercancel', 'click', 'contextmenu', 'wheel', 'keydown', 'keyup',
  'input',
];

// The page is built in this order, in slices of about 50 ms (slices.js): the
// splash keeps turning meanwhile. A step is never split.
const BUILD = [
  () => initReadout(document.getElementById('readout'), document.getElementById('readoutVal')),
  () => createScene(stage),
  () => {
    addLights();
    addFloor();
    redraw = createRedrawWatch({ scene, camera, renderer });
  },
  () => {
    faceTex = initFaceplate(CONTROLS);
  },
  () => buildBody(buildPaintGrain(), faceTex),
  () => {
    const board = buildBoardTexture();
    ventsR = buildVents(+1, board);
    ventsL = buildVents(-1, board);
  },
  () => buildBadge(),
  () => initControlModels(buildKnurlTexture()),
  ...CONTROLS.map((c) => () => (c.type === 'knob' ? buildKnob(c) : buildButton(c))),
  // Starting switch states: both sections engaged, the meter reading the input.
  // They are the page's own defaults, not changes, so nothing is sent for them.
  () =>
    bridge.withEchoGuard(() => {
      setButtonLit(findControl(CONTROLS, 'pre_in'), true);
      setButtonLit(findControl(CONTROLS, 'eq_in'), true);
      setButtonLit(findControl(CONTROLS, 'meter_src'), false);
    }),
  // The plug-in's state (boot data) and what its "params" and "meter" events do.
  () => {
    // A readout showing a control follows what the plug-in sets it to.
    bridge.startBridge({ controls: CONTROLS, applyKnobVisual, setButtonLit, markFace, applied: followControl });
    bridge.whenChanged(wake);
  },
  () => buildVuMeter(CONTROLS, [ventsR.glow, ventsL.glow]),
  // Pointer, wheel and value-entry handlers, and MIDI learn with its "status" handler.
  () => interaction.initInteraction(renderer.domElement, CONTROLS, document.getElementById('valueEditInput')),
  // The factory presets start from the state at this point; the first one is
  // applied at once and the badge painted for it.
  () => {
    initPresets(CONTROLS, document.getElementById('presetName'));
    initPresetBar();
    initPresetBrowser();
    applyPreset(0);
    paintBadge();
  },
  () => initIntro(),
  () => {
    window.addEventListener('resize', onResize);
    // A host may resize the web view without a window resize event.
    if (typeof ResizeObserver === 'function') new ResizeObserver(onResize).observe(stage);
    // A restored context starts empty.
    renderer.domElement.addEventListener('webglcontextrestored', () => {
      redraw.request();
      wake();
    });
    for (const type of WAKING_INPUT) window.addEventListener(type, wake, { capture: true, passive: true });
    // A page shown again goes on where it stood.
    document.addEventListener('visibilitychange', wake);
  },
];

function onResize() {
  const w = stage.clientWidth;
  const h = stage.clientHeight;
  camera.aspect = w / Math.max(1, h);
  camera.updateProjectionMatrix();
  renderer.setSize(w, h, false); // the style sheet keeps the canvas at 100 %
  reframeAfterResize();
  // Setting the canvas size clears it, even to the same size.
  redraw.request();
  wake();
}

let clock = null;
let prevT = 0;

// One frame. Its steps keep a fixed order, each advancing by dt: anything that
// animates (meter, badge, lights) runs before the faceplate redraw, the camera
// after it, the render last, and only when the picture changed. The first frame
// after the loop waited steps by one frame, not by the wait. Returns whether
// the loop should ask for the next frame.
function frame(time, resumed) {
  const t = clock.getElapsedTime();
  const dt = frameStep(t, resumed ? t : prevT);
  prevT = t;
  updateVuLevel(t);
  updateNeedle(dt);
  updateBadge(dt);
  updateLevelLights();
  redrawFaceIfDirty();
  const cameraMoving = updateCamera(dt);
  let drew = false;
  if (redraw.needsDraw()) {
    renderer.render(scene, camera);
    redraw.drawn();
    drew = true;
  }
  return wantsNextFrame({ drew, moving: cameraMoving || meterMoving() || badgeMoving() });
}

let started = false;
let warmPose = null;
let warmed = false;

function start() {
  started = true;
  stage.style.visibility = '';
  onResize();
  placeCamera();
  // The shadow map drawn under the splash stays unless a caster moved since.
  if (!shadowStillFits(scene, warmPose)) refreshShadows();
  document.getElementById('loading').hidden = true;
  clock = new THREE.Clock();
  loop = createFrameLoop((callback) => requestAnimationFrame(callback), frame);
  loop.wake();
}

const controlOf = (id) => findControl(CONTROLS, id);

// The handle's calls that change the scene wake the frame loop, as the page's
// own input does.
const waking =
  (fn) =>
  (...args) => {
    const result = fn(...args);
    wake();
    return result;
  };

// Read-only handle for the page's tests and frame-time measurements. The getters
// return copies: reading them changes nothing, and input still has to come
// through real pointer and key events.
function publishHandle() {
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
    // Frames the renderer has drawn since the start (the loop skips unchanged ones).
    get framesDrawn() {
      return redraw.framesDrawn;
    },
    // For comparing pictures only: draws every frame, changed or not.
    forceRender(on) {
      redraw.force(on);
      wake();
    },
    // True while the frame loop asks for no animation frame (at rest), and the
    // frames it has run.
    get frameLoopWaiting() {
      return loop !== null && loop.waiting;
    },
    get frameLoopFrames() {
      return loop ? loop.frames : 0;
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
    applyKnobVisual: waking(applyKnobVisual),
    showReadout,
    setButtonLit: waking(setButtonLit),
    markFace: waking(markFace),
    drawFaceplate: waking(drawFaceplate),
    faceTexture: faceTex,
    PRESETS,
    applyPreset: waking(applyPreset),
    endIntro: waking(endIntro),
    badgeState,
    vuState,
    introState,
    bootStartedAt: performance.now(),
  });
}

// Boot: the splash stays up at least SPLASH_MIN_MS; the fonts get at most
// FONT_WAIT_MS (started at the same moment), so they never hold the start back.
// Meanwhile the shaders are compiled and a first frame is drawn under the splash.
function boot() {
  const splashTimer = new Promise((resolve) => setTimeout(resolve, SPLASH_MIN_MS));
  const fontsReady =
    document.fonts && document.fonts.ready
      ? Promise.race([document.fonts.ready, new Promise((resolve) => setTimeout(resolve, FONT_WAIT_MS))])
      : Promise.resolve();
  Promise.allSettled([splashTimer, fontsReady]).then(() => {
    const faceTexture = refreshFaceplate();
    paintBadge();
    // With the warm-up done the GL is idle, and the two uploads are quicker
    // now than in the first frame; otherwise they would wait for it here.
    if (warmed) {
      renderer.initTexture(faceTexture);
      renderer.initTexture(badgeState().texture);
    }
    start();
  });
  warmUp({
    renderer,
    scene,
    camera,
    prepareView: () => {
      onResize();
      placeCamera();
      // Not shown while the splash covers it, the canvas is not composited
      // either: a frame drawn into it is then not copied out for display.
      stage.style.visibility = 'hidden';
    },
    stillWaiting: () => !started,
    yieldNow: nextTask,
    sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    now: clockMs,
  }).then((pose) => {
    warmPose = pose;
    warmed = pose !== null && !started;
  });
}

afterPaint()
  .then(() => runInSlices(BUILD, { yieldNow: nextTask, now: clockMs }))
  .then(() => {
    publishHandle();
    boot();
    bridge.releaseEvents();
  })
  .catch((err) => {
    // As an error of the module itself: the splash stays up, the error box
    // shows it as an uncaught error.
    setTimeout(() => {
      throw err;
    });
  });
