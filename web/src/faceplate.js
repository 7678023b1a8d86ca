// The printed front panel: one canvas, used as the colour map of the faceplate's
// front face. It is redrawn whole, and only when something printed on it changed
// (at most once per frame, from the frame loop).
import { colourCanvasTexture } from './canvasTexture.js';
import { fmt, colX } from './controls.js';
import {
  TEXW, TEXH, PXMM, mm2px, COLUMNS, FRAME_INSET, UPPER_SECTION, LOWER_SECTION,
  FRAME_RADIUS, MINI_SCALE, labelOffset, valueOffset, knobTickSegments,
} from './faceLayout.js';

const PANEL_BASE = '#0a0c0c';
const FRAME_LINE = 'rgba(244,246,248,0.55)';
const PRINT_WHITE = '#f4f6f8';
const TICK_COLOUR = 'rgba(244,246,248,0.85)';
const PRINT_GREEN = '#20ea73';
const PRINT_CYAN = '#2fe0ff';
const Q_KNOBS = ['lf_q', 'mid_q', 'hf_q'];

let controls = [];
let faceCanvas = null;
let ctx = null;
let faceTex = null;
// Exists before any control is built: the meter-source switch's starting state
// already marks the faceplate.
let faceDirty = false;

export function roundRect(c2d, x, y, w, h, r) {
  c2d.beginPath();
  c2d.moveTo(x + r, y);
  c2d.arcTo(x + w, y, x + w, y + h, r);
  c2d.arcTo(x + w, y + h, x, y + h, r);
  c2d.arcTo(x, y + h, x, y, r);
  c2d.arcTo(x, y, x + w, y, r);
  c2d.closePath();
}

function frameRect(x0mm, x1mm, y0mm, y1mm, r = 6) {
  const a = mm2px(x0mm, y0mm);
  const b = mm2px(x1mm, y1mm);
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  const w = Math.abs(a.x - b.x);
  const h = Math.abs(a.y - b.y);
  roundRect(ctx, x, y, w, h, r);
  ctx.strokeStyle = FRAME_LINE;
  ctx.lineWidth = 1.6;
  ctx.stroke();

  const L = 9;
  ctx.strokeStyle = PRINT_WHITE;
  ctx.lineWidth = 2.2;
  ctx.beginPath();
  for (const [cx, cy, sx, sy] of [
    [x, y, 1, 1],
    [x + w, y, -1, 1],
    [x + w, y + h, -1, -1],
    [x, y + h, 1, -1],
  ]) {
    ctx.moveTo(cx + sx * L, cy);
    ctx.lineTo(cx, cy);
    ctx.lineTo(cx, cy + sy * L);
  }
  ctx.stroke();
}

// Replaces 10.8 mm of a vertical frame line with a bulge away from a knob that
// sits on it, erasing the straight stretch first.
function routeAroundKnob(xmm, ymm, awayFromXmm) {
  const dir = xmm < awayFromXmm ? -1 : 1;
  const pTop = mm2px(xmm, ymm + 5.4);
  const pBot = mm2px(xmm, ymm - 5.4);
  const pBulge = mm2px(xmm + dir * 4.0, ymm);
  const left = Math.min(pTop.x, pBulge.x) - 3;
  const right = Math.max(pTop.x, pBulge.x) + 3;
  ctx.fillStyle = PANEL_BASE;
  ctx.fillRect(left, pTop.y, right - left, pBot.y - pTop.y);
  ctx.strokeStyle = FRAME_LINE;
  ctx.lineWidth = 1.6;
  ctx.beginPath();
  ctx.moveTo(pTop.x, pTop.y);
  ctx.bezierCurveTo(pBulge.x, pTop.y, pBulge.x, pBot.y, pBot.x, pBot.y);
  ctx.stroke();
}

function knobTicks(cxmm, cymm, scale = 1) {
  ctx.strokeStyle = TICK_COLOUR;
  for (const t of knobTickSegments(cxmm, cymm, scale)) {
    ctx.lineWidth = t.width;
    ctx.beginPath();
    ctx.moveTo(t.x0, t.y0);
    ctx.lineTo(t.x1, t.y1);
    ctx.stroke();
  }
}

