// The side vents: a 17 × 7 grid of square cells milled so that the open cells
// spell the maker's word. Every cell that is not part of a letter holds a tile.

export const LOGO_COLS = 17;
export const LOGO_ROWS = 7;
export const PITCH = 5.6;
export const PIX = 4.7; // tile size; the 0.9 mm gaps read as slots between tiles
export const LOGO_W = LOGO_COLS * PITCH;
export const LOGO_H = LOGO_ROWS * PITCH;
export const VENT_Z = -1.5; // the chassis sits 1.5 mm behind the faceplate's centre

// 5 × 7 capitals, top row first, strokes one cell wide; "1" is an opening.
export const GLYPH = {
  O: ['01110', '10001', '10001', '10001', '10001', '10001', '01110'],
  S: ['01111', '10000', '10000', '01110', '00001', '00001', '11110'],
  K: ['10001', '10010', '10100', '11000', '10100', '10010', '10001'],
};

// Letter pixels of the word as { row, col }, columns counted from the word's left
// end; each letter is followed by one empty column.
export function logoPixels(word = 'OSK') {
  const pixels = [];
  let offset = 0;
  for (const letter of word) {
    const rows = GLYPH[letter];
    rows.forEach((line, row) => {
      for (let col = 0; col < line.length; col++) {
        if (line[col] === '1') pixels.push({ row, col: offset + col });
      }
    });
    offset += rows[0].length + 1;
  }
  return pixels;
}

// Tile centres for one bank (sign +1: right side, -1: left side), as y and z in
// millimetres. Seen from outside the word reads left to right on both sides: on
// the right it starts at the front of the module, on the left at its back.
export function ventTiles(sign) {
  const open = new Set(logoPixels().map(({ row, col }) => row * LOGO_COLS + col));
  const tiles = [];
  for (let row = 0; row < LOGO_ROWS; row++) {
    for (let col = 0; col < LOGO_COLS; col++) {
      if (open.has(row * LOGO_COLS + col)) continue;
      const zCol = sign > 0 ? LOGO_COLS - 1 - col : col;
      tiles.push({
        row,
        col,
        y: LOGO_H / 2 - row * PITCH - PITCH / 2,
        z: VENT_Z - LOGO_W / 2 + zCol * PITCH + PITCH / 2,
      });
    }
  }
  return tiles;
}
