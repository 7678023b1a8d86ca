// Pointer arithmetic of the controls: how far a drag turns a knob, what a wheel
// step does, and when a press on a switch counts as a click. Pure, so Node can
// check it; interaction.js applies the results.
import { valueOf } from './controls.js';

// A "dB" knob moves in whole decibels, one per PX_PER_DB of upward travel; every
// other knob crosses its whole travel in DRAG_SPAN_PX.
export const PX_PER_DB = 15;
export const DRAG_SPAN_PX = 160;
// A switch toggles, and a printed value opens its field, only when the release
// lies closer than this to the press.
export const SWITCH_TOLERANCE_PX = 5;

// The nearest whole number, halves toward +infinity.
export function roundHalfUp(x) {
  return Math.floor(x + 0.5);
}

// A value read back from a position carries floating-point noise (2.4999999999
// for 2.5), which would move a half-decibel boundary; nine decimals are far
// below anything the page shows.
function cleanValue(c) {
  return Math.round(valueOf(c) * 1e9) / 1e9;
}

export function isDbKnob(c) {
  return c.type === 'knob' && c.unit === 'dB';
}

const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), hi);

// The drag record of a knob pressed at pointer y.
export function startKnobDrag(c, y) {
  const drag = { control: c, kind: 'knob', y0: y, p0: c.p, baseDb: null, lastStepDb: null };
  if (c.unit === 'dB') {
    drag.baseDb = cleanValue(c);
    drag.lastStepDb = roundHalfUp(drag.baseDb);
  }
  return drag;
}

// "dB" knob: the whole-decibel value at pointer y, or null while it stays within
// the step last taken. Upward travel is positive.
export function dbDragStep(drag, y) {
  const c = drag.control;
  const raw = clamp(drag.baseDb + (drag.y0 - y) / PX_PER_DB, c.min, c.max);
  const step = roundHalfUp(raw);
  if (step === drag.lastStepDb) return null;
  drag.lastStepDb = step;
  return step;
}

export function isRangeEnd(c, value) {
  return value === c.min || value === c.max;
}

// Any other knob: the position at pointer y; horizontal travel plays no part.
export function linearDragP(drag, y) {
  return clamp(drag.p0 + (drag.y0 - y) / DRAG_SPAN_PX, 0, 1);
}

// The value a wheel event asks of a "dB" knob: one whole decibel up when the
// wheel turns away from the user (negative delta), otherwise one down. The
// caller's position mapping clamps it to the range.
export function wheelValue(c, deltaY) {
  return roundHalfUp(cleanValue(c)) + (deltaY < 0 ? 1 : -1);
}

export function switchToggles(down, up) {
  return Math.hypot(up.x - down.x, up.y - down.y) < SWITCH_TOLERANCE_PX;
}

// The browser calls any press and release on the canvas a click, also one that
// ended a knob drag, a switch press or an orbit drag; a knob turned downward is
// released right over its own printed value. Only a press that started no
// gesture (pressKind null) and ended where it began asks for a value's field.
export function isValueClick(pressKind, down, up) {
  return pressKind === null && down !== null && switchToggles(down, up);
}
