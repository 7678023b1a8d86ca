import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  VU_MARKS, markAngleDeg, demoLevel, meterReadings, lcdText, needleTarget, NEEDLE_REST, springStep, levelLights,
  needleAtRest,
} from '../../../web/src/vuMaths.js';

const DEG = Math.PI / 180;
const close = (actual, expected, eps = 1e-9, msg = '') =>
  assert.ok(Math.abs(actual - expected) <= eps, `${msg} ${actual} != ${expected}`);

test('the needle points at a mark for its reading and linearly in dB between marks', () => {
  assert.deepEqual(VU_MARKS.map((_, k) => Math.round(markAngleDeg(k) * 10) / 10),
    [-62, -49.6, -37.2, -24.8, -12.4, 0, 12.4, 24.8, 37.2, 49.6, 62]);
  // Canvas angles run clockwise; the needle's rotation is positive to the left.
  VU_MARKS.forEach((db, k) => close(needleTarget(db), -markAngleDeg(k) * DEG, 1e-12, `${db} dB`));
  const cases = [
    [-7, 37.2],
    [-8.5, 43.4], // halfway between -10 and -7
    [-15, 55.8], // halfway between -20 and -10
    [-2.5, 6.2],
    [0.25, -27.9],
    [-40, 62], // below the scale: held at -20
    [-60, 62],
    [7, -62], // above the scale: held at +3
  ];
  for (const [db, deg] of cases) close(needleTarget(db), deg * DEG, 1e-12, `${db} dB`);
  close(NEEDLE_REST, 62 * DEG, 1e-12);
  close(NEEDLE_REST, 1.0821, 1e-4);
});

test('readings and readout texts from live positions and from the demo', () => {
  const cases = [
    // live, demo level, OUTPUT dB, meter on output?, text
    [{ in: 0, out: 0 }, 0.5, 0, false, 'IN   -40.0'],
    [{ in: 1, out: 0 }, 0.5, 0, false, 'IN   0.0'],
    [{ in: 1.3, out: 0 }, 0.5, 0, false, 'IN   +3.0'],
    [{ in: 1.02, out: 0 }, 0.5, 0, false, 'IN   +0.8'],
    [{ in: -0.5, out: 0 }, 0.5, 0, false, 'IN   -inf'],
    [{ in: 0.7, out: 1.3 }, 0.5, 0, true, 'OUT  +3.0'],
    [{ in: 0.7, out: 0.25 }, 0.5, -12, true, 'OUT  -30.0'],
    // No live data: the output is the input plus the OUTPUT knob, clamped to +3.
    [null, 1, 6, true, 'OUT  +3.0'],
    [null, 0.951, 2, true, 'OUT  +0.0'], // 0.04 dB above zero
    [null, 0.5, -6, true, 'OUT  -26.0'],
    [null, 0.5, -6, false, 'IN   -20.0'],
    [null, 0, -18, true, 'OUT  -58.0'],
    [null, -0.6, -18, true, 'OUT  -inf'],
  ];
  for (const [live, demo, outDb, onOut, text] of cases) {
    const r = live ? meterReadings(live.in, live.out, demo, outDb) : meterReadings(null, null, demo, outDb);
    assert.equal(lcdText(onOut, onOut ? r.output : r.input), text, JSON.stringify([live, demo, outDb]));
  }
  assert.deepEqual(meterReadings(1.3, 0, 0.5, 0), { lvl: 1.3, input: 3, output: -40 });
  // The boundary of silence.
  assert.equal(lcdText(false, -59.5), 'IN   -inf');
  assert.equal(lcdText(false, -59.4), 'IN   -59.4');
});

test('the demo beats at 100 per minute with a harder kick on every fourth beat', () => {
  // Just after each beat starts (a whole beat is not exact in binary).
  const kick = (beat) => {
    const t = beat * 0.6 + 1e-9;
    return demoLevel(t) - (0.42 + 0.05 * Math.sin(0.7 * t));
  };
  for (let beat = 0; beat < 12; beat++) close(kick(beat), beat % 4 === 0 ? 0.64 : 0.32, 1e-6, `beat ${beat}`);
  // The kick decays within its beat.
  assert.ok(demoLevel(0.55) < demoLevel(0.05));
});

test('the needle spring overshoots by about 12 % and settles within about a second', () => {
  const target = needleTarget(-2); // straight up
  const swing = target - NEEDLE_REST;
  let angle = NEEDLE_REST;
  let vel = 0;
  let peak = 0;
  let errorAt1s = null;
  const dt = 1 / 60;
  for (let i = 1; i <= 180; i++) {
    ({ angle, vel } = springStep(angle, vel, target, dt));
    peak = Math.max(peak, (angle - NEEDLE_REST) / swing);
    if (i === 60) errorAt1s = Math.abs((angle - target) / swing);
  }
  assert.ok(peak > 1.09 && peak < 1.15, `overshoot ${((peak - 1) * 100).toFixed(1)} %`);
  assert.ok(errorAt1s < 0.03, `${(errorAt1s * 100).toFixed(1)} % off after 1 s`);
  assert.ok(Math.abs(angle - target) < 1e-3 * Math.abs(swing));
});

test('lights and exposure brighten with the level', () => {
  assert.deepEqual(levelLights(0), { rim: 0.22, badgeGlow: 0.32, ventGlow: 0.4, exposure: 1.08 });
  const loud = levelLights(1);
  close(loud.rim, 1.07);
  close(loud.badgeGlow, 0.87);
  close(loud.ventGlow, 1.0);
  close(loud.exposure, 1.22);
});

// The frame loop stops when the needle counts as at rest: whatever swing it has
// left must stay below what a drawn frame can show (a rotation of about 2e-7).
test('a needle at rest has no visible swing left, and every swing comes to rest', () => {
  const dt = 1 / 60;
  const starts = [
    // angle, velocity, target
    [NEEDLE_REST, 0, needleTarget(0)],
    [needleTarget(0), 0, NEEDLE_REST],
    [needleTarget(-7), 30, needleTarget(-3)],
    [needleTarget(3), -40, needleTarget(-20)],
  ];
  for (const [angle0, vel0, target] of starts) {
    let s = { angle: angle0, vel: vel0 };
    let frames = 0;
    while (!needleAtRest(s.angle, s.vel, target)) {
      s = springStep(s.angle, s.vel, target, dt);
      assert.ok(++frames < 60 * 10, `still swinging after 10 s from ${angle0}`);
    }
    const rest = s.angle;
    let furthest = 0;
    for (let i = 0; i < 60 * 20; i++) {
      s = springStep(s.angle, s.vel, target, dt);
      furthest = Math.max(furthest, Math.abs(s.angle - rest));
    }
    assert.ok(furthest < 5e-8, `moved ${furthest} after coming to rest`);
  }
  // The worst case the thresholds let through.
  for (const [da, v] of [[1e-8, 1e-7], [-1e-8, 1e-7], [1e-8, -1e-7]]) {
    assert.ok(needleAtRest(da, v, 0));
    let s = { angle: da, vel: v };
    let furthest = 0;
    for (let i = 0; i < 60 * 20; i++) {
      s = springStep(s.angle, s.vel, 0, dt);
      furthest = Math.max(furthest, Math.abs(s.angle - da));
    }
    assert.ok(furthest < 1e-7, `moved ${furthest} from the threshold`);
  }
  assert.equal(needleAtRest(0, 0, 1e-6), false);
  assert.equal(needleAtRest(0, 1e-5, 0), false);
});
