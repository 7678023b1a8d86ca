// Opens the built page in headless Chromium and gives the tests a few probes:
// when the splash went away, how often the faceplate canvas was drawn, and the
// lines of the page's own error box.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { serveFolder } from './staticServer.mjs';
import { launchBrowser } from './browser.mjs';

export const DIST = process.env.VANTRO500_WEB_DIST;

export async function startHarness() {
  if (!DIST || !existsSync(join(DIST, 'index.html'))) {
    throw new Error(`VANTRO500_WEB_DIST must name the built page folder (got ${DIST})`);
  }
  const server = await serveFolder(DIST);
  const browser = await launchBrowser();
  return {
    server,
    browser,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

// Runs in the page before any of its scripts.
function probes() {
  const probe = { faceDraws: 0, splashHiddenAt: null };
  window.__probe = probe;
  const clearRect = CanvasRenderingContext2D.prototype.clearRect;
  CanvasRenderingContext2D.prototype.clearRect = function (x, y, w, h) {
    // The faceplate is the only 1200 × 2100 canvas, and every draw starts by clearing it whole.
    if (this.canvas.width === 1200 && this.canvas.height === 2100 && x === 0 && y === 0 && w === 1200 && h === 2100) {
      probe.faceDraws++;
    }
    return clearRect.apply(this, arguments);
  };
  new MutationObserver(() => {
    const loading = document.getElementById('loading');
    if (loading && loading.hidden && probe.splashHiddenAt === null) probe.splashHiddenAt = performance.now();
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['hidden'] });
}

// Software rendering cost grows with the pixel count, so tests that do not look at
// the picture use a smaller window.
export async function openPage(harness, { viewport = { width: 400, height: 550 }, holdFonts = false } = {}) {
  const page = await harness.browser.context.newPage();
  await page.setViewportSize(viewport);
  const pageErrors = [];
  const requests = [];
  page.on('pageerror', (e) => pageErrors.push(e.message));
  page.on('request', (r) => requests.push(r.url()));
  await page.addInitScript(probes);
  if (holdFonts) {
    // Font requests that never get an answer: the page must not wait for them.
    await page.route('**/fonts/*.ttf', () => {});
  }
  await page.goto(harness.server.url, { waitUntil: 'commit' });
  // Started: the splash is hidden.
  await page.waitForFunction(() => document.getElementById('loading')?.hidden === true, null, {
    timeout: 180000,
    polling: 50,
  });
  return { page, pageErrors, requests };
}

// Resolves after n animation frames of the page (the frame loop runs in each).
export function waitFrames(page, n) {
  return page.evaluate(
    (count) =>
      new Promise((resolve) => {
        let k = 0;
        const step = () => (++k >= count ? resolve() : requestAnimationFrame(step));
        requestAnimationFrame(step);
      }),
    n,
  );
}

export async function errorLines(page) {
  const text = await page.evaluate(() => document.getElementById('vantro500-errbox')?.textContent ?? '');
  return text.split('\n').filter(Boolean);
}
