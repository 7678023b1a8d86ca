import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  INTRO_SHOTS, INTRO_HOLD, tourTick, approachFraction, easeOutCubic, heroPose,
} from '../../../web/src/introMaths.js';
import { frameStep } from '../../../web/src/frameClock.js';

const close = (actual, expected, eps = 1e-9, msg = '') =>
  assert.ok(Math.abs(actual - expected) <= eps, `${msg} ${actual} != ${expected}`);

// Runs the tour against a clock that advances `wall` seconds per frame; returns
// the frame time spent and the frame times at which each shot began.
function runTour(wall) {
  const tour = { idx: 0, timer: 0 };
  let t = 0;
  let prev = 0;
  let frameTime = 0;
  const starts = [0];
  for (let frame = 0; frame < 100000; frame++) {
    t += wall;
    const dt = frameStep(t, prev);
    prev = t;
    frameTime += dt;
    const step = tourTick(tour, dt);
    if (step === 'next') starts.push(frameTime);
    if (step === 'ended') return { frameTime, starts, wallTime: t };
  }
  throw new Error('the tour never ended');
}

test('three shots of 4.4 s of frame time each, whatever the frame rate', () => {
  assert.deepEqual(INTRO_SHOTS.map((s) => s.title), ['INPUT STAGE', 'EQ SECTION', 'SAVE YOUR SETTINGS']);
  assert.equal(INTRO_HOLD, 4.4);
  for (const fps of [30, 60, 144]) {
    const { frameTime, starts } = runTour(1 / fps);
    // Each shot ends on the first frame after its hold.
    assert.ok(frameTime > 13.2 && frameTime <= 13.2 + 3 / fps + 1e-9, `${fps} fps: ${frameTime}`);
    assert.equal(starts.length, 3);
    close(starts[1], 4.4, 1 / fps + 1e-9, `${fps} fps second shot`);
    close(starts[2], 8.8, 2 / fps + 1e-9, `${fps} fps third shot`);
  }
  // Below 20 frames per second no frame counts for more than 0.05 s, so the tour
  // takes the same frame time and longer in wall time.
  const slow = runTour(0.2);
  assert.ok(slow.frameTime > 13.2 && slow.frameTime <= 13.2 + 0.15 + 1e-9, String(slow.frameTime));
  close(slow.wallTime, 4 * slow.frameTime, 1e-6);
});

test('the camera approach covers 91 % of the way per shot at any frame rate', () => {
  for (const fps of [30, 60, 250]) {
    let left = 1;
    for (let i = 0; i < Math.round(INTRO_HOLD * fps); i++) left *= 1 - approachFraction(1 / fps);
    close(1 - left, 1 - Math.exp(-0.55 * 4.4), 1e-9, `${fps} fps`);
    close(1 - left, 0.911, 5e-4);
  }
});

test('the hero move eases out over its whole length', () => {
  const cases = [[0, 0], [0.5, 0.875], [1, 1], [0.25, 1 - 0.75 ** 3]];
  for (const [p, e] of cases) close(easeOutCubic(p), e, 1e-12, String(p));
});

test('the hero camera frames the panel the same for wide and square windows; a tall one needs more', () => {
  for (const aspect of [16 / 9, 1, 1 / 2]) {
    const pose = heroPose(30, aspect);
    close(pose.pos[0], -14.65, 0.01, `x at ${aspect}`);
    close(pose.pos[1], 15.30, 0.01, `y at ${aspect}`);
    close(pose.pos[2], 353.61, 0.01, `z at ${aspect}`);
    assert.deepEqual(pose.target, [0, -1.5, 18]);
  }
  // Four times as tall as wide: the width decides, beyond the orbit limit of 620.
  close(heroPose(30, 1 / 4).distance, 654, 0.5);
});
