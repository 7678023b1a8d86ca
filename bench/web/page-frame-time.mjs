// Frame-time benchmark of the control page in headless Chromium (software WebGL).
//   node bench/web/page-frame-time.mjs [dist-dir] [seconds]
// Loads the built page at 640 × 880, waits for the splash to end, then records
// every animation frame for the given time (5 s by default) and prints frames per
// second, mean and 95th-percentile frame time, and the faceplate redraw cost.
import { resolve, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { existsSync } from 'node:fs';
import { serveFolder } from '../../tests/web/browser/staticServer.mjs';
import { launchBrowser } from '../../tests/web/browser/browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const dist = resolve(process.argv[2] || join(here, '../../web/dist'));
const seconds = Number(process.argv[3] || 5);
if (!existsSync(join(dist, 'index.html'))) {
  console.error(`no built page in ${dist}: run "node web/build.mjs ${dist}" first`);
  process.exit(1);
}

const server = await serveFolder(dist);
const browser = await launchBrowser();
try {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 640, height: 880 });
  await page.goto(server.url);
  await page.waitForFunction(() => document.getElementById('loading').hidden, null, { timeout: 60000 });

  const frames = await page.evaluate(
    (ms) =>
      new Promise((done) => {
        const stamps = [];
        const t0 = performance.now();
        function tick(now) {
          stamps.push(now);
          if (now - t0 < ms) requestAnimationFrame(tick);
          else done(stamps);
        }
        requestAnimationFrame(tick);
      }),
    seconds * 1000,
  );

  // Redraw cost: the canvas drawing alone, then the frame time while every frame
  // redraws and uploads the faceplate against frames before and after that do not.
  const redraw = await page.evaluate(
    () =>
      new Promise((done) => {
        const { drawFaceplate, markFace } = window.VANTRO500_PAGE;
        const N = 20;
        const t = performance.now();
        for (let i = 0; i < N; i++) drawFaceplate();
        const drawMs = (performance.now() - t) / N;
        const BLOCK = 12;
        const stamps = [];
        function tick(now) {
          stamps.push(now);
          const k = stamps.length;
          if (k > 3 * BLOCK) {
            const mean = (a, b) => (stamps[b] - stamps[a]) / (b - a);
            const plain = (mean(0, BLOCK) + mean(2 * BLOCK, 3 * BLOCK)) / 2;
            done({ drawMs, markedMs: mean(BLOCK, 2 * BLOCK), plainMs: plain });
            return;
          }
          if (k >= BLOCK && k < 2 * BLOCK) markFace();
          requestAnimationFrame(tick);
        }
        requestAnimationFrame(tick);
      }),
  );

  const intervals = [];
  for (let i = 1; i < frames.length; i++) intervals.push(frames[i] - frames[i - 1]);
  intervals.sort((a, b) => a - b);
  const span = (frames[frames.length - 1] - frames[0]) / 1000;
  const mean = intervals.reduce((a, b) => a + b, 0) / intervals.length;
  const p95 = intervals[Math.min(intervals.length - 1, Math.floor(intervals.length * 0.95))];
  console.log(`page frame time over ${span.toFixed(2)} s at 640x880 (software WebGL)`);
  console.log(`  frames per second : ${(intervals.length / span).toFixed(1)}`);
  console.log(`  mean frame time   : ${mean.toFixed(2)} ms`);
  console.log(`  p95 frame time    : ${p95.toFixed(2)} ms`);
  console.log(`  faceplate draw    : ${redraw.drawMs.toFixed(2)} ms (canvas only)`);
  console.log(
    `  redraw frames     : ${redraw.markedMs.toFixed(2)} ms with a redraw and upload, ` +
      `${redraw.plainMs.toFixed(2)} ms without (${(redraw.markedMs - redraw.plainMs).toFixed(2)} ms extra)`,
  );
} finally {
  await browser.close();
  await server.close();
}
