// Pixel levels of the generated textures, kept free of the DOM.

// Paint grain: white noise, blurred twice with a wrapping 3 × 3 box so the tile
// repeats without seams, then contrast-stretched. Returns grey levels 0..255.
export function paintGrainLevels(size = 96, random = Math.random) {
  let cur = new Float32Array(size * size);
  for (let i = 0; i < cur.length; i++) cur[i] = random();
  for (let pass = 0; pass < 2; pass++) {
    const next = new Float32Array(size * size);
    for (let y = 0; y < size; y++) {
      for (let x = 0; x < size; x++) {
        let sum = 0;
        for (let dy = -1; dy <= 1; dy++) {
          const row = ((y + dy + size) % size) * size;
          for (let dx = -1; dx <= 1; dx++) sum += cur[row + ((x + dx + size) % size)];
        }
        next[y * size + x] = sum / 9;
      }
    }
    cur = next;
  }
  const levels = new Uint8ClampedArray(size * size);
  for (let i = 0; i < cur.length; i++) {
    const g = Math.min(Math.max((cur[i] - 0.5) * 2.1 + 0.5, 0), 1);
    levels[i] = Math.round(g * 255);
  }
  return levels;
}

// Knurl: a sine ridge profile around the switch body, the same in every row.
export function knurlLevel(x, size = 512, ridges = 44) {
  const shade = 0.5 + 0.5 * Math.sin((x / size) * ridges * 2 * Math.PI);
  return Math.round(55 + 120 * shade);
}
