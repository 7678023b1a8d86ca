// The page's presets: the factory list and the rules for storing, naming, stepping
// through and grouping presets. Kept free of the DOM; the preset bar and browser
// (presetBar.js) own the live list.
import { findControl, pFromValue } from './controls.js';

// The switches a preset carries. The meter-source switch only picks what the
// meter shows, so a preset never touches it.
export const PRESET_SWITCHES = ['pre_in', 'eq_in'];

// Name, group and the knobs it changes, in real units (dB, %, Hz, Q). Every
// factory preset starts from the state the page held when it built the list.
export const PRESET_DEFS = [
  ['INIT', 'Init', {}],
  ['Warm Vox', 'Vocal', { drive: 4, lf_gain: 3, hf_gain: -1.5, sat: 2 }],
  ['Silk Vocal', 'Vocal', { hf_gain: 2.5, hf_freq: 9500, mid_gain: -1.5, mid_freq: 2800 }],
  ['Bright Lead Vox', 'Vocal', { hf_gain: 4.5, hf_freq: 8500, drive: 2 }],
  ['Intimate Vocal', 'Vocal', { hpf: 90, lf_gain: -2, mid_gain: 1.5, mid_freq: 1800 }],
  ['Radio Vocal', 'Vocal', { hpf: 150, lf_gain: -4, mid_gain: 3, sat: 5 }],
  ['Podcast Voice', 'Vocal', { hpf: 80, drive: 3, mix: 100, output: -2 }],
  ['Airy Doubles', 'Vocal', { hf_gain: 3, hf_freq: 12000, mix: 70 }],
  ['Rap Vocal', 'Vocal', { drive: 7, lf_gain: 1, mid_gain: 2, sat: 3 }],
  ['Whisper Vocal', 'Vocal', { hf_gain: 5, drive: -3, mix: 60 }],
  ['Broadcast Vocal', 'Vocal', { hpf: 100, mid_gain: 2, hf_gain: 1.5, sat: 2 }],
  ['Punchy Bus', 'Bus & Mix', { drive: 6, hpf: 60, mid_gain: 2, mid_freq: 900, output: -3, sat: 4 }],
  ['Glue Bus', 'Bus & Mix', { drive: 3, mix: 85, sat: 2 }],
  ['Mix Bus Warmth', 'Bus & Mix', { lf_gain: 1.5, hf_gain: -1, sat: 3 }],
  ['Master Bus Polish', 'Bus & Mix', { hf_gain: 1.5, lf_gain: 1, mid_gain: -1, output: -1 }],
  ['Drum Bus Punch', 'Bus & Mix', { drive: 8, mid_gain: 3, mid_freq: 600, sat: 5 }],
  ['Parallel Bus', 'Bus & Mix', { drive: 10, mix: 35, sat: 6 }],
  ['Gentle Bus', 'Bus & Mix', { drive: 1.5, sat: 1 }],
  ['Loud Bus', 'Bus & Mix', { drive: 9, output: -6, sat: 5 }],
  ['Analog Bus', 'Bus & Mix', { sat: 4, lf_gain: 1, hf_gain: -0.5 }],
  ['Vintage Bus', 'Bus & Mix', { hpf: 40, hf_gain: -2, sat: 6, drive: 4 }],
  ['Kick Punch', 'Drums', { lf_gain: 4, lf_freq: 80, mid_gain: 2, mid_freq: 2500, drive: 5 }],
  ['Snare Crack', 'Drums', { mid_gain: 3, mid_freq: 3500, hf_gain: 2, drive: 4 }],
  ['Overhead Air', 'Drums', { hf_gain: 4, hf_freq: 12000, hpf: 120 }],
  ['Room Glue', 'Drums', { drive: 5, sat: 4, mix: 80 }],
  ['Tight Kit', 'Drums', { hpf: 70, lf_gain: 1, mid_gain: 1.5 }],
  ['Vintage Kit', 'Drums', { hf_gain: -2, sat: 5, drive: 3 }],
  ['Trap 808', 'Drums', { lf_gain: 6, lf_freq: 55, drive: 4 }],
  ['Live Drum Bus', 'Drums', { drive: 6, mid_gain: 1.5, sat: 3 }],
  ['Gentle Master', 'Mastering', { drive: 1, output: -0.5 }],
  ['Loud Master', 'Mastering', { drive: 5, output: -4, sat: 2 }],
  ['Warm Master', 'Mastering', { lf_gain: 1, hf_gain: -1, sat: 1.5 }],
  ['Bright Master', 'Mastering', { hf_gain: 2, hf_freq: 10000 }],
  ['Vinyl Master', 'Mastering', { hpf: 30, hf_gain: -1.5, sat: 3 }],
  ['Streaming Loud', 'Mastering', { drive: 6, output: -5 }],
  ['Classical Master', 'Mastering', { drive: 0.5, hf_gain: 0.5 }],
  ['Broadcast Master', 'Mastering', { hpf: 50, mid_gain: 1, drive: 3 }],
  ['Lo-Fi Crush', 'Creative', { hpf: 200, hf_gain: -6, sat: 9, drive: 6 }],
  ['Telephone', 'Creative', { hpf: 300, hf_gain: -8, mid_gain: 4, mid_freq: 1500 }],
  ['Tape Saturation', 'Creative', { sat: 8, hf_gain: -1.5, drive: 3 }],
  ['Radio Static', 'Creative', { hpf: 250, hf_gain: -5, sat: 7 }],
  ['Extreme Air', 'Creative', { hf_gain: 8, hf_freq: 14000 }],
  ['Sub Boost', 'Creative', { lf_gain: 8, lf_freq: 50 }],
  ['Mid Scoop', 'Creative', { mid_gain: -8, mid_freq: 1200, mid_q: 1.5 }],
  ['Wide Air', 'Creative', { hf_gain: 5, mix: 90 }],
  ['Acoustic Sparkle', 'Instrument', { hf_gain: 3, hf_freq: 9000 }],
  ['Electric Crunch Clean', 'Instrument', { drive: 4, mid_gain: 2 }],
  ['Bass DI Warmth', 'Instrument', { lf_gain: 3, sat: 3, hpf: 30 }],
  ['Synth Shine', 'Instrument', { hf_gain: 3.5, mix: 100 }],
  ['Piano Air', 'Instrument', { hf_gain: 2.5, lf_gain: 1 }],
  ['Strings Silk', 'Instrument', { hf_gain: 2, mid_gain: -1 }],
];

