// The floating field for typing a knob's value. Enter commits, Escape closes,
// losing focus closes; a commit with no number in it changes nothing.
import { valueOf } from './controls.js';
import { parseTypedValue } from './valueEntry.js';

let input = null;
let onCommit = null;
export let valueEditControl = null;

// commit(c, value): applies a typed value (real units) to knob c.
export function initValueEditor(inputEl, commit) {
  input = inputEl;
  onCommit = commit;
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      commitValueEdit();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      closeValueEditor();
    }
  });
  input.addEventListener('blur', closeValueEditor);
}

// Opens on knob c, centred on the window point (x, y) by its style.
export function openValueEditor(c, x, y) {
  valueEditControl = c;
  input.style.left = `${x}px`;
  input.style.top = `${y}px`;
  input.value = valueOf(c).toFixed(c.dec);
  input.hidden = false;
  input.focus();
  input.select();
}

// The field also gives up the focus: a hidden field that kept it would still be
// where typed keys go, and the host would not get them back.
export function closeValueEditor() {
  if (!valueEditControl) return;
  valueEditControl = null;
  input.hidden = true;
  input.blur();
}

function commitValueEdit() {
  const c = valueEditControl;
  if (!c) return;
  const v = parseTypedValue(input.value);
  if (v !== null) onCommit(c, v);
  closeValueEditor();
}
