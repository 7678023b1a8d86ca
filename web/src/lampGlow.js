// The glow of a lit switch lamp: a soft halo over the lamp's glass, added to what
// is behind it. The lamp sits 5 mm deep in tinted glass, so without it a lit lamp
// reads as a pale grey disc; a transmissive lamp would show it, but would make
// three.js draw the whole scene twice every frame. A camera-facing sprite costs
// one small draw and only while the lamp is lit.
import * as THREE from './vendor/three.module.js';
import { colourCanvasTexture } from './canvasTexture.js';

const SIZE = 64;
const HALO_MM = 9; // across, in the switch's own units (before its scale)
const GLASS_FRONT = 10.1;

let material = null;

function haloMaterial() {
  if (material) return material;
  const { ctx, tex } = colourCanvasTexture(SIZE, SIZE);
  const r = SIZE / 2;
  const g = ctx.createRadialGradient(r, r, 0, r, r, r);
  // A hot white core the size of the lamp, then a cool fall-off into the glass.
  g.addColorStop(0, 'rgba(255,255,255,1)');
  g.addColorStop(0.3, 'rgba(244,251,255,0.95)');
  g.addColorStop(0.45, 'rgba(200,235,255,0.45)');
  g.addColorStop(0.7, 'rgba(150,210,255,0.12)');
  g.addColorStop(1, 'rgba(150,210,255,0)');
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, SIZE, SIZE);
  material = new THREE.SpriteMaterial({
    map: tex,
    blending: THREE.AdditiveBlending,
    transparent: true,
    depthWrite: false,
    toneMapped: false,
  });
  return material;
}

// Adds the halo to a switch's group, hidden until the lamp is lit.
export function addLampGlow(group) {
  const sprite = new THREE.Sprite(haloMaterial());
  sprite.position.set(0, 0, GLASS_FRONT + 0.2);
  sprite.scale.set(HALO_MM, HALO_MM, 1);
  sprite.visible = false;
  group.add(sprite);
  return sprite;
}