export const USER_GROUP = 'User';
export const ALL_TAB = 'All';
export const PRESET_NAME_MAX = 18;

// Presets store positions, not values: a value becomes the knob's position under
// its own mapping, clamped to the range. An id that names no knob gives nothing.
export function pv(controls, id, value) {
  const c = findControl(controls, id);
  if (!c || c.type !== 'knob') return null;
  return pFromValue(c, value);
}

export function snapshotPreset(controls, name) {
  const values = {};
  const lit = {};
  for (const c of controls) {
    if (c.type === 'knob') values[c.id] = c.p;
    else if (PRESET_SWITCHES.includes(c.id)) lit[c.id] = c.lit;
  }
  return { name, group: undefined, values, lit };
}

// `overrides` holds positions (see pv) for the knobs that differ from the snapshot.
export function makePreset(controls, name, overrides) {
  const preset = snapshotPreset(controls, name);
  for (const [id, p] of Object.entries(overrides)) {
    if (id in preset.values && typeof p === 'number') preset.values[id] = p;
  }
  return preset;
}

export function buildFactoryPresets(controls) {
  return PRESET_DEFS.map(([name, group, values]) => {
    const overrides = {};
    for (const [id, v] of Object.entries(values)) overrides[id] = pv(controls, id, v);
    const preset = makePreset(controls, name, overrides);
    preset.group = group;
    return preset;
  });
}

// Any index lands in the list: -1 is the last preset, the count the first.
export function wrapIndex(idx, count) {
  return ((idx % count) + count) % count;
}

// Sets every stored knob and switch, in control-table order, through the page's
// own operations (so each change is shown and, with the plug-in, sent).
export function applyPresetValues(controls, preset, { knob, button }) {
  for (const c of controls) {
    if (c.type === 'knob') {
      if (typeof preset.values[c.id] !== 'number') continue;
      c.p = preset.values[c.id];
      knob(c);
    } else if (typeof preset.lit[c.id] === 'boolean') {
      button(c, preset.lit[c.id]);
    }
  }
}

// The name a saved preset gets from what was typed: blanks trimmed, cut to the
// field's length, upper case; nothing typed gives "USER n", n counting the
// presets that were there before it.
export function savedPresetName(typed, countBefore) {
  const name = String(typed ?? '').trim().slice(0, PRESET_NAME_MAX).toUpperCase();
  return name || `USER ${countBefore}`;
}

// Browser tabs: "All", then every group in the order it first appears.
export function browserTabs(presets) {
  const tabs = [ALL_TAB];
  for (const p of presets) if (!tabs.includes(p.group)) tabs.push(p.group);
  return tabs;
}

// Indices of the presets listed under a tab, in list order.
export function presetsInTab(presets, tab) {
  const out = [];
  presets.forEach((p, i) => {
    if (tab === ALL_TAB || p.group === tab) out.push(i);
  });
  return out;
}
