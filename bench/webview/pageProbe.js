// Frame probe for the page-cost benchmark. The benchmark puts this script first in the
// page's head, so it runs before any of the page's own scripts and works on any build of
// the page: it learns everything from outside, through the browser's own entry points.
//
// - Every animation-frame callback is timed; callbacks that share a timestamp belong to
//   one frame. A frame is "drawn" when one of its callbacks issued WebGL draws or clears
//   (the prototypes' draw calls are counted), so the splash turn's frames and the frames
//   a page skips are not drawn frames.
// - The splash is gone when #loading is hidden (attribute, display none, or removed).
// - Times are milliseconds on the page's clock: 0 is the start of the navigation.
(() => {
  'use strict';
  if (window.__pageProbe) return;

  const now = () => performance.now();
  let draws = 0;

  const countedCalls = [
    'drawArrays',
    'drawElements',
    'drawArraysInstanced',
    'drawElementsInstanced',
    'drawRangeElements',
    'clear',
  ];
  for (const Context of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
    if (!Context) continue;
    for (const name of countedCalls) {
      const call = Context.prototype[name];
      if (typeof call !== 'function') continue;
      Context.prototype[name] = function countedDraw() {
        draws++;
        return call.apply(this, arguments);
      };
    }
  }

  // The page's audio contexts (its click sounds), for their state at rest: a running
  // context keeps the browser's audio threads busy.
  // Also the sounds started and those heard to their end, and the states the contexts
  // went through.
  const audioContexts = [];
  const sounds = { started: 0, ended: 0, states: [] };
  for (const name of ['AudioContext', 'webkitAudioContext']) {
    const Native = window[name];
    if (typeof Native !== 'function') continue;
    window[name] = class extends Native {
      constructor(...args) {
        super(...args);
        audioContexts.push(this);
        sounds.states.push(this.state);
        this.addEventListener('statechange', () => sounds.states.push(this.state));
      }
    };
  }
  if (window.AudioBufferSourceNode) {
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function countedStart() {
      sounds.started++;
      this.addEventListener('ended', () => sounds.ended++);
      return start.apply(this, arguments);
    };
  }

  const probe = {
    frames: 0, // animation frames (distinct callback timestamps)
    drawnFrames: 0,
    callbacks: 0,
    firstFrameAt: 0, // the page's first animation frame
    longestSplashWait: 0, // longest wait for a requested animation frame while the splash is up
    splashGoneAt: 0,
    afterSplash: [], // the first drawn frames after the splash
    window: null, // a measuring window, see begin() and end()
  };

  const AFTER_SPLASH_KEPT = 5;
  let current = null; // the frame whose callbacks are running
  let lastFrameStamp = -1;
  let requestedAt = null; // the first request for the coming frame

  function splashElementGone(strict) {
    const el = document.getElementById('loading');
    if (!el) return document.readyState !== 'loading';
    if (el.hidden || !el.isConnected || el.style.display === 'none') return true;
    return strict && getComputedStyle(el).display === 'none';
  }

  function noteSplash(strict) {
    if (!probe.splashGoneAt && splashElementGone(strict)) probe.splashGoneAt = now();
  }

  new MutationObserver(() => {
    noteSplash(true);
  }).observe(document.documentElement, {
    attributes: true,
    attributeFilter: ['hidden', 'style', 'class'],
    childList: true,
    subtree: true,
  });

  function countInWindow(frame) {
    const w = probe.window;
    if (!w || frame.windowed || frame.stamp < w.from) return;
    frame.windowed = true;
    w.frames++;
    if (frame.draws > 0) {
      w.drawn.push(frame.stamp);
      w.callbackMs.push(frame.busy);
    }
  }

  // A frame is complete when the next one begins (or when a window closes).
  function closeFrame(frame) {
    probe.frames++;
    if (frame.draws > 0) probe.drawnFrames++;
    countInWindow(frame);
  }

  function beginFrame(stamp) {
    if (current) closeFrame(current);
    const start = now();
    if (!probe.firstFrameAt) probe.firstFrameAt = start;
    // A frame asked for during the previous one waited from that one; a frame asked for
    // later (after an idle stretch) waited from its request.
    if (!probe.splashGoneAt && requestedAt !== null) {
      const from = current && requestedAt <= current.end ? lastFrameStamp : requestedAt;
      probe.longestSplashWait = Math.max(probe.longestSplashWait, stamp - from);
    }
    requestedAt = null;
    for (const f of probe.afterSplash) if (!f.nextStamp) f.nextStamp = stamp;
    lastFrameStamp = stamp;
    current = { stamp, start, end: start, busy: 0, draws: 0 };
  }

  function afterCallback(stamp, began, drawsBefore) {
    const end = now();
    probe.callbacks++;
    const f = current;
    f.end = end;
    f.busy += end - began;
    f.draws += draws - drawsBefore;
    noteSplash(false);
    if (probe.splashGoneAt && draws > drawsBefore && probe.afterSplash.length < AFTER_SPLASH_KEPT && !f.kept) {
      f.kept = true;
      probe.afterSplash.push(f);
    }
  }

  const nativeRequest = window.requestAnimationFrame;
  window.requestAnimationFrame = function probedRequest(callback) {
    if (requestedAt === null) requestedAt = now();
    return nativeRequest.call(window, (stamp) => {
      if (stamp !== lastFrameStamp || !current) beginFrame(stamp);
      const began = now();
      const drawsBefore = draws;
      try {
        return callback(stamp);
      } finally {
        afterCallback(stamp, began, drawsBefore);
      }
    });
  };

  const sorted = (list) => list.slice().sort((a, b) => a - b);
  const percentile = (s, q) => (s.length ? s[Math.min(s.length - 1, Math.floor(s.length * q))] : 0);
  const mean = (list) => (list.length ? list.reduce((a, b) => a + b, 0) / list.length : 0);

  // The benchmark's calls, through script evaluation; each returns JSON text.
  window.__pageProbe = Object.freeze({
    // Start-up: the splash, and the first drawn frames after it. Each kept frame has its
    // callback time (busy), its end, and the interval to the next animation frame, which
    // also holds the work the browser does for it after the callback (compositing).
    startup() {
      return JSON.stringify({
        firstFrameAt: probe.firstFrameAt,
        longestSplashWait: probe.longestSplashWait,
        splashGoneAt: probe.splashGoneAt,
        afterSplash: probe.afterSplash.map((f) => ({
          end: f.end,
          busy: f.busy,
          interval: f.nextStamp ? f.nextStamp - f.stamp : 0,
        })),
      });
    },
    counts() {
      return JSON.stringify({
        frames: probe.frames,
        drawnFrames: probe.drawnFrames,
        callbacks: probe.callbacks,
        at: now(),
        audio: audioContexts.map((c) => c.state).join(' ') || 'none',
        soundsStarted: sounds.started,
        soundsEnded: sounds.ended,
        audioStates: sounds.states.join(' '),
      });
    },
    // A measuring window: frames whose timestamp lies between begin() and end().
    begin() {
      probe.window = { from: now(), frames: 0, drawn: [], callbackMs: [] };
      return JSON.stringify({ from: probe.window.from });
    },
    end() {
      const w = probe.window;
      if (!w) return JSON.stringify(null);
      if (current) countInWindow(current);
      probe.window = null;
      const to = now();
      const gaps = [];
      for (let i = 1; i < w.drawn.length; i++) gaps.push(w.drawn[i] - w.drawn[i - 1]);
      const s = sorted(gaps);
      const span = w.drawn.length > 1 ? w.drawn[w.drawn.length - 1] - w.drawn[0] : 0;
      return JSON.stringify({
        seconds: (to - w.from) / 1000,
        frames: w.frames,
        drawnFrames: w.drawn.length,
        drawnPerSecond: span > 0 ? (gaps.length * 1000) / span : 0,
        meanInterval: mean(gaps),
        p95Interval: percentile(s, 0.95),
        maxInterval: s.length ? s[s.length - 1] : 0,
        meanCallback: mean(w.callbackMs),
      });
    },
  });
})();
