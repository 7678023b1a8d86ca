import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createControls, findControl, valueOf } from '../../../web/src/controls.js';
import {
  PRESET_DEFS, pv, snapshotPreset, makePreset, buildFactoryPresets, wrapIndex, applyPresetValues,
  savedPresetName, browserTabs, presetsInTab,
} from '../../../web/src/presets.js';

const close = (actual, expected, eps = 1e-9, msg = '') =>
  assert.ok(Math.abs(actual - expected) <= eps, `${msg} ${actual} != ${expected}`);

// The page's starting state: knobs at their defaults, IN and EQ lit.
function startingControls() {
  const controls = createControls();
  for (const id of ['pre_in', 'eq_in']) findControl(controls, id).lit = true;
  return controls;
}

test('fifty-one factory presets in seven groups, INIT first and Strings Silk last', () => {
  const presets = buildFactoryPresets(startingControls());
  assert.equal(presets.length, 51);
  assert.deepEqual(presets.map((p) => p.name), PRESET_DEFS.map(([name]) => name));
  assert.equal(presets[0].name, 'INIT');
  assert.equal(presets[50].name, 'Strings Silk');
  assert.equal(new Set(presets.map((p) => p.name)).size, 51);

  const tabs = browserTabs(presets);
  assert.deepEqual(tabs, ['All', 'Init', 'Vocal', 'Bus & Mix', 'Drums', 'Mastering', 'Creative', 'Instrument']);
  assert.deepEqual(tabs.slice(1).map((g) => presetsInTab(presets, g).length), [1, 10, 10, 8, 8, 8, 6]);
  // Groups are contiguous: each tab lists one unbroken run of the list.
  for (const g of tabs.slice(1)) {
    const idx = presetsInTab(presets, g);
    assert.equal(idx[idx.length - 1] - idx[0] + 1, idx.length, g);
  }
  assert.deepEqual(presetsInTab(presets, 'All'), [...Array(51).keys()]);
});

test('pv turns a value into a knob position, clamped to the range', () => {
  const controls = createControls();
  const cases = [
    ['drive', 4, 22 / 36],
    ['drive', -40, 0],
    ['output', 99, 1],
    ['mix', 70, 0.7],
    ['hpf', 1000, 1],
    ['hpf', 5, 0],
    ['hpf', 90, Math.log(90 / 20) / Math.log(15)],
    ['lf_freq', 55, Math.log(55 / 40) / Math.log(17.5)],
    ['mid_q', 1.5, 1.2 / 3.7],
  ];
  for (const [id, v, p] of cases) close(pv(controls, id, v), p, 1e-12, `${id} ${v}`);
  assert.equal(pv(controls, 'nope', 1), null);
  assert.equal(pv(controls, 'pre_in', 1), null);
});

test('factory presets start from the state at build time; only their own knobs differ', () => {
  const controls = startingControls();
  // A plug-in that opened with MIX at 30 % and IN bypassed.
  findControl(controls, 'mix').p = 0.3;
  findControl(controls, 'pre_in').lit = false;
  findControl(controls, 'meter_src').lit = true;
  const presets = buildFactoryPresets(controls);
  const base = snapshotPreset(controls, 'x');

  assert.deepEqual(presets[0].values, base.values);
  assert.deepEqual(presets[0].lit, { pre_in: false, eq_in: true });
  for (const p of presets) {
    assert.deepEqual(Object.keys(p.lit), ['pre_in', 'eq_in'], p.name);
    assert.equal(Object.keys(p.values).length, 14, p.name);
  }

  const warm = presets.find((p) => p.name === 'Warm Vox');
  assert.equal(warm.group, 'Vocal');
  const changed = Object.keys(warm.values).filter((id) => warm.values[id] !== base.values[id]);
  assert.deepEqual(changed.sort(), ['drive', 'hf_gain', 'lf_gain', 'sat']);
  const value = (id) => valueOf({ ...findControl(controls, id), p: warm.values[id] });
  close(value('drive'), 4, 1e-12);
  close(value('hf_gain'), -1.5, 1e-12);
  assert.equal(warm.values.mix, 0.3);

  const scoop = presets.find((p) => p.name === 'Mid Scoop');
  close(valueOf({ ...findControl(controls, 'mid_freq'), p: scoop.values.mid_freq }), 1200, 1e-9);
  close(valueOf({ ...findControl(controls, 'mid_q'), p: scoop.values.mid_q }), 1.5, 1e-12);

  // makePreset ignores ids that are not knobs of the table.
  const odd = makePreset(controls, 'odd', { meter_src: 1, nope: 0.2, drive: 0.9 });
  assert.deepEqual(Object.keys(odd.values).length, 14);
  assert.equal(odd.values.drive, 0.9);
});

test('applying sets the sixteen engine controls in table order and leaves the meter source alone', () => {
  const controls = startingControls();
  const presets = buildFactoryPresets(controls);
  findControl(controls, 'meter_src').lit = true;
  findControl(controls, 'mix').p = 0.5;
  findControl(controls, 'pre_in').lit = false;
  const calls = [];
  applyPresetValues(controls, presets[1], {
    knob: (c) => calls.push([c.id, c.p]),
    button: (c, lit) => {
      c.lit = lit;
      calls.push([c.id, lit]);
    },
  });
  assert.deepEqual(
    calls.map(([id]) => id),
    controls.filter((c) => c.id !== 'meter_src').map((c) => c.id),
  );
  assert.equal(calls.length, 16);
  // Positions are in place before each knob's callback runs.
  for (const [id, v] of calls) {
    if (typeof v === 'number') assert.equal(v, presets[1].values[id], id);
  }
  assert.equal(findControl(controls, 'mix').p, 1);
  assert.equal(findControl(controls, 'pre_in').lit, true);
  assert.equal(findControl(controls, 'meter_src').lit, true);
});

test('indices wrap around the list both ways', () => {
  const cases = [[-1, 51, 50], [51, 51, 0], [52, 51, 1], [-52, 51, 50], [0, 51, 0], [52, 53, 52], [-1, 52, 51]];
  for (const [idx, n, want] of cases) assert.equal(wrapIndex(idx, n), want, `${idx} of ${n}`);
});

test('saved names: trimmed, cut to 18 characters, upper case, numbered when blank', () => {
  const cases = [
    ['', 51, 'USER 51'],
    ['    ', 52, 'USER 52'],
    [' warm take 2 ', 51, 'WARM TAKE 2'],
    ['abcdefghijklmnopqrstuvwxyz', 51, 'ABCDEFGHIJKLMNOPQR'],
    ['  x'.padEnd(30, 'y'), 60, 'X'.padEnd(18, 'Y')],
    ['<b>bold</b>', 51, '<B>BOLD</B>'],
    [undefined, 53, 'USER 53'],
  ];
  for (const [typed, n, want] of cases) assert.equal(savedPresetName(typed, n), want, JSON.stringify(typed));
});

test('a USER tab appears after the first save and lists user presets in saving order', () => {
  const controls = startingControls();
  const presets = buildFactoryPresets(controls);
  assert.ok(!browserTabs(presets).includes('User'));
  for (const name of ['B', 'A']) presets.push({ ...snapshotPreset(controls, name), group: 'User' });
  assert.equal(browserTabs(presets).at(-1), 'User');
  assert.deepEqual(presetsInTab(presets, 'User').map((i) => presets[i].name), ['B', 'A']);
});
