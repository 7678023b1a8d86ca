import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createControls, findControl, valueOf, pFromValue } from '../../../web/src/controls.js';
import {
  startKnobDrag, dbDragStep, linearDragP, wheelValue, switchToggles, isRangeEnd, isDbKnob, roundHalfUp, isValueClick,
} from '../../../web/src/gestures.js';

const controls = createControls();
const knob = (id, value) => {
  const c = { ...findControl(controls, id) };
  if (value !== undefined) c.p = pFromValue(c, value);
  return c;
};

// Runs a drag through the pointer ys (press at y0 = 500) and lists the steps
// taken, as the page would apply them.
function dragSteps(c, moves, y0 = 500) {
  const drag = startKnobDrag(c, y0);
  const steps = [];
  for (const dy of moves) {
    const step = dbDragStep(drag, y0 - dy);
    if (step !== null) {
      c.p = pFromValue(c, step);
      steps.push(step);
    }
  }
  return steps;
}

test('a dB knob from a whole value: 7.5 px up steps, 7.5 px down does not, each further step 15 px', () => {
  const cases = [
    // [knob, start dB, upward travel of each move (px), steps taken]
    ['drive', 0, [7.5], [1]],
    ['drive', 0, [7.4], []],
    ['drive', 0, [-7.5], []],
    ['drive', 0, [-7.6], [-1]],
    ['drive', 0, [7.5, 22.4, 22.5, 37.5], [1, 2, 3]],
    ['drive', 0, [-7.6, -22.5, -22.6], [-1, -2]],
    ['lf_gain', 3, [7.5, 3, -7.5, -7.6], [4, 3, 2]],
    // Moves within one whole decibel send nothing, however many.
    ['output', -6, [1, 2, 3, 4, 5, 6, 7, 7.49], []],
  ];
  for (const [id, start, moves, expected] of cases) {
    assert.deepEqual(dragSteps(knob(id, start), moves), expected, `${id} from ${start}: ${moves}`);
  }
});

test('a dB knob from a fractional value keeps it on the press and first jumps at the next half-dB boundary', () => {
  const c = knob('lf_gain', 2.3);
  const drag = startKnobDrag(c, 500);
  assert.equal(drag.lastStepDb, 2);
  assert.ok(Math.abs(valueOf(c) - 2.3) < 1e-9, 'the press leaves the value alone');
  // 2.3 + dy/15 reaches 2.5 at dy = 3 px; downward it needs to pass 1.5, i.e. 12 px.
  assert.equal(dbDragStep(drag, 500 - 2.9), null);
  assert.equal(dbDragStep(drag, 500 - 3), 3);
  assert.equal(dbDragStep(drag, 500 - 18), 4);
  assert.deepEqual(dragSteps(knob('lf_gain', 2.3), [-11.9, -12.1]), [1]);
  // A typed half counts as the whole above it (halves go up), so the slightest
  // move down steps, despite the position's rounding noise.
  assert.equal(startKnobDrag(knob('mid_gain', 2.5), 0).lastStepDb, 3);
  assert.deepEqual(dragSteps(knob('mid_gain', 2.5), [0.01, -0.01]), [2]);
  assert.deepEqual(dragSteps(knob('mid_gain', -2.5), [0.01, -0.01]), [-3]);
});

test('dragging a dB knob past its end stays at the end and reaches it once', () => {
  const c = knob('drive', 16);
  const steps = dragSteps(c, [15, 30, 45, 300, 600]);
  assert.deepEqual(steps, [17, 18]);
  assert.deepEqual(steps.map((s) => isRangeEnd(c, s)), [false, true]);
  assert.equal(valueOf(c), 18);
  const sat = knob('sat', 1);
  assert.deepEqual(dragSteps(sat, [-15, -100, -1000]), [0]);
  assert.ok(isRangeEnd(sat, 0));
});

