import { test } from 'node:test';
import assert from 'node:assert/strict';
import { paintGrainLevels, knurlLevel } from '../../../web/src/textureMaths.js';

test('paint grain tiles without seams: wrapping blur of noise whose edges join', () => {
  // A single bright cell in a corner spreads across the wrap to the far edges.
  let n = 0;
  const impulse = () => (n++ === 0 ? 1 : 0.5);
  const size = 8;
  const g = paintGrainLevels(size, impulse);
  const at = (x, y) => g[y * size + x];
  assert.ok(at(size - 1, size - 1) > 128, 'reached the opposite corner through the wrap');
  assert.ok(at(size - 2, 0) > 128);
  assert.equal(at(4, 4), 128, 'untouched cells stay mid grey');
});

test('paint grain levels are stretched around mid grey and stay in 0..255', () => {
  let seed = 1;
  const rand = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
  const g = paintGrainLevels(96, rand);
  assert.equal(g.length, 96 * 96);
  const mean = g.reduce((a, b) => a + b, 0) / g.length;
  assert.ok(Math.abs(mean - 127.5) < 4, `mean ${mean}`);
  assert.ok(Math.min(...g) < 100 && Math.max(...g) > 155, 'contrast stretched');
});

test('knurl: a sine profile of 44 ridges between grey 55 and 175', () => {
  assert.equal(knurlLevel(0), 115);
  assert.equal(knurlLevel(512 / 44 / 4), 175);
  assert.equal(knurlLevel((3 * 512) / 44 / 4), 55);
  const levels = Array.from({ length: 512 }, (_, x) => knurlLevel(x));
  let peaks = 0;
  for (let x = 1; x < 511; x++) if (levels[x] > levels[x - 1] && levels[x] >= levels[x + 1]) peaks++;
  assert.ok(peaks >= 43 && peaks <= 45, `peaks ${peaks}`);
});
