// The preset bar at the top of the window: the arrows and the current name, SAVE
// with its name field, and BROWSE.
import { presetIdx, applyPreset, saveUserPreset } from './presetState.js';
import { openBrowser } from './presetBrowser.js';

let el = null;

// The bar shows either the arrows, the name and SAVE, or the name field with its
// two buttons; BROWSE stays in both. A closed name field lets go of the focus, so
// typed keys go back to the host.
function showNameField(open) {
  for (const e of [el.save, el.prev, el.next, el.name]) e.hidden = open;
  for (const e of [el.input, el.confirm, el.cancel]) e.hidden = !open;
  if (!open) el.input.blur();
}

function openNameField() {
  showNameField(true);
  el.input.value = '';
  el.input.focus();
}

function confirmName() {
  const typed = el.input.value;
  showNameField(false);
  saveUserPreset(typed);
}

export function initPresetBar() {
  const $ = (id) => document.getElementById(id);
  el = {
    prev: $('presetPrev'), next: $('presetNext'), name: $('presetName'), save: $('presetSave'),
    browse: $('presetBrowse'), input: $('presetNameInput'), confirm: $('presetConfirm'), cancel: $('presetCancel'),
  };
  el.prev.addEventListener('click', () => applyPreset(presetIdx - 1));
  el.next.addEventListener('click', () => applyPreset(presetIdx + 1));
  el.save.addEventListener('click', openNameField);
  el.confirm.addEventListener('click', confirmName);
  el.cancel.addEventListener('click', () => showNameField(false));
  el.input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      confirmName();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      showNameField(false);
    }
  });
  el.browse.addEventListener('click', openBrowser);
}
