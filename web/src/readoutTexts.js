// The texts of the bottom bar's readout: a control's label, two blanks, then
// what happened to it.
import { fmt } from './controls.js';

export const LEARN_PROMPT = 'MIDI LEARN - move a control...';
export const LEARN_NEEDS_PLUGIN = 'MIDI learn needs the plug-in';

const line = (label, text) => `${label}  ${text}`;

export function knobText(c) {
  return line(c.label, fmt(c));
}

// The meter-source switch has no label of its own.
export function switchText(c) {
  if (c.id === 'meter_src') return line('METER SOURCE', c.lit ? 'OUTPUT' : 'INPUT');
  return line(c.label, c.lit ? 'ENGAGED' : 'BYPASSED');
}

export function learnPromptText(c) {
  return line(c.label, LEARN_PROMPT);
}

export function learnNeedsPluginText(c) {
  return line(c.label, LEARN_NEEDS_PLUGIN);
}

// The outcome of a learn the plug-in ended: the bound CC, or (cancelled, no
// binding) the prompt again.
export function learnEndedText(c, cc) {
  return cc === null || cc === undefined ? learnPromptText(c) : line(c.label, `-> MIDI CC ${cc}`);
}
