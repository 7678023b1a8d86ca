// Typed value entry: which printed value a click means, and how typed text
// becomes a number.
import { valueOffset } from './faceLayout.js';
import { colX } from './controls.js';

// A click opens the editor when it lies closer than this to a printed value.
export const VALUE_HIT_RADIUS = 28;
export const VALUE_HIT_RADIUS_MINI = 20;

export function valueHitRadius(c) {
  return c.mini ? VALUE_HIT_RADIUS_MINI : VALUE_HIT_RADIUS;
}

// Where a knob's value is printed, in panel millimetres, 0.6 mm in front of the
// faceplate (the print's own offset below the knob).
export function valuePrintPoint(c) {
  return { x: colX(c), y: c.y - valueOffset(c), h: 0.6 };
}

// points: [{ control, x, y }] in table order, in window pixels. The nearest within
// its knob's radius wins; on a tie the earlier one.
export function nearestValue(points, click) {
  let best = null;
  let bestD = Infinity;
  for (const pt of points) {
    const d = Math.hypot(pt.x - click.x, pt.y - click.y);
    if (d < valueHitRadius(pt.control) && d < bestD) {
      best = pt;
      bestD = d;
    }
  }
  return best;
}

// A decimal comma is accepted (the first one becomes a point); the longest
// leading number counts and anything after it is ignored. null: no number.
export function parseTypedValue(text) {
  const v = parseFloat(String(text).replace(',', '.'));
  return Number.isFinite(v) ? v : null;
}
