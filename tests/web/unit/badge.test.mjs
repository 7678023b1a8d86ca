import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  nextBadgeTarget, scrollBadge, badgeRows, bracketAlpha, footerText, SCROLL_REST, badgeAtRest,
} from '../../../web/src/badgeMaths.js';

const close = (actual, expected, eps = 1e-9, msg = '') =>
  assert.ok(Math.abs(actual - expected) <= eps, `${msg} ${actual} != ${expected}`);

test('the scroll target moves the short way around the list', () => {
  // [target now, preset made current, list length, new target]
  const cases = [
    [50, 0, 51, 51], // last -> first: one row forward
    [0, 50, 51, -1], // first -> last: one row back
    [51, 50, 51, 50], // unwrapped: 51 shows preset 0
    [-1, 0, 51, 0],
    [102, 1, 51, 103],
    [10, 40, 51, -11], // 30 ahead is 21 behind
    [40, 10, 51, 61], // 30 behind is 21 ahead
    [0, 26, 52, 26], // exactly half: keeps the sign of the plain difference
    [26, 0, 52, 0],
    [52, 26, 52, 78],
    [3, 3, 51, 3],
    [2.6, 3, 51, 2.6], // the target's own row counts from its rounded position
  ];
  for (const [target, idx, total, want] of cases) {
    close(nextBadgeTarget(target, idx, total), want, 1e-12, `${target} -> ${idx} of ${total}`);
  }
});

test('at rest five rows: the current one large and bright, the outer ones at 0.04 and 12 px', () => {
  const rows = badgeRows(3, 51);
  assert.deepEqual(rows.map((r) => r.idx), [1, 2, 3, 4, 5]);
  assert.deepEqual(rows.map((r) => r.y), [28, 57, 86, 115, 144]);
  assert.deepEqual(rows.map((r) => r.current), [false, false, true, false, false]);
  const expected = [[0.04, 12], [0.52, 19], [1, 26], [0.52, 19], [0.04, 12]];
  rows.forEach((r, i) => {
    close(r.alpha, expected[i][0], 1e-12, `alpha ${i}`);
    close(r.size, expected[i][1], 1e-12, `size ${i}`);
  });

  // Around the ends of the list the neighbours wrap.
  assert.deepEqual(badgeRows(0, 51).map((r) => r.idx), [49, 50, 0, 1, 2]);
  assert.deepEqual(badgeRows(-1, 51).map((r) => r.idx), [48, 49, 50, 0, 1]);
  assert.deepEqual(badgeRows(104, 52).map((r) => r.idx), [50, 51, 0, 1, 2]);
});

test('while scrolling rows slide, the far one drops out and the brackets dim', () => {
  const rows = badgeRows(3.25, 51);
  // The top row is 2.25 rows away: beyond 2.05 it is not drawn.
  assert.deepEqual(rows.map((r) => r.idx), [2, 3, 4, 5]);
  close(rows[1].y, 86 - 0.25 * 29);
  assert.deepEqual(rows.map((r) => r.current), [false, true, false, false]);
  close(rows[3].size, 13.75); // 1.75 rows away: fractional sizes are kept

  close(bracketAlpha(3), 0.55);
  close(bracketAlpha(3.5), 0.15);
  close(bracketAlpha(3.1), 0.15 + 0.4 * 0.76);
  close(bracketAlpha(2.9), 0.15 + 0.4 * 0.76);
});

test('the footer numbers presets from 1 against the current total', () => {
  const cases = [[0, 51, 'PRESET  1 / 51'], [50, 51, 'PRESET  51 / 51'], [-1, 51, 'PRESET  51 / 51'],
    [50.6, 51, 'PRESET  1 / 51'], [51, 52, 'PRESET  52 / 52'], [2.4, 51, 'PRESET  3 / 51']];
  for (const [display, total, want] of cases) assert.equal(footerText(display, total), want);
});

test('a one-row step comes to rest after 58 frames at 60 per second; a long frame lands at once', () => {
  let display = 0;
  let frames = 0;
  for (;;) {
    const next = scrollBadge(display, 1, 1 / 60);
    if (next === null) break;
    display = next;
    frames++;
    assert.ok(frames < 1000);
  }
  assert.equal(frames, 58);
  assert.ok(Math.abs(1 - display) <= SCROLL_REST);
  assert.equal(scrollBadge(display, 1, 1 / 60), null);

  assert.equal(scrollBadge(4, 9, 0.2), 9);
  assert.equal(scrollBadge(9, 9, 0.016), null);
  // Backwards works the same way.
  close(scrollBadge(0, -1, 1 / 60), -7 / 60, 1e-12);
});

test('the menu is at rest exactly where the scroll would not move it', () => {
  const cases = [[0, 0], [1, 1 + SCROLL_REST], [1, 1 + 2 * SCROLL_REST], [5, 4], [-3, -3 - SCROLL_REST / 2], [0.4, 0]];
  for (const [display, target] of cases) {
    assert.equal(badgeAtRest(display, target), scrollBadge(display, target, 1 / 60) === null, `${display} -> ${target}`);
  }
});
