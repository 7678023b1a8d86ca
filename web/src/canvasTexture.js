// A canvas drawn by the page and the texture that shows it. Colour textures are
// in sRGB; data textures (bump, roughness) keep the default colour space.
import * as THREE from './vendor/three.module.js';

export function makeCanvas(width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

export function colourCanvasTexture(width, height) {
  const canvas = makeCanvas(width, height);
  const tex = new THREE.CanvasTexture(canvas);
  tex.colorSpace = THREE.SRGBColorSpace;
  return { canvas, ctx: canvas.getContext('2d'), tex };
}
