// Short synthesised clicks for knob steps and switch flips: a burst of shaped
// noise through a high-pass and a band-pass filter and a decaying gain. Sound is
// a nicety: any failure (no Web Audio, a context that cannot be made) is
// swallowed and the page stays silent.
//
// A running audio context keeps the browser's audio threads busy even when it
// plays nothing, so the context runs only while clicks sound: it is suspended
// a moment after the last one has ended (at once on a hidden page), and resumed
// by the next click.

// dur in seconds; k shapes the noise's decay; hp/bp: [frequency Hz, Q]; g: start gain.
export const SOUNDS = {
  tickSoft: { dur: 0.016, k: 2.4, hp: [500, 0.7], bp: [2400, 1.2], g: 0.2 },
  tickHard: { dur: 0.016, k: 2.4, hp: [500, 0.7], bp: [3200, 1.2], g: 0.275 },
  clackOn: { dur: 0.022, k: 1.8, hp: [350, 0.7], bp: [1500, 1.0], g: 0.35 },
  clackOff: { dur: 0.022, k: 1.8, hp: [350, 0.7], bp: [1100, 1.0], g: 0.35 },
};

// The source plays on this long after the gain has decayed.
const TAIL_S = 0.005;
const GAIN_END = 0.001;
// How long the context stays running after the last click has ended: the ticks
// of a knob being turned follow each other closer than this, so a turn does not
// stop and restart the browser's audio output at every step.
export const IDLE_SUSPEND_MS = 1000;
// Should a browser never report a sound's end, the context is suspended this
// long after the last click all the same.
export const BACKSTOP_SUSPEND_MS = 10000;

function filter(ctx, type, [frequency, q]) {
  const f = ctx.createBiquadFilter();
  f.type = type;
  f.frequency.value = frequency;
  f.Q.value = q;
  return f;
}

// Builds one sound's nodes and starts it at the context's current time. While
// the context is suspended its clock stands still, so a sound scheduled then
// starts as soon as the context runs again: the first click after a pause is
// neither lost nor shortened. onEnded is called when the sound has been played.
function schedule(ctx, sound, onEnded) {
  const n = Math.floor(ctx.sampleRate * sound.dur);
  const buffer = ctx.createBuffer(1, n, ctx.sampleRate);
  const data = buffer.getChannelData(0);
  for (let i = 0; i < n; i++) data[i] = (Math.random() * 2 - 1) * Math.pow(1 - i / n, sound.k);

  const source = ctx.createBufferSource();
  source.buffer = buffer;
  const gain = ctx.createGain();
  const t0 = ctx.currentTime;
  gain.gain.setValueAtTime(sound.g, t0);
  gain.gain.exponentialRampToValueAtTime(GAIN_END, t0 + sound.dur);
  source
    .connect(filter(ctx, 'highpass', sound.hp))
    .connect(filter(ctx, 'bandpass', sound.bp))
    .connect(gain)
    .connect(ctx.destination);
  source.onended = onEnded;
  source.start(t0);
  source.stop(t0 + sound.dur + TAIL_S);
}

// The player behind playSound, with what it needs from the browser handed in:
// makeContext() returns a new audio context or throws; setTimer/clearTimer are
// setTimeout/clearTimeout.
//
// The context is wanted running from a click until idleMs after the last sound
// has ended (at once when the page is hidden). Suspending and resuming are
// asynchronous, and a context asked to resume while a suspend is still under way
// may end up suspended, so only one of the two is under way at a time; when it
// has finished, the context is brought to the state wanted by then. A click
// during a suspend thus resumes the context right after it. The sound itself is
// scheduled at once, on the standing clock.
export function createClickPlayer({
  makeContext, setTimer, clearTimer, idleMs = IDLE_SUSPEND_MS, backstopMs = BACKSTOP_SUSPEND_MS,
}) {
  let ctx = null;
  let unavailable = false;
  let idleTimer = null;
  let wantRunning = false;
  // Sounds scheduled and not yet ended.
  let sounding = 0;
  let hidden = false;
  // A suspend or resume under way.
  let changing = false;
  // The context refused the last change (it stayed as it was): not asked again
  // until the next click or hiding, so a refusing context is not asked forever.
  let refused = false;

  function context() {
    if (ctx || unavailable) return ctx;
    try {
      ctx = makeContext();
    } catch {
      ctx = null;
    }
    if (!ctx) unavailable = true;
    return ctx;
  }

  const running = () => ctx.state === 'running';

  // A refused or failed change must not surface as an unhandled rejection.
  function change(resume) {
    changing = true;
    const finished = () => {
      changing = false;
      refused = running() !== resume;
      reconcile();
    };
    let pending = null;
    try {
      pending = resume ? ctx.resume() : ctx.suspend();
    } catch {
      pending = null;
    }
    if (pending && typeof pending.then === 'function') pending.then(finished, finished);
    else finished();
  }

  function reconcile() {
    if (!ctx || changing || refused || ctx.state === 'closed') return;
    if (running() !== wantRunning) change(wantRunning);
  }

  function stopAfter(ms) {
    if (idleTimer !== null) clearTimer(idleTimer);
    idleTimer = null;
    const stop = () => {
      idleTimer = null;
      wantRunning = false;
      refused = false;
      reconcile();
    };
    if (ms <= 0) stop();
    else idleTimer = setTimer(stop, ms);
  }

  function ended() {
    sounding = Math.max(0, sounding - 1);
    if (sounding === 0) stopAfter(hidden ? 0 : idleMs);
  }

  function play(sound) {
    try {
      const c = context();
      if (!c || c.state === 'closed') return;
      schedule(c, sound, ended);
      sounding++;
      wantRunning = true;
      refused = false;
      stopAfter(backstopMs);
      reconcile();
    } catch {
      // silent
    }
  }

  // A hidden page stops its context as soon as the sounds under way have ended.
  function visibilityChanged(isHidden) {
    hidden = isHidden;
    if (hidden && sounding === 0) stopAfter(0);
  }

  return {
    play,
    visibilityChanged,
    get context() {
      return ctx;
    },
  };
}

let player = null;

function browserPlayer() {
  if (player) return player;
  player = createClickPlayer({
    makeContext: () => {
      const Ctor = window.AudioContext || window.webkitAudioContext;
      return typeof Ctor === 'function' ? new Ctor() : null;
    },
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (id) => clearTimeout(id),
  });
  const followVisibility = () => player.visibilityChanged(document.visibilityState === 'hidden');
  document.addEventListener('visibilitychange', followVisibility);
  followVisibility();
  return player;
}

export function playSound(sound) {
  try {
    browserPlayer().play(sound);
  } catch {
    // silent
  }
}
