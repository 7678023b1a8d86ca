// Frame-time and cost benchmark of the control page in headless Chromium
// (software WebGL, SwiftShader).
//   node bench/web/page-frame-time.mjs [--seconds N] [dist-dir...]
// Several built pages (e.g. this branch's and another's) are measured one after
// the other in the same run and printed side by side. Per page, at 640 × 880:
//   start-up  (demo mode): when the module's build ended, its longest task, the
//             longest pause of the splash wordmark's turn, when the splash hid,
//             when the first frame after it came and how long the first four
//             frames took;
//   animating (demo mode, intro running): frames per second, mean and p95
//             frame time, and the faceplate redraw cost;
//   at rest   (a scripted plug-in sending a silent "meter" every 33 ms, after
//             the intro and a settling time): animation frames, frames drawn
//             (pages that draw every frame count every animation frame) and the
//             CPU time of all the browser's processes over N seconds.
import { resolve, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { serveFolder } from '../../tests/web/browser/staticServer.mjs';
import { launchBrowser } from '../../tests/web/browser/browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
let seconds = 5;
const dists = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--seconds') seconds = Number(args[++i]);
  else if (/^\d+(\.\d+)?$/.test(args[i])) seconds = Number(args[i]); // the older "[dist] [seconds]" form
  else dists.push(resolve(args[i]));
}
if (dists.length === 0) dists.push(resolve(join(here, '../../web/dist')));
for (const dist of dists) {
  if (!existsSync(join(dist, 'index.html'))) {
    console.error(`no built page in ${dist}: run "node web/build.mjs ${dist}" first`);
    process.exit(1);
  }
}

const VIEW = { width: 640, height: 880 };
const TICK = 100; // clock ticks per second of /proc/<pid>/stat times

// CPU seconds (user + system) of this process's descendants: the browser and
// all of its helper processes.
function browserCpuSeconds() {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(fields[1]);
      const cpu = (Number(fields[11]) + Number(fields[12])) / TICK;
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push({ pid: Number(name), cpu });
    } catch {
      // the process ended while being read
    }
  }
  let total = 0;
  const walk = (pid) => {
    for (const c of children.get(pid) || []) {
      total += c.cpu;
      walk(c.pid);
    }
  };
  walk(process.pid);
  return total;
}

// Runs in the page before its scripts: when the splash hid, the frames after it,
// the wordmark's turn steps and the long tasks.
function startupProbes() {
  const p = { hiddenAt: null, frames: [], turn: [], longest: 0, paint: null };
  window.__bench = p;
  new MutationObserver(() => {
    const loading = document.getElementById('loading');
    if (!loading || !loading.hidden || p.hiddenAt !== null) return;
    p.hiddenAt = performance.now();
    const tick = (now) => {
      p.frames.push(now);
      if (p.frames.length < 6) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['hidden'] });
  new MutationObserver(() => {
    const logo = document.getElementById('splashLogo');
    if (logo && p.turn.length < 400) p.turn.push([performance.now(), logo.style.transform]);
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['style'] });
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) p.longest = Math.max(p.longest, e.duration);
    }).observe({ type: 'longtask', buffered: true });
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) if (e.name === 'first-contentful-paint') p.paint = e.startTime;
    }).observe({ type: 'paint', buffered: true });
  } catch {
    // an engine without these entry types reports none
  }
}

// A scripted plug-in page object whose host is silent: a "meter" of zero on
// every 33 ms tick, nothing else.
function silentPlugin() {
  const listeners = new Map();
  window.__JUCE__ = {
    initialisationData: {},
    backend: {
      emitEvent() {},
      addEventListener(name, fn) {
        if (!listeners.has(name)) listeners.set(name, []);
        listeners.get(name).push(fn);
      },
      removeEventListener() {},
    },
  };
  setInterval(() => {
    for (const fn of listeners.get('meter') || []) fn({ in: 0, out: 0 });
  }, 33);
}

function rafStamps(page, ms) {
  return page.evaluate(
    (span) =>
      new Promise((done) => {
        const stamps = [];
        const drawn0 = window.VANTRO500_PAGE.framesDrawn;
        const t0 = performance.now();
        function tick(now) {
          stamps.push(now);
          if (now - t0 < span) requestAnimationFrame(tick);
          else done({ stamps, drawn: drawn0 === undefined ? null : window.VANTRO500_PAGE.framesDrawn - drawn0 });
        }
        requestAnimationFrame(tick);
      }),
    ms,
  );
}

function frameFigures(stamps) {
  const intervals = [];
  for (let i = 1; i < stamps.length; i++) intervals.push(stamps[i] - stamps[i - 1]);
  intervals.sort((a, b) => a - b);
  const span = (stamps[stamps.length - 1] - stamps[0]) / 1000;
  return {
    fps: intervals.length / span,
    mean: intervals.reduce((a, b) => a + b, 0) / intervals.length,
    p95: intervals[Math.min(intervals.length - 1, Math.floor(intervals.length * 0.95))],
  };
}

