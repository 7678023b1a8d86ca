// The live preset list and the current preset. The list only grows: factory
// presets first, then the user's own in the order saved; none outlives the page.
import {
  buildFactoryPresets, snapshotPreset, applyPresetValues, wrapIndex, savedPresetName, USER_GROUP,
} from './presets.js';
import { applyKnobVisual, setButtonLit } from './controlModels.js';
import { markFace } from './faceplate.js';
import { setBadgePresets, moveBadgeTarget } from './badge.js';

export const PRESETS = [];
export let presetIdx = 0;
let controls = [];
let presetName = null;

// Built once, after the plug-in's state has been applied: every factory preset
// starts from the state at this moment.
export function initPresets(controlTable, presetNameEl) {
  controls = controlTable;
  presetName = presetNameEl;
  PRESETS.push(...buildFactoryPresets(controls));
  setBadgePresets(PRESETS);
}

// Sets every knob and the IN and EQ switches, with the plug-in each one as an
// ordinary change (no gesture around them, even when nothing differs).
export function applyPreset(idx) {
  presetIdx = wrapIndex(idx, PRESETS.length);
  const preset = PRESETS[presetIdx];
  applyPresetValues(controls, preset, { knob: applyKnobVisual, button: setButtonLit });
  markFace();
  moveBadgeTarget(presetIdx);
  presetName.textContent = preset.name;
}

// Appends the current settings under the typed name and selects them.
export function saveUserPreset(typed) {
  const preset = snapshotPreset(controls, savedPresetName(typed, PRESETS.length));
  preset.group = USER_GROUP;
  PRESETS.push(preset);
  applyPreset(PRESETS.length - 1);
}
