import { test } from 'node:test';
import assert from 'node:assert/strict';
import { knobAngle, fitDistanceFor } from '../../../web/src/framing.js';
import { frameStep, MAX_DT } from '../../../web/src/frameClock.js';
import { panelToWorld, PW, PH, PD, FACE_Z } from '../../../web/src/dimensions.js';
import { TEXW, TEXH, PXMM, mm2px, knobTickSegments } from '../../../web/src/faceLayout.js';

const close = (a, b, eps = 1e-9, msg = '') => assert.ok(Math.abs(a - b) <= eps, `${msg} ${a} != ${b}`);
const DEG = Math.PI / 180;

test('knobAngle: +135° fully counter-clockwise, up at centre, -135° fully clockwise', () => {
  for (const [p, deg] of [[0, 135], [0.5, 0], [1, -135], [0.25, 67.5], [0.1, 108]]) close(knobAngle(p), deg * DEG, 1e-12, `p=${p}`);
});

test('fitDistance takes whichever axis is tighter', () => {
  const t = Math.tan(15 * DEG);
  const cases = [
    // [width, height, aspect, expected]
    [100, 100, 1, 50 / t], // square region in a square view: both axes agree
    [100, 200, 1, 100 / t], // tall region: height decides
    [400, 100, 1, 200 / t], // wide region: width decides
    [100, 100, 2, 50 / t], // wide window: height decides
    [100, 100, 0.5, 50 / (t * 0.5)], // narrow window: width decides
  ];
  for (const [w, h, aspect, d] of cases) close(fitDistanceFor(w, h, 30, aspect), d, 1e-9, `${w}x${h}@${aspect}`);
  // The idle framing in a window four times taller than wide lies beyond the
  // orbit controls' 620 mm limit, which then holds the camera.
  assert.ok(fitDistanceFor((PW + 3) * 1.9, PH * 1.55, 30, 0.25) > 620);
});

test('frame step: clock difference clamped to 50 ms, a repeated reading counts as 1/60 s', () => {
  const cases = [
    [0, 0, 1 / 60],
    [1.0, 1.0, 1 / 60],
    [0.016, 0, 0.016],
    [1.04, 1.0, 0.04],
    [12, 1, MAX_DT],
    [1, 2, 1 / 60], // a clock that stepped back advances like a repeated reading
  ];
  for (const [t, prev, dt] of cases) close(frameStep(t, prev), dt, 1e-12, `${t} after ${prev}`);
  assert.equal(MAX_DT, 0.05);
});

test('panel coordinates map to world millimetres around the panel centre', () => {
  assert.deepEqual(panelToWorld(PW / 2, PH / 2), { x: 0, y: 0, z: FACE_Z });
  const p = panelToWorld(13, 116, 0.6);
  close(p.x, 13 - 38.1);
  close(p.y, 116 - 66.675);
  close(p.z, PD / 2 + 1.6 + 0.6);
  close(FACE_Z, 76.53);
});

test('faceplate canvas has the panel aspect, one scale on both axes', () => {
  assert.equal(TEXW, 1200);
  assert.equal(TEXH, 2100);
  close(PXMM, 15.748, 5e-4);
  assert.deepEqual(mm2px(0, 0), { x: 0, y: TEXH });
  const top = mm2px(PW, PH);
  close(top.x, TEXW);
  close(top.y, 0);
});

test('tick scales: eleven ticks from -135° to +135°, heavier at the ends and centre', () => {
  const ticks = knobTickSegments(38.1, 53, 1);
  assert.equal(ticks.length, 11);
  assert.deepEqual(ticks.map((t) => t.width), [2, 1.1, 1.1, 1.1, 1.1, 2, 1.1, 1.1, 1.1, 1.1, 2]);
  const c = mm2px(38.1, 53);
  // Straight up for the centre tick, lower left for the first, lower right for the last.
  close(ticks[5].x0, c.x);
  assert.ok(ticks[5].y1 < ticks[5].y0);
  assert.ok(ticks[0].x1 < c.x && ticks[0].y1 > c.y);
  assert.ok(ticks[10].x1 > c.x && ticks[10].y1 > c.y);
  // A mini knob's ticks lie between 3.596 and 4.092 mm from its centre.
  for (const t of knobTickSegments(50.8, 95, 0.62)) {
    const m = mm2px(50.8, 95);
    close(Math.hypot(t.x0 - m.x, t.y0 - m.y) / PXMM, 3.596, 1e-9);
    close(Math.hypot(t.x1 - m.x, t.y1 - m.y) / PXMM, 4.092, 1e-9);
  }
});