function brushedFinish() {
  const grad = ctx.createLinearGradient(0, 0, TEXW, 0);
  grad.addColorStop(0, 'rgba(255,255,255,0.02)');
  grad.addColorStop(0.5, 'rgba(255,255,255,0.06)');
  grad.addColorStop(1, 'rgba(255,255,255,0.02)');
  ctx.fillStyle = grad;
  ctx.fillRect(0, 0, TEXW, TEXH);
  ctx.strokeStyle = 'rgba(255,255,255,0.03)';
  ctx.lineWidth = 1;
  for (let i = 0; i < 140; i++) {
    const yy = Math.random() * TEXH;
    const r = Math.random();
    ctx.beginPath();
    ctx.moveTo(0, yy);
    ctx.lineTo(TEXW, yy + (r - 0.5) * 3);
    ctx.stroke();
  }
}

function printTexts() {
  ctx.textAlign = 'center';
  ctx.textBaseline = 'alphabetic';
  for (const c of controls) {
    const { x, y } = mm2px(colX(c), c.y);
    const size = c.mini ? { label: 15, value: 19 } : { label: 24, value: 32 };
    ctx.font = `500 ${size.label}px 'IBM Plex Mono', monospace`;
    const labelY = y - labelOffset(c) * PXMM;
    if (c.id === 'meter_src') {
      ctx.fillStyle = c.lit ? PRINT_CYAN : PRINT_GREEN;
      ctx.fillText(c.lit ? 'OUT' : 'IN', x, labelY);
    } else if (c.label) {
      ctx.fillStyle = PRINT_WHITE;
      ctx.fillText(c.label, x, labelY);
    }
    if (c.type === 'knob') {
      ctx.font = `500 ${size.value}px 'IBM Plex Mono', monospace`;
      ctx.fillStyle = PRINT_GREEN;
      ctx.fillText(fmt(c), x, y + valueOffset(c) * PXMM);
    }
  }
  ctx.textAlign = 'left';
}

export function drawFaceplate() {
  ctx.clearRect(0, 0, TEXW, TEXH);
  ctx.fillStyle = PANEL_BASE;
  ctx.fillRect(0, 0, TEXW, TEXH);
  brushedFinish();

  for (const [x0, x1] of COLUMNS) {
    frameRect(x0 + FRAME_INSET, x1 - FRAME_INSET, UPPER_SECTION[0], UPPER_SECTION[1], FRAME_RADIUS);
    frameRect(x0 + FRAME_INSET, x1 - FRAME_INSET, LOWER_SECTION[0], LOWER_SECTION[1], FRAME_RADIUS);
  }

  // The Q knobs sit on the seam at 50.8 mm, where the middle column's right edge
  // (49.2) and the right column's left edge (52.4) would run under them.
  for (const id of Q_KNOBS) {
    const c = controls.find((k) => k.id === id);
    if (!c) continue;
    routeAroundKnob(49.2, c.y, 50.8);
    routeAroundKnob(52.4, c.y, 50.8);
  }

  for (const c of controls) {
    if (c.type === 'knob') knobTicks(colX(c), c.y, c.mini ? MINI_SCALE : 1);
  }

  printTexts();

  ctx.fillStyle = PRINT_GREEN;
  ctx.fillRect(mm2px(70.5, 0).x, mm2px(0, 0.9).y, 3.4, 3.4);
}

// Draws the panel for the first time and makes its texture.
export function initFaceplate(controlTable) {
  controls = controlTable;
  ({ canvas: faceCanvas, ctx, tex: faceTex } = colourCanvasTexture(TEXW, TEXH));
  faceTex.anisotropy = 8; // three.js caps it at what the GPU offers
  drawFaceplate();
  return faceTex;
}

export function markFace() {
  faceDirty = true;
}

// Draws now and queues the upload (used once the fonts have arrived). The
// drawing shows every change marked so far, so the mark is cleared.
export function refreshFaceplate() {
  drawFaceplate();
  faceTex.needsUpdate = true;
  faceDirty = false;
  return faceTex;
}

// Frame-loop step: any number of marks within a frame give one redraw and upload.
export function redrawFaceIfDirty() {
  if (faceDirty) refreshFaceplate();
}
