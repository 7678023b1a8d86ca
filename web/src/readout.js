// The bottom bar's readout. Once shown it stays visible; it can only be seen
// after the intro has revealed the bottom bar.
import { knobText } from './readoutTexts.js';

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
  showReadoutText(knobText(c));
}
