// What the finished page looks like at 640 × 880 after the intro, in demo mode:
// a screenshot kept for a person to look at, and the lamps of the switches lit
// and unlit compared pixel by pixel.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { decodePng } from './png.mjs';
import { waitFrames, errorLines } from './pageHarness.mjs';
import { usePages } from './pageSession.mjs';
import { keepArtefact } from './artefacts.mjs';

const onPage = usePages();

// Brightness figures of a square of the screen around a point.
async function lampPatch(page, at, half, name) {
  const png = await page.screenshot({ type: 'png', clip: { x: at.x - half, y: at.y - half, width: 2 * half, height: 2 * half } });
  keepArtefact(name, png);
  const { rgba } = decodePng(png);
  let peak = 0;
  let bright = 0;
  let sum = 0;
  for (let i = 0; i < rgba.length; i += 4) {
    const l = 0.2126 * rgba[i] + 0.7152 * rgba[i + 1] + 0.0722 * rgba[i + 2];
    peak = Math.max(peak, l);
    if (l > 200) bright++;
    sum += l;
  }
  return { peak, bright, mean: sum / (rgba.length / 4) };
}

test('after the intro, demo mode: the whole page, and lamps that read as lit', () =>
  onPage({ viewport: { width: 640, height: 880 } }, async (page) => {
    await page.click('#introSkip');
    await page.waitForFunction(() => window.VANTRO500_PAGE.introState().heroShotActive, null, { timeout: 240000 });
    await waitFrames(page, 3);
    keepArtefact('page-demo-640x880.png', await page.screenshot({ type: 'png' }));
    assert.deepEqual(await errorLines(page), []);

    const at = await page.evaluate(() => window.VANTRO500_PAGE.screenPoint('pre_in'));
    const lit = await lampPatch(page, at, 16, 'lamp-in-lit.png');
    await page.mouse.click(at.x, at.y);
    await page.waitForFunction(() => window.VANTRO500_PAGE.controlStates().pre_in === false);
    await waitFrames(page, 3);
    const unlit = await lampPatch(page, at, 16, 'lamp-in-unlit.png');

    // Lit: a white-hot core with a halo around it; unlit: a dark lens. The unlit
    // lens keeps its bright bezel ring, which catches the demo meter's beating glow,
    // so its mean comes to about half the lit one: the core and halo counts above
    // tell the two apart, the mean only that the whole patch got brighter.
    assert.ok(lit.peak > 245, `lit peak ${lit.peak}`);
    assert.ok(lit.bright > 60, `lit: ${lit.bright} bright pixels`);
    assert.ok(unlit.bright < 5, `unlit: ${unlit.bright} bright pixels`);
    assert.ok(lit.mean > unlit.mean * 1.5, `mean ${lit.mean} lit vs ${unlit.mean} unlit`);
  }));
