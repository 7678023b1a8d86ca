import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  createControls, valueOf, pFromValue, fmt, findControl, colX, COLX, ROWS,
} from '../../../web/src/controls.js';

const close = (actual, expected, eps = 1e-9, msg) =>
  assert.ok(Math.abs(actual - expected) <= eps, `${msg ?? ''} ${actual} != ${expected}`);

const controls = createControls();
const byId = (id) => {
  const c = findControl(controls, id);
  assert.ok(c, id);
  return { ...c };
};

test('the table holds fourteen knobs and three switches in order, placed on the panel', () => {
  assert.deepEqual(
    controls.map((c) => c.id),
    ['pre_in', 'drive', 'mix', 'output', 'meter_src', 'eq_in', 'lf_freq', 'mid_freq', 'hf_freq', 'sat',
      'hpf', 'lf_gain', 'mid_gain', 'hf_gain', 'lf_q', 'mid_q', 'hf_q'],
  );
  assert.equal(controls.filter((c) => c.type === 'knob').length, 14);
  assert.deepEqual(controls.filter((c) => c.type === 'button').map((c) => c.id), ['pre_in', 'meter_src', 'eq_in']);
  assert.deepEqual(controls.filter((c) => c.log).map((c) => c.id), ['lf_freq', 'mid_freq', 'hf_freq', 'hpf']);
  assert.deepEqual(controls.filter((c) => c.mini).map((c) => c.id), ['meter_src', 'lf_q', 'mid_q', 'hf_q']);
  for (const c of controls) assert.equal(c.lit, false, c.id);

  const places = {
    pre_in: [13, 95], drive: [13, 53], mix: [13, 32], output: [13, 11], meter_src: [13, 106.5],
    eq_in: [38.1, 116], lf_freq: [38.1, 95], mid_freq: [38.1, 53], hf_freq: [38.1, 32], sat: [38.1, 11],
    hpf: [63.2, 116], lf_gain: [63.2, 95], mid_gain: [63.2, 53], hf_gain: [63.2, 32],
    lf_q: [50.8, 95], mid_q: [50.8, 53], hf_q: [50.8, 32],
  };
  for (const c of controls) assert.deepEqual([colX(c), c.y], places[c.id], c.id);
  assert.deepEqual(COLX, { A: 13, B: 38.1, C: 63.2 });
  assert.deepEqual(ROWS, { r1: 116, r2: 95, r3: 53, r4: 32, r5: 11 });
  assert.equal(findControl(controls, 'nope'), null);
});

test('knobs start at their defaults under their own mapping', () => {
  const starts = {
    drive: 0.5, mix: 1, output: 0.75, lf_freq: 0.3838, mid_freq: 0.4163, hf_freq: 0.5931, sat: 0, hpf: 0,
    lf_gain: 0.5, mid_gain: 0.5, hf_gain: 0.5, lf_q: 0.1481, mid_q: 0.1081, hf_q: 0.1481,
  };
  for (const [id, p] of Object.entries(starts)) close(byId(id).p, p, 5e-5, id);
  for (const id of ['pre_in', 'eq_in', 'meter_src']) assert.equal(byId(id).p, 0.5, id);
  // The frequency knobs read back their defaults exactly as printed at load.
  assert.deepEqual(['lf_freq', 'mid_freq', 'hf_freq', 'hpf'].map((id) => fmt(byId(id))), ['120 Hz', '1500 Hz', '8000 Hz', '20 Hz']);
});

test('valueOf at p = 0.5: logarithmic knobs at the geometric mean, linear at the midpoint', () => {
  const cases = [
    ['lf_freq', 40 * Math.sqrt(17.5), '167 Hz'],
    ['mid_freq', 500 * Math.sqrt(14), '1871 Hz'],
    ['hf_freq', 3200 * Math.sqrt(15000 / 3200), '6928 Hz'],
    ['hpf', 20 * Math.sqrt(15), '77 Hz'],
    ['drive', 0, '0.0 dB'],
    ['mix', 50, '50 %'],
    ['output', -6, '-6.0 dB'],
    ['sat', 6, '+6.0 dB'],
    ['lf_gain', 0, '0.0 dB'],
    ['lf_q', 1.65, '1.65'],
    ['mid_q', 2.15, '2.15'],
  ];
  for (const [id, value, text] of cases) {
    const c = byId(id);
    c.p = 0.5;
    close(valueOf(c), value, 1e-9, id);
    assert.equal(fmt(c), text, id);
  }
});

test('pFromValue and valueOf round-trip inside the range and clamp outside it', () => {
  for (const c of controls.filter((k) => k.type === 'knob')) {
    const k = { ...c };
    for (const f of [0, 0.013, 0.25, 0.5, 0.77, 1]) {
      const v = k.min + f * (k.max - k.min);
      k.p = pFromValue(k, v);
      close(valueOf(k), v, 1e-9 * Math.max(1, Math.abs(v)), `${k.id} ${v}`);
    }
    assert.equal(pFromValue(k, k.min - 1000), 0, k.id);
    assert.equal(pFromValue(k, k.max + 1e6), 1, k.id);
  }
  const hpf = byId('hpf');
  hpf.p = pFromValue(hpf, 1000);
  assert.equal(valueOf(hpf), 300);
  assert.equal(fmt(hpf), '300 Hz');
  const lf = byId('lf_freq');
  close(pFromValue(lf, 90), Math.log(90 / 40) / Math.log(17.5));
  assert.equal(pFromValue(lf, 1), 0);
});

test('fmt writes signs, decimals and units', () => {
  const at = (id, v) => {
    const c = byId(id);
    c.p = pFromValue(c, v);
    return fmt(c);
  };
  const cases = [
    ['drive', 3, '+3.0 dB'],
    ['drive', 0, '0.0 dB'],
    ['drive', -1.5, '-1.5 dB'],
    ['drive', 0.04, '+0.0 dB'],
    ['drive', -0.04, '-0.0 dB'],
    ['drive', 18, '+18.0 dB'],
    ['output', -18, '-18.0 dB'],
    ['mix', 100, '100 %'],
    ['mix', 0, '0 %'],
    ['lf_freq', 120, '120 Hz'],
    ['hf_freq', 15000, '15000 Hz'],
    ['lf_q', 0.7, '0.70'],
    ['mid_q', 4, '4.00'],
    ['sat', 0, '0.0 dB'],
  ];
  for (const [id, v, text] of cases) assert.equal(at(id, v), text, `${id} ${v}`);
});

test('every call builds a fresh table, so state never leaks between users', () => {
  const a = createControls();
  const b = createControls();
  a[1].p = 0.9;
  assert.equal(b[1].p, 0.5);
});
