// Textures drawn once at load: the chassis paint grain, the switch knurl and the
// circuit board seen through the vent openings.
import * as THREE from './vendor/three.module.js';
import { paintGrainLevels, knurlLevel } from './textureMaths.js';
import { makeCanvas, colourCanvasTexture } from './canvasTexture.js';

function repeatingTexture(canvas) {
  const tex = new THREE.CanvasTexture(canvas);
  tex.wrapS = THREE.RepeatWrapping;
  tex.wrapT = THREE.RepeatWrapping;
  return tex;
}

export function buildPaintGrain(size = 96) {
  const canvas = makeCanvas(size, size);
  const ctx = canvas.getContext('2d');
  const img = ctx.createImageData(size, size);
  const levels = paintGrainLevels(size);
  for (let i = 0; i < levels.length; i++) {
    img.data[i * 4] = img.data[i * 4 + 1] = img.data[i * 4 + 2] = levels[i];
    img.data[i * 4 + 3] = 255;
  }
  ctx.putImageData(img, 0, 0);
  return repeatingTexture(canvas);
}

export function buildKnurlTexture(ridges = 44, size = 512) {
  const height = 32;
  const canvas = makeCanvas(size, height);
  const ctx = canvas.getContext('2d');
  const img = ctx.createImageData(size, height);
  for (let x = 0; x < size; x++) {
    const g = knurlLevel(x, size, ridges);
    for (let y = 0; y < height; y++) {
      const i = (y * size + x) * 4;
      img.data[i] = img.data[i + 1] = img.data[i + 2] = g;
      img.data[i + 3] = 255;
    }
  }
  ctx.putImageData(img, 0, 0);
  return repeatingTexture(canvas);
}

const CHIPS = [
  [70, 60, 64, 36],
  [210, 120, 80, 44],
  [360, 50, 56, 56],
  [120, 190, 60, 34],
  [430, 160, 70, 40],
  [280, 220, 50, 50],
];

export function buildBoardTexture() {
  const W = 640;
  const H = 320;
  const { ctx, tex } = colourCanvasTexture(W, H);
  ctx.fillStyle = '#0b0c0d';
  ctx.fillRect(0, 0, W, H);

  ctx.strokeStyle = 'rgba(120,130,128,0.22)';
  ctx.lineWidth = 1;
  for (let i = 0; i < 46; i++) {
    const x0 = Math.random() * W;
    const y0 = Math.random() * H;
    const r1 = Math.random();
    const r2 = Math.random();
    const r3 = Math.random();
    ctx.beginPath();
    ctx.moveTo(x0, y0);
    ctx.lineTo(x0 + (r1 - 0.5) * 70, y0);
    ctx.lineTo(x0 + (r2 - 0.5) * 70, y0 + (r3 - 0.5) * 50);
    ctx.stroke();
  }

  for (const [x, y, w, h] of CHIPS) {
    ctx.fillStyle = '#15171a';
    ctx.fillRect(x, y, w, h);
    ctx.strokeStyle = 'rgba(200,205,208,0.55)';
    ctx.lineWidth = 1;
    ctx.beginPath();
    for (let i = 4; i < w - 2; i += 6) {
      ctx.moveTo(x + i, y);
      ctx.lineTo(x + i, y - 3);
      ctx.moveTo(x + i, y + h);
      ctx.lineTo(x + i, y + h + 3);
    }
    ctx.stroke();
  }

  ctx.fillStyle = 'rgba(210,180,90,0.7)';
  for (let i = 0; i < 34; i++) ctx.fillRect(Math.random() * W, Math.random() * H, 6, 2.4);

  ctx.fillStyle = '#c9a24c';
  for (let i = 0; i < 22; i++) ctx.fillRect(18 + 14 * i, 300, 8, 16);

  ctx.font = "500 14px 'IBM Plex Mono', monospace";
  ctx.fillStyle = 'rgba(230,235,232,0.55)';
  ctx.fillText('OSK \u00b7 VANTRO 500 REV A', 22, 26);
  return tex;
}
