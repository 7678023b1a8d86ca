import { test } from 'node:test';
import assert from 'node:assert/strict';
import { GLYPH, logoPixels, ventTiles, LOGO_COLS, LOGO_ROWS, LOGO_W, LOGO_H, PITCH } from '../../../web/src/ventGlyphs.js';

const close = (a, b, eps = 1e-9, msg = '') => assert.ok(Math.abs(a - b) <= eps, `${msg} ${a} != ${b}`);

// Renders a bank as seen from outside: rows top to bottom, columns left to right
// from the viewer's point of view ("#" = opening, "." = tile).
function seenFromOutside(sign) {
  // Viewer on +X looks toward -X: their right hand points to -Z. On -X, to +Z.
  const rows = Array.from({ length: LOGO_ROWS }, () => Array(LOGO_COLS).fill('#'));
  for (const t of ventTiles(sign)) {
    const row = Math.round((LOGO_H / 2 - PITCH / 2 - t.y) / PITCH);
    const slot = Math.round((t.z + 1.5 + LOGO_W / 2 - PITCH / 2) / PITCH); // 0 at the back
    const col = sign > 0 ? LOGO_COLS - 1 - slot : slot;
    assert.equal(rows[row][col], '#', 'two tiles in one cell');
    rows[row][col] = '.';
  }
  return rows.map((r) => r.join(''));
}

function wordPicture() {
  const rows = [];
  for (let r = 0; r < 7; r++) rows.push(['O', 'S', 'K'].map((l) => GLYPH[l][r].replace(/1/g, '#').replace(/0/g, '.')).join('.'));
  return rows;
}

test('glyphs are 5 × 7 and the word fills 17 columns with one gap between letters', () => {
  for (const letter of 'OSK') {
    assert.equal(GLYPH[letter].length, 7, letter);
    for (const row of GLYPH[letter]) assert.match(row, /^[01]{5}$/, letter);
  }
  const pixels = logoPixels();
  const cols = new Set(pixels.map((p) => p.col));
  assert.equal(Math.max(...cols), 16);
  assert.ok(!cols.has(5) && !cols.has(11), 'gap columns are empty');
  assert.equal(new Set(pixels.map((p) => `${p.row},${p.col}`)).size, pixels.length);
});

test('letter cells hold no tile, every other cell holds exactly one', () => {
  const letters = logoPixels().length;
  for (const sign of [1, -1]) {
    const tiles = ventTiles(sign);
    assert.equal(tiles.length, LOGO_COLS * LOGO_ROWS - letters);
    const open = new Set(logoPixels().map((p) => `${p.row},${p.col}`));
    for (const t of tiles) assert.ok(!open.has(`${t.row},${t.col}`), `tile in letter cell ${t.row},${t.col}`);
  }
});

test('both banks read OSK left to right when seen from outside', () => {
  const expected = wordPicture();
  assert.deepEqual(seenFromOutside(+1), expected);
  assert.deepEqual(seenFromOutside(-1), expected);
});

test('tile centres sit on the 5.6 mm grid centred at y 0 and z -1.5', () => {
  const tiles = ventTiles(-1);
  const topLeft = tiles.find((t) => t.row === 0 && t.col === 0);
  close(topLeft.y, 16.8);
  close(topLeft.z, -46.3);
  const ys = tiles.map((t) => t.y);
  const zs = tiles.map((t) => t.z);
  close(Math.max(...ys) + Math.min(...ys), 0);
  close(Math.max(...zs) + Math.min(...zs), -3);
  // On the right side the word starts at the front: column 0 lies at the largest z.
  const right = ventTiles(+1).find((t) => t.row === 0 && t.col === 0);
  close(right.z, -46.3 + 5.6 * 16);
});
