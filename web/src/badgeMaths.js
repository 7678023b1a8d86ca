// The centre badge's menu arithmetic: where the scroll is heading, how far it
// moves per frame, and what each row looks like at a display position. The
// positions are unwrapped (they grow without bound as the user steps around the
// list) and reduced modulo the list's length only where a row is named.
import { wrapIndex } from './presets.js';

export const BADGE_W = 512;
export const BADGE_H = 160;
export const BADGE_CX = BADGE_W / 2;
export const ROW_H = 29;
export const CENTRE_Y = 86;
export const ROW_CUTOFF = 2.05;
export const SCROLL_RATE = 7; // per second: the share of the gap closed per frame is min(1, 7 dt)
export const SCROLL_REST = 0.0008;

// The next scroll target when preset `presetIdx` becomes current: the short way
// around the list. A hop of exactly half the list keeps the sign of the plain
// difference.
export function nextBadgeTarget(targetIdx, presetIdx, total) {
  const current = wrapIndex(Math.round(targetIdx), total);
  let step = presetIdx - current;
  if (step > total / 2) step -= total;
  if (step < -total / 2) step += total;
  return targetIdx + step;
}

// One frame of the scroll: the new display position, or null when the menu is
// already within the rest threshold (nothing to draw).
export function scrollBadge(display, target, dt) {
  const delta = target - display;
  if (Math.abs(delta) <= SCROLL_REST) return null;
  return display + delta * Math.min(1, SCROLL_RATE * dt);
}

// Whether the menu rests where it is heading (the scroll moves it no more).
export function badgeAtRest(display, target) {
  return scrollBadge(display, target, 0) === null;
}

// The up to five rows around the centre line. Rows fade and shrink with their
// distance d (in rows) from it; the one within half a row is the current one.
export function badgeRows(displayIndex, total) {
  const f = Math.floor(displayIndex);
  const frac = displayIndex - f;
  const rows = [];
  for (let i = -2; i <= 2; i++) {
    const d = Math.abs(i - frac);
    if (d > ROW_CUTOFF) continue;
    rows.push({
      idx: wrapIndex(f + i, total),
      y: CENTRE_Y + (i - frac) * ROW_H,
      alpha: Math.max(0, 1 - 0.48 * d),
      size: Math.max(12, 26 - 7 * d),
      current: d < 0.5,
    });
  }
  return rows;
}

// The brackets are brightest when the menu rests on a row and dim while it moves.
export function bracketAlpha(displayIndex) {
  const frac = displayIndex - Math.floor(displayIndex);
  const e = frac < 0.5 ? frac : 1 - frac;
  const settle = Math.max(0, 1 - 2.4 * e);
  return 0.15 + 0.4 * settle;
}

export function footerText(displayIndex, total) {
  const shown = wrapIndex(Math.round(displayIndex), total);
  return `PRESET  ${shown + 1} / ${total}`;
}