async function startupAndAnimation(browser, url) {
  const page = await browser.context.newPage();
  await page.setViewportSize(VIEW);
  await page.addInitScript(startupProbes);
  await page.goto(url);
  await page.waitForFunction(() => (window.__bench.frames.length >= 6 ? true : null), null, {
    timeout: 120000,
    polling: 100,
  });
  const s = await page.evaluate(() => ({ ...window.__bench, bootAt: window.VANTRO500_PAGE.bootStartedAt }));
  let turnPause = 0;
  for (let i = 1; i < s.turn.length; i++) turnPause = Math.max(turnPause, s.turn[i][0] - s.turn[i - 1][0]);
  const firstTurn = s.turn.length ? s.turn[0] : [null, ''];
  const startup = {
    buildEnd: s.bootAt,
    longestTask: s.longest,
    firstPaint: s.paint,
    firstTurnStep: firstTurn[0],
    firstTurnAngle: (/rotateY\(([-\d.]+)deg/.exec(firstTurn[1]) || [])[1] ?? '?',
    turnPause,
    hiddenAt: s.hiddenAt,
    firstFrameAt: s.frames[0],
    firstFrames: s.frames.slice(1, 5).map((t, i) => t - s.frames[i]),
  };

  // Animating: the intro runs in demo mode, so every frame changes.
  const anim = await rafStamps(page, seconds * 1000);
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
  await page.close();
  return { startup, anim: { ...frameFigures(anim.stamps), drawn: anim.drawn, frames: anim.stamps.length }, redraw };
}

async function atRest(browser, url) {
  const page = await browser.context.newPage();
  await page.setViewportSize(VIEW);
  await page.addInitScript(silentPlugin);
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('loading').hidden, null, { timeout: 120000, polling: 100 });
  await page.click('#introSkip');
  await page.waitForFunction(() => window.VANTRO500_PAGE.introState().heroShotActive, null, { timeout: 120000 });
  // The needle and the camera settle; the light and meter readings are steady.
  await page.waitForTimeout(3000);
  const cpu0 = browserCpuSeconds();
  const rest = await rafStamps(page, seconds * 1000);
  const cpu = browserCpuSeconds() - cpu0;
  const span = (rest.stamps[rest.stamps.length - 1] - rest.stamps[0]) / 1000;
  await page.close();
  return {
    frames: rest.stamps.length,
    drawn: rest.drawn === null ? rest.stamps.length : rest.drawn,
    cpuPercent: (100 * cpu) / span,
    span,
  };
}

const results = [];
const browser = await launchBrowser();
try {
  for (const dist of dists) {
    const server = await serveFolder(dist);
    try {
      const first = await startupAndAnimation(browser, server.url);
      const rest = await atRest(browser, server.url);
      results.push({ dist, ...first, rest });
    } finally {
      await server.close();
    }
  }
} finally {
  await browser.close();
}

const ms = (v) => (v === null || v === undefined ? '-' : `${v.toFixed(0)} ms`);
const rows = [
  ['module build ended at', (r) => ms(r.startup.buildEnd)],
  ['longest task while loading', (r) => ms(r.startup.longestTask)],
  ['first contentful paint at', (r) => ms(r.startup.firstPaint)],
  ['first wordmark step at', (r) => `${ms(r.startup.firstTurnStep)} (${r.startup.firstTurnAngle}°)`],
  ['longest pause of the turn', (r) => ms(r.startup.turnPause)],
  ['splash hidden at', (r) => ms(r.startup.hiddenAt)],
  ['first frame after it at', (r) => ms(r.startup.firstFrameAt)],
  ['first four frames', (r) => r.startup.firstFrames.map((v) => v.toFixed(0)).join(' / ') + ' ms'],
  ['animating: frames per second', (r) => r.anim.fps.toFixed(1)],
  ['animating: mean frame', (r) => `${r.anim.mean.toFixed(1)} ms`],
  ['animating: p95 frame', (r) => `${r.anim.p95.toFixed(1)} ms`],
  ['faceplate draw (canvas only)', (r) => `${r.redraw.drawMs.toFixed(1)} ms`],
  ['frame with redraw + upload', (r) => `${r.redraw.markedMs.toFixed(1)} vs ${r.redraw.plainMs.toFixed(1)} ms`],
  [`at rest: animation frames in ${seconds} s`, (r) => String(r.rest.frames)],
  [`at rest: frames drawn in ${seconds} s`, (r) => String(r.rest.drawn)],
  ['at rest: browser CPU (one core = 100)', (r) => `${r.rest.cpuPercent.toFixed(1)} %`],
];
console.log(`control page at ${VIEW.width}x${VIEW.height}, Chromium with software WebGL; times from navigation start`);
results.forEach((r, i) => console.log(`  [${i + 1}] ${r.dist}`));
const width = Math.max(...rows.map(([label]) => label.length)) + 2;
for (const [label, cell] of rows) {
  console.log(`  ${label.padEnd(width)}${results.map((r) => cell(r).padStart(22)).join('')}`);
}
