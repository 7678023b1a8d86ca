// One page per test, with the checks every page test ends with: nothing in the
// page's error box and no uncaught error. Also counts what the page's canvas
// textures upload while it runs.
import { before, after } from 'node:test';
import { startHarness, openPage, assertNoErrors, screenPoint, waitFrames } from './pageHarness.mjs';

// Software rendering costs by the pixel: tests that do not look at the picture
// use a small window.
export const SMALL = { viewport: { width: 320, height: 440 } };

export async function withPage(harness, options, body) {
  const opened = await openPage(harness, options);
  try {
    await waitFrames(opened.page, 2);
    await body(opened.page, opened);
    await assertNoErrors(opened.page, opened.pageErrors);
  } finally {
    await opened.page.close();
  }
}

// Drags a knob vertically by dy pixels with the real pointer (up is negative).
export async function dragKnob(page, id, dy) {
  const at = await screenPoint(page, id);
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  await page.mouse.move(at.x, at.y + dy, { steps: 8 });
  await page.mouse.up();
}

// Clicks a switch with the real pointer.
export async function clickSwitch(page, id) {
  const at = await screenPoint(page, id);
  await page.mouse.click(at.x, at.y);
}

// One server and browser for a test file; returns withPage bound to them.
export function usePages() {
  let harness;
  before(async () => {
    harness = await startHarness();
  });
  after(async () => {
    await harness?.close();
  });
  return (options, body) => withPage(harness, options, body);
}

// Texture uploads (version bumps) of the badge and the VU readout, and changes of
// the readout's text, over at least `ms` and at least `minFrames` animation
// frames (software rendering on a busy machine may draw only a few per second).
export function countUploads(page, ms, minFrames = 10) {
  return page.evaluate(
    ([span, least]) =>
      new Promise((done) => {
        const V = window.VANTRO500_PAGE;
        const first = { badge: V.badgeState().texture.version, vu: V.vuState().texture.version };
        let lcd = V.vuState().lcd;
        let lcdChanges = 0;
        let frames = 0;
        const t0 = performance.now();
        function tick(now) {
          frames++;
          const text = V.vuState().lcd;
          if (text !== lcd) lcdChanges++;
          lcd = text;
          if (now - t0 < span || frames < least) {
            requestAnimationFrame(tick);
            return;
          }
          done({
            frames,
            badge: V.badgeState().texture.version - first.badge,
            vu: V.vuState().texture.version - first.vu,
            lcdChanges,
          });
        }
        requestAnimationFrame(tick);
      }),
    [ms, minFrames],
  );
}
