// The control table: every knob and switch of the module, where it sits on the
// panel, and how a knob's position 0..1 maps to its value in real units.

export const COLX = { A: 13, B: 38.1, C: 63.2 };
export const ROWS = { r1: 116, r2: 95, r3: 53, r4: 32, r5: 11 };
export const BADGE_Y = 74;

// Q knobs sit on the seam between the middle and right column frames.
const Q_X = 50.8;

function knob(id, label, place, min, max, def, unit, dec, extra = {}) {
  return { id, type: 'knob', ...place, label, min, max, def, unit, dec, ...extra };
}

function button(id, label, place, extra = {}) {
  return { id, type: 'button', ...place, label, ...extra };
}

// Ranges and defaults repeat the engine's parameter layout; "meter_src" lives
// only in the page (it picks the VU meter's source).
export function createControls() {
  const table = [
    button('pre_in', 'IN', { col: 'A', y: ROWS.r2 }),
    knob('drive', 'DRIVE', { col: 'A', y: ROWS.r3 }, -18, 18, 0, 'dB', 1),
    knob('mix', 'MIX', { col: 'A', y: ROWS.r4 }, 0, 100, 100, '%', 0),
    knob('output', 'OUTPUT', { col: 'A', y: ROWS.r5 }, -18, 6, 0, 'dB', 1),
    button('meter_src', '', { col: 'A', y: 106.5 }, { mini: true }),
    button('eq_in', 'EQ', { col: 'B', y: ROWS.r1 }),
    knob('lf_freq', 'LF FREQ', { col: 'B', y: ROWS.r2 }, 40, 700, 120, 'Hz', 0, { log: true }),
    knob('mid_freq', 'MID FREQ', { col: 'B', y: ROWS.r3 }, 500, 7000, 1500, 'Hz', 0, { log: true }),
    knob('hf_freq', 'HF FREQ', { col: 'B', y: ROWS.r4 }, 3200, 15000, 8000, 'Hz', 0, { log: true }),
    knob('sat', 'SAT', { col: 'B', y: ROWS.r5 }, 0, 12, 0, 'dB', 1),
    knob('hpf', 'HPF', { col: 'C', y: ROWS.r1 }, 20, 300, 20, 'Hz', 0, { log: true }),
    knob('lf_gain', 'LF GAIN', { col: 'C', y: ROWS.r2 }, -15, 15, 0, 'dB', 1),
    knob('mid_gain', 'MID GAIN', { col: 'C', y: ROWS.r3 }, -15, 15, 0, 'dB', 1),
    knob('hf_gain', 'HF GAIN', { col: 'C', y: ROWS.r4 }, -15, 15, 0, 'dB', 1),
    knob('lf_q', 'LF Q', { x: Q_X, y: ROWS.r2 }, 0.3, 3.0, 0.7, '', 2, { mini: true }),
    knob('mid_q', 'MID Q', { x: Q_X, y: ROWS.r3 }, 0.3, 4.0, 0.7, '', 2, { mini: true }),
    knob('hf_q', 'HF Q', { x: Q_X, y: ROWS.r4 }, 0.3, 3.0, 0.7, '', 2, { mini: true }),
  ];
  for (const c of table) {
    c.p = startPosition(c);
    c.lit = false;
  }
  return table;
}

// A knob starts at its default under its own mapping; anything without a usable
// range (the switches) carries a meaningless 0.5.
export function startPosition(c) {
  if (typeof c.def !== 'number' || !(c.max > c.min)) return 0.5;
  return pFromValue(c, c.def);
}

export function colX(c) {
  return typeof c.x === 'number' ? c.x : COLX[c.col];
}

export function valueOf(c) {
  if (c.log) return c.min * Math.pow(c.max / c.min, c.p);
  return c.min + c.p * (c.max - c.min);
}

export function pFromValue(c, v) {
  const clamped = Math.min(Math.max(v, c.min), c.max);
  if (c.log) return Math.log(clamped / c.min) / Math.log(c.max / c.min);
  return (clamped - c.min) / (c.max - c.min);
}

export function fmt(c) {
  const v = valueOf(c);
  const sign = c.unit === 'dB' && v > 0 ? '+' : '';
  const unit = c.unit ? ' ' + c.unit : '';
  return sign + v.toFixed(c.dec) + unit;
}

// Lookups go by id in table order; an unknown id finds nothing.
export function findControl(controls, id) {
  return controls.find((c) => c.id === id) || null;
}
