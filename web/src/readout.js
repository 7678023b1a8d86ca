// The bottom bar's readout: a control's label and value text.
import { fmt } from './controls.js';

let readout = null;
let readoutVal = null;

export function initReadout(readoutEl, readoutValEl) {
  readout = readoutEl;
  readoutVal = readoutValEl;
}

export function showReadoutText(text) {
  readout.classList.add('show');
  readoutVal.textContent = text;
}

export function showReadout(c) {
  showReadoutText(c.label + '  ' + fmt(c));
}
