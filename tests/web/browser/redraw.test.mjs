// Drawing only when the picture changes, in headless Chromium: a page whose
// plug-in is silent comes to rest and draws nothing, draws again at once for
// each kind of change, and what it shows at rest is what it would draw; demo
// mode draws every frame; the splash is painted while the page is built.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { decodePng } from './png.mjs';
import { skipIntro, waitFrames } from './pageHarness.mjs';
import { usePages, SMALL, dragKnob } from './pageSession.mjs';
import { keepArtefact } from './artefacts.mjs';

const onPage = usePages();

// The plug-in's host is silent: a "meter" of zero on every 33 ms tick.
function silentMeter() {
  setInterval(() => window.__push('meter', { in: 0, out: 0 }), 33);
}

const SILENT = { ...SMALL, juce: { init: {} }, init: [silentMeter] };

const drawn = (page) => page.evaluate(() => window.VANTRO500_PAGE.framesDrawn);

// Resolves once `quiet` animation frames in a row have drawn nothing; fails if
// the page keeps drawing for `limit` frames.
function waitForRest(page, quiet = 20, limit = 2000) {
  return page.evaluate(
    ([q, max]) =>
      new Promise((resolve, reject) => {
        const V = window.VANTRO500_PAGE;
        let last = V.framesDrawn;
        let still = 0;
        let frames = 0;
        const step = () => {
          const now = V.framesDrawn;
          still = now === last ? still + 1 : 0;
          last = now;
          if (still >= q) return resolve(frames);
          if (++frames > max) return reject(new Error(`still drawing after ${max} frames`));
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
    [quiet, limit],
  );
}

// Frames drawn within the next two animation frames after `act` (the frame
// that sees a change draws it).
async function drawsAtOnce(page, what, act) {
  await waitForRest(page);
  const before = await drawn(page);
  await act();
  await waitFrames(page, 2);
  const after = await drawn(page);
  assert.ok(after > before, `${what}: no frame drawn`);
}

function sameImage(a, b) {
  const x = decodePng(a);
  const y = decodePng(b);
  if (x.width !== y.width || x.height !== y.height) return `sizes ${x.width}x${x.height} and ${y.width}x${y.height}`;
  let differ = 0;
  for (let i = 0; i < x.rgba.length; i++) if (x.rgba[i] !== y.rgba[i]) differ++;
  return differ === 0 ? null : `${differ} channel values differ`;
}

test('silent plug-in: the page comes to rest, shows what it would draw, and draws again at once on every change', () =>
  onPage(SILENT, async (page) => {
    await skipIntro(page);
    await page.waitForFunction(() => window.VANTRO500_PAGE.introState().heroShotActive, null, { timeout: 240000 });
    await waitForRest(page);

    // Nothing drawn over two seconds, counted over at least a few animation
    // frames of the test's own (the page's loop asks for none at rest).
    const still = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const V = window.VANTRO500_PAGE;
          const first = V.framesDrawn;
          const t0 = performance.now();
          let frames = 0;
          const step = (now) => {
            frames++;
            if (now - t0 < 2000 || frames < 5) requestAnimationFrame(step);
            else resolve({ frames, drawn: V.framesDrawn - first });
          };
          requestAnimationFrame(step);
        }),
    );
    assert.equal(still.drawn, 0, `${still.drawn} of ${still.frames} frames drawn at rest`);

    // What stays on screen equals what a render of the present state shows.
    const resting = await page.screenshot({ type: 'png' });
    await page.evaluate(() => window.VANTRO500_PAGE.forceRender(true));
    const forcedFrom = await drawn(page);
    await page.waitForFunction((n) => window.VANTRO500_PAGE.framesDrawn >= n + 3, forcedFrom, { polling: 'raf' });
    const forced = await page.screenshot({ type: 'png' });
    await page.evaluate(() => window.VANTRO500_PAGE.forceRender(false));
    keepArtefact('redraw-resting.png', resting);
    const difference = sameImage(resting, forced);
    assert.equal(difference, null, `the resting picture differs from a fresh render: ${difference}`);

    await drawsAtOnce(page, 'knob drag', () => dragKnob(page, 'drive', -20));
    await drawsAtOnce(page, '"params" event', () =>
      page.evaluate(() => window.__push('params', [{ id: 'mix', value: 55 }])),
    );
    await drawsAtOnce(page, 'wheel dolly', async () => {
      // Off the module, where the wheel moves the camera rather than a knob.
      await page.mouse.move(12, SMALL.viewport.height / 2);
      await page.mouse.wheel(0, 200);
    });
    await drawsAtOnce(page, 'resize', () => page.setViewportSize({ width: 300, height: 420 }));
    // And it rests again afterwards.
    await waitForRest(page);
  }));

test('demo mode draws every frame: its meter and lights beat', () =>
  onPage(SMALL, async (page) => {
    await skipIntro(page);
    await page.waitForFunction(() => window.VANTRO500_PAGE.introState().heroShotActive, null, { timeout: 240000 });
    const run = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const V = window.VANTRO500_PAGE;
          const first = V.framesDrawn;
          let frames = 0;
          const step = () => {
            if (++frames < 12) requestAnimationFrame(step);
            else resolve({ frames, drawn: V.framesDrawn - first });
          };
          requestAnimationFrame(step);
        }),
    );
    // Counted from inside animation frames: the first one's own render comes
    // after the count was taken.
    assert.ok(run.drawn >= run.frames - 1, `${run.drawn} of ${run.frames} frames drawn`);
  }));

// Records the animation frames the browser runs until the page's handle
// appears (the build's end), and when the renderer's canvas joined the stage
// (the scene's build begins with it).
function splashProbe() {
  const p = { frames: [], canvasAt: null };
  window.__splash = p;
  new MutationObserver(() => {
    if (p.canvasAt === null && document.querySelector('#stage canvas')) p.canvasAt = performance.now();
  }).observe(document, { subtree: true, childList: true });
  const tick = (now) => {
    p.frames.push(performance.now());
    if (!window.VANTRO500_PAGE) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

test('the splash is painted before the scene is built, and again between the build steps', () =>
  onPage({ ...SMALL, init: [splashProbe] }, async (page) => {
    const s = await page.evaluate(() => ({ ...window.__splash, builtAt: window.VANTRO500_PAGE.bootStartedAt }));
    assert.ok(s.canvasAt !== null && s.canvasAt < s.builtAt, JSON.stringify(s));
    assert.ok(s.frames.length > 0 && s.frames[0] < s.canvasAt, `no frame before the build: ${JSON.stringify(s)}`);
    // The build gave the browser animation frames between its steps, so the
    // splash's turn went on.
    const during = s.frames.filter((t) => t > s.canvasAt && t < s.builtAt).length;
    assert.ok(during >= 2, `${during} animation frames while the page was built`);
  }));
