// Geometry of the printed faceplate: the canvas has the panel's aspect ratio
// exactly, so one millimetre is the same number of pixels on both axes.
import { PW, PH } from './dimensions.js';

export const TEXW = 1200;
export const TEXH = Math.round((TEXW * PH) / PW); // 2100
export const PXMM = TEXW / PW;

export function mm2px(x, y) {
  return { x: (x / PW) * TEXW, y: TEXH - (y / PH) * TEXH };
}

// The three column frames (x in mm), each split into an upper and a lower
// section; the open band between them carries the centre badge.
export const COLUMNS = [
  [0, 25.4],
  [25.4, 50.8],
  [50.8, 76.2],
];
export const FRAME_INSET = 1.6;
export const UPPER_SECTION = [127, 85];
export const LOWER_SECTION = [63, 1.0];
export const FRAME_RADIUS = 3.2;

// Where the printed texts sit relative to a control's centre, in mm. The value
// offsets are also where a click opens typed entry, so both read them from here.
export const LABEL_OFFSET = { button: 5.4, knob: 8.3, miniKnob: 5.2 };
export const VALUE_OFFSET = { knob: 9.3, miniKnob: 5.8 };
export const MINI_SCALE = 0.62;

export function labelOffset(c) {
  if (c.type !== 'knob') return LABEL_OFFSET.button;
  return c.mini ? LABEL_OFFSET.miniKnob : LABEL_OFFSET.knob;
}

export function valueOffset(c) {
  return c.mini ? VALUE_OFFSET.miniKnob : VALUE_OFFSET.knob;
}

// Eleven ticks from -135° to +135° (clockwise from straight up), 27° apart: the
// pointer meets tick i at p = i/10. Ends and centre are drawn heavier.
export const TICK_INNER = 5.8;
export const TICK_OUTER = 6.6;

export function knobTickSegments(cxmm, cymm, scale = 1) {
  const c = mm2px(cxmm, cymm);
  const r0 = TICK_INNER * scale * PXMM;
  const r1 = TICK_OUTER * scale * PXMM;
  const ticks = [];
  for (let i = 0; i <= 10; i++) {
    const a = ((-135 + 27 * i) * Math.PI) / 180;
    const dx = Math.sin(a);
    const dy = -Math.cos(a);
    ticks.push({
      x0: c.x + dx * r0,
      y0: c.y + dy * r0,
      x1: c.x + dx * r1,
      y1: c.y + dy * r1,
      width: i === 0 || i === 5 || i === 10 ? 2 : 1.1,
    });
  }
  return ticks;
}