test('other knobs cross their whole travel in 160 px, vertical travel only', () => {
  const cases = [
    // [knob, start value, upward travel, expected value]
    ['mix', 0, 80, 50],
    ['mix', 0, 160, 100],
    ['mix', 0, 400, 100],
    ['mix', 100, -40, 75],
    ['mix', 100, -1000, 0],
    ['lf_q', 0.3, 16, 0.3 + 2.7 / 10],
    ['hpf', 20, 80, 20 * Math.sqrt(15)],
  ];
  for (const [id, start, dy, expected] of cases) {
    const c = knob(id, start);
    const drag = startKnobDrag(c, 300);
    assert.equal(drag.baseDb, null);
    c.p = linearDragP(drag, 300 - dy);
    assert.ok(Math.abs(valueOf(c) - expected) < 1e-9, `${id} ${start} +${dy}px: ${valueOf(c)} != ${expected}`);
  }
});

test('wheel steps: one whole dB, down on a zero delta, clamped at the ends; only dB knobs take it', () => {
  const cases = [
    // [knob, value, deltaY, value after]
    ['drive', 0, -100, 1],
    ['drive', 0, 100, -1],
    ['drive', 0, 0, -1],
    ['drive', 18, -100, 18],
    ['drive', -18, 3, -18],
    ['lf_gain', 2.5, -1, 4],
    ['lf_gain', 2.4, -1, 3],
    ['lf_gain', -2.5, 1, -3],
    ['sat', 0.2, 1, 0],
  ];
  for (const [id, v, deltaY, after] of cases) {
    const c = knob(id, v);
    c.p = pFromValue(c, wheelValue(c, deltaY));
    assert.ok(Math.abs(valueOf(c) - after) < 1e-9, `${id} ${v} wheel ${deltaY}: ${valueOf(c)}`);
  }
  assert.deepEqual(
    controls.filter(isDbKnob).map((c) => c.id),
    ['drive', 'output', 'sat', 'lf_gain', 'mid_gain', 'hf_gain'],
  );
  assert.deepEqual([roundHalfUp(0.5), roundHalfUp(-0.5), roundHalfUp(-0.51), roundHalfUp(2.49)], [1, 0, -1, 2]);
});

test('a switch toggles when released less than 5 px from the press', () => {
  const down = { x: 100, y: 100 };
  const cases = [
    [{ x: 100, y: 100 }, true],
    [{ x: 104, y: 100 }, true],
    [{ x: 100, y: 96 }, true],
    [{ x: 103, y: 103 }, true], // 4.24 px
    [{ x: 105, y: 100 }, false],
    [{ x: 100, y: 95 }, false],
    [{ x: 104, y: 104 }, false], // 5.66 px
  ];
  for (const [up, toggles] of cases) assert.equal(switchToggles(down, up), toggles, JSON.stringify(up));
});

test('a click asks for a printed value only after a still press that started no gesture', () => {
  const down = { x: 200, y: 300 };
  const cases = [
    // [gesture the press started, release, value click]
    [null, { x: 200, y: 300 }, true],
    [null, { x: 204, y: 300 }, true],
    [null, { x: 197, y: 297 }, true], // 4.24 px
    [null, { x: 200, y: 305 }, false], // an orbit drag, however short
    [null, { x: 204, y: 304 }, false], // 5.66 px
    [null, { x: 260, y: 380 }, false],
    // A knob dragged down onto a printed value, or pressed and let go in place.
    ['knob', { x: 200, y: 350 }, false],
    ['knob', { x: 200, y: 300 }, false],
    // A switch press, released where it began or slid off.
    ['button', { x: 200, y: 300 }, false],
    ['button', { x: 200, y: 310 }, false],
  ];
  for (const [pressKind, up, expected] of cases) {
    assert.equal(isValueClick(pressKind, down, up), expected, `${pressKind} released at ${JSON.stringify(up)}`);
  }
  // A click with no press on the canvas before it.
  assert.equal(isValueClick(null, null, down), false);
});
