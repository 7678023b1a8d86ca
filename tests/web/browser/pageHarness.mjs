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

// A scripted stand-in for the plug-in's page object, installed before the page's
// scripts run. It records every emitEvent as the web view would carry it (through
// JSON) in window.__sent, and window.__push(name, payload) delivers an engine event
// to the page's listeners as the web view does. backend: false leaves the backend
// out; its reads are then counted in window.__backendReads.
function scriptedJuce({ init, backend }) {
  const sent = [];
  const listeners = new Map();
  window.__sent = sent;
  window.__listenerNames = () => [...listeners.keys()];
  window.__push = (name, payload) => {
    const text = JSON.stringify(payload);
    for (const fn of listeners.get(name) || []) fn(JSON.parse(text));
  };
  const juce = { initialisationData: init };
  if (backend) {
    juce.backend = {
      emitEvent(name, payload) {
        sent.push({ name, payload: JSON.parse(JSON.stringify(payload)) });
      },
      addEventListener(name, fn) {
        if (!listeners.has(name)) listeners.set(name, []);
        listeners.get(name).push(fn);
        return [name, listeners.get(name).length];
      },
      removeEventListener() {},
    };
  } else {
    window.__backendReads = 0;
    Object.defineProperty(juce, 'backend', {
      get() {
        window.__backendReads++;
        return undefined;
      },
    });
  }
  window.__JUCE__ = juce;
}

// Records the start gain of every click sound and whether the canvas and the
// page's other elements kept their context menus and wheel scrolling.
function inputProbes() {
  window.__sounds = [];
  const setValueAtTime = AudioParam.prototype.setValueAtTime;
  AudioParam.prototype.setValueAtTime = function (value, time) {
    window.__sounds.push(value);
    return setValueAtTime.call(this, value, time);
  };
  window.__menus = [];
  window.addEventListener('contextmenu', (e) => {
    window.__menus.push({ target: e.target.id || e.target.tagName.toLowerCase(), prevented: e.defaultPrevented });
  });
  window.__wheels = [];
  window.addEventListener('wheel', (e) => window.__wheels.push(e.defaultPrevented));
}

// A page whose Web Audio context cannot be created.
function noAudio() {
  const refuse = function () {
    throw new Error('no audio device');
  };
  window.AudioContext = refuse;
  window.webkitAudioContext = refuse;
}

// Software rendering cost grows with the pixel count, so tests that do not look at
// the picture use a smaller window.
export async function openPage(
  harness,
  { viewport = { width: 400, height: 550 }, holdFonts = false, juce = null, audio = true, init = [] } = {},
) {
  const page = await harness.browser.context.newPage();
  // The first frames compile every shader, and software rendering on a machine with two
  // busy cores may draw a frame every few seconds: a click, a read or a wait must not
  // give up after Playwright's default 30 s.
  page.setDefaultTimeout(240000);
  await page.setViewportSize(viewport);
  const pageErrors = [];
  const requests = [];
  page.on('pageerror', (e) => pageErrors.push(e.message));
  page.on('request', (r) => requests.push(r.url()));
  await page.addInitScript(probes);
  await page.addInitScript(inputProbes);
  if (!audio) await page.addInitScript(noAudio);
  if (juce) await page.addInitScript(scriptedJuce, { init: juce.init ?? {}, backend: juce.backend !== false });
  // Further scripts of a test's own, run in this order after the ones above.
  for (const script of init) await page.addInitScript(script);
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

// The page's error box is still empty a few frames on, and nothing escaped it.
export async function assertNoErrors(page, pageErrors) {
  await waitFrames(page, 2);
  const lines = await errorLines(page);
  if (lines.length || pageErrors.length) throw new Error(`page errors:\n${[...lines, ...pageErrors].join('\n')}`);
}

export async function errorLines(page) {
  const text = await page.evaluate(() => document.getElementById('vantro500-errbox')?.textContent ?? '');
  return text.split('\n').filter(Boolean);
}

// The events the page has sent to the scripted page object, from index `from` on.
export function sentEvents(page, from = 0) {
  return page.evaluate((i) => window.__sent.slice(i), from);
}

// Waits until the camera has come to rest, so that screen positions read now stay
// valid: after a rotation the orbit controls' damping moves it on for a while,
// by ever smaller amounts. Below 0.02 mm per frame the whole remaining drift is
// about a quarter of a millimetre (the damping keeps 92 % per frame), under a
// pixel at the sizes the tests use.
export function settleCamera(page) {
  return page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const { camera } = window.VANTRO500_PAGE;
        let last = camera.position.clone();
        let frames = 0;
        const step = () => {
          if (camera.position.distanceTo(last) < 0.02) return resolve();
          if (++frames > 600) return reject(new Error('the camera does not come to rest'));
          last = camera.position.clone();
          requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
  );
}

// A control's front, or a knob's printed value, in window pixels (camera at rest).
export async function screenPoint(page, id, where = 'front') {
  await settleCamera(page);
  return page.evaluate(([i, w]) => window.VANTRO500_PAGE.screenPoint(i, w), [id, where]);
}

// Ends the intro tour through its SKIP button when one is running, as a user would.
export async function skipIntro(page) {
  if (!(await page.evaluate(() => window.VANTRO500_PAGE.introActive))) return;
  await page.click('#introSkip');
  await page.waitForFunction(() => !window.VANTRO500_PAGE.introActive);
}

export function states(page) {
  return page.evaluate(() => window.VANTRO500_PAGE.controlStates());
}

export function readoutText(page) {
  return page.evaluate(() => window.VANTRO500_PAGE.readoutText);
}
