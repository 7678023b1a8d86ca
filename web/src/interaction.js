// Pointer input on the renderer's canvas: dragging and wheeling knobs, clicking
// switches, clicking a printed value to type it, right-clicking a knob for MIDI
// learn. The orbit controls listen on the same canvas; a knob drag switches them
// off until the release.
import * as THREE from './vendor/three.module.js';
import { pFromValue, findControl } from './controls.js';
import { applyKnobVisual, setButtonLit, pickables } from './controlModels.js';
import { markFace } from './faceplate.js';
import { showReadout, showReadoutText, showSwitchReadout } from './readout.js';
import { learnPromptText, learnNeedsPluginText, learnEndedText } from './readoutTexts.js';
import { notifyGesture, armMidiLearn, listenForStatus } from './bridge.js';
import {
  startKnobDrag, dbDragStep, linearDragP, isDbKnob, isRangeEnd, wheelValue, switchToggles, isValueClick,
} from './gestures.js';
import { nearestValue, valuePrintPoint } from './valueEntry.js';
import { initValueEditor, openValueEditor, valueEditControl } from './valueEditor.js';
import { playSound, SOUNDS } from './clickSounds.js';
import { introActive } from './intro.js';
import { camera, controls as orbit, P } from './scene.js';

// The gesture in progress: a knob drag (see startKnobDrag) or { control, kind: 'button' }.
export let drag = null;
// Where the latest press on the canvas happened (client pixels).
export let downPos = null;
// The kind of gesture that press started ('knob' or 'button'), or null. Unlike
// drag it outlives the release, as the browser's click comes after it.
let pressKind = null;

let CONTROLS = [];
const raycaster = new THREE.Raycaster();
const ndc = new THREE.Vector2();

// The control under a window point, or null: the nearest hit among the picked
// meshes, whose group names the control and its kind.
function pick(clientX, clientY) {
  ndc.set((clientX / window.innerWidth) * 2 - 1, -(clientY / window.innerHeight) * 2 + 1);
  raycaster.setFromCamera(ndc, camera);
  const hit = raycaster.intersectObjects(pickables, false)[0];
  if (!hit) return null;
  const { control, kind } = hit.object.userData.group.userData;
  return { control, kind };
}

// A panel point (mm) as window pixels through the current camera.
export function toScreen(x, y, h = 0) {
  const v = P(x, y, h).project(camera);
  return { x: (v.x * 0.5 + 0.5) * window.innerWidth, y: (-v.y * 0.5 + 0.5) * window.innerHeight };
}

function knobChanged(c) {
  applyKnobVisual(c);
  showReadout(c);
  markFace();
}

function onPointerDown(e) {
  downPos = { x: e.clientX, y: e.clientY };
  pressKind = null;
  // Only the primary button presses: a right-click is MIDI learn and must
  // neither turn a knob nor flip a switch.
  if (e.button !== 0) return;
  const hit = pick(e.clientX, e.clientY);
  if (!hit) return; // the orbit controls may take it
  const c = hit.control;
  if (hit.kind === 'button') {
    drag = { control: c, kind: 'button' };
    pressKind = drag.kind;
    return;
  }
  drag = startKnobDrag(c, e.clientY);
  pressKind = drag.kind;
  orbit.enabled = false;
  // Keep the release on the canvas even if the pointer leaves the window, so the
  // host's change gesture is always closed.
  try {
    e.target.setPointerCapture(e.pointerId);
  } catch {
    // a pointer that is already gone ends the drag through pointercancel
  }
  showReadout(c);
  notifyGesture(c.id, true);
}

function onPointerMove(e) {
  if (!drag || drag.kind !== 'knob') return;
  const c = drag.control;
  if (isDbKnob(c)) {
    const step = dbDragStep(drag, e.clientY);
    if (step === null) return; // still within the same whole decibel
    c.p = pFromValue(c, step);
    knobChanged(c);
    playSound(isRangeEnd(c, step) ? SOUNDS.tickHard : SOUNDS.tickSoft);
  } else {
    c.p = linearDragP(drag, e.clientY);
    knobChanged(c);
  }
}

function onWheel(e) {
  const hit = pick(e.clientX, e.clientY);
  if (!hit || hit.kind !== 'knob' || !isDbKnob(hit.control)) return;
  e.preventDefault();
  const c = hit.control;
  c.p = pFromValue(c, wheelValue(c, e.deltaY));
  knobChanged(c);
  playSound(SOUNDS.tickSoft);
}

// Pointer up and pointer cancel alike.
function endDrag(e) {
  const d = drag;
  drag = null;
  if (d && d.kind === 'knob') {
    notifyGesture(d.control.id, false);
  } else if (d && d.kind === 'button' && downPos && switchToggles(downPos, { x: e.clientX, y: e.clientY })) {
    const c = d.control;
    setButtonLit(c, !c.lit);
    playSound(c.lit ? SOUNDS.clackOn : SOUNDS.clackOff);
    showSwitchReadout(c);
  }
  orbit.enabled = !introActive;
}

export function valueScreenPoint(c) {
  const at = valuePrintPoint(c);
  return toScreen(at.x, at.y, at.h);
}

function onClick(e) {
  if (introActive || valueEditControl) return;
  if (!isValueClick(pressKind, downPos, { x: e.clientX, y: e.clientY })) return;
  if (pick(e.clientX, e.clientY)) return; // a press on a control, not a value click
  const points = CONTROLS.filter((c) => c.type === 'knob').map((c) => ({ control: c, ...valueScreenPoint(c) }));
  const target = nearestValue(points, { x: e.clientX, y: e.clientY });
  if (target) openValueEditor(target.control, target.x, target.y);
}

function onContextMenu(e) {
  e.preventDefault();
  const hit = pick(e.clientX, e.clientY);
  if (!hit || hit.kind !== 'knob') return; // switches cannot be learnt
  const c = hit.control;
  showReadoutText(armMidiLearn(c.id) ? learnPromptText(c) : learnNeedsPluginText(c));
}

// Typed values are clamped to the range, not snapped to whole decibels, and
// report no gesture.
function commitTypedValue(c, v) {
  c.p = pFromValue(c, v);
  knobChanged(c);
}

function showLearnEnded({ id, cc }) {
  const c = findControl(CONTROLS, id);
  if (c) showReadoutText(learnEndedText(c, cc));
}

export function initInteraction(canvas, controlTable, valueInput) {
  CONTROLS = controlTable;
  canvas.addEventListener('pointerdown', onPointerDown);
  canvas.addEventListener('pointermove', onPointerMove);
  canvas.addEventListener('wheel', onWheel, { passive: false });
  canvas.addEventListener('pointerup', endDrag);
  canvas.addEventListener('pointercancel', endDrag);
  canvas.addEventListener('click', onClick);
  canvas.addEventListener('contextmenu', onContextMenu);
  initValueEditor(valueInput, commitTypedValue);
  listenForStatus(showLearnEnded);
}
