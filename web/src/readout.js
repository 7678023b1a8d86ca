// The bottom bar's readout. Once shown it stays visible; it can only be seen
// after the intro has revealed the bottom bar.
//
// A readout that shows a control's state (a knob's value, a switch's state)
// keeps following that control when the plug-in changes it (automation, the
// host's own controls), so it never shows a value the control no longer has.
// A message (MIDI learn) stays as it was written.
import { knobText, switchText } from './readoutTexts.js';

let readout = null;
let readoutVal = null;
// The control whose state the readout shows and how it is written, or null
// while it shows a message or nothing yet.
let named = null;

export function initReadout(readoutEl, readoutValEl) {
  readout = readoutEl;
  readoutVal = readoutValEl;
  named = null;
}

function show(text) {
  readout.classList.add('show');
  readoutVal.textContent = text;
}

// A message: it stays until the user's next change.
export function showReadoutText(text) {
  named = null;
  show(text);
}

export function showReadout(c) {
  named = { control: c, text: knobText };
  show(knobText(c));
}

export function showSwitchReadout(c) {
  named = { control: c, text: switchText };
  show(switchText(c));
}

// After values from the plug-in were applied: the named control's text follows
// its state. A readout not shown yet stays hidden.
export function followControl() {
  if (!named || !readoutVal) return;
  const text = named.text(named.control);
  if (readoutVal.textContent !== text) readoutVal.textContent = text;
}
