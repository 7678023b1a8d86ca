// Short synthesised clicks for knob steps and switch flips: a burst of shaped
// noise through a high-pass and a band-pass filter and a decaying gain. Sound is
// a nicety: any failure (no Web Audio, a context that cannot be made) is
// swallowed and the page stays silent.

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

let audioCtx = null;
let audioUnavailable = false;

function context() {
  if (audioCtx || audioUnavailable) return audioCtx;
  const Ctor = window.AudioContext || window.webkitAudioContext;
  if (typeof Ctor !== 'function') {
    audioUnavailable = true;
    return null;
  }
  try {
    audioCtx = new Ctor();
  } catch {
    audioUnavailable = true;
  }
  return audioCtx;
}

function filter(ctx, type, [frequency, q]) {
  const f = ctx.createBiquadFilter();
  f.type = type;
  f.frequency.value = frequency;
  f.Q.value = q;
  return f;
}

export function playSound(sound) {
  try {
    const ctx = context();
    if (!ctx) return;
    if (ctx.state === 'suspended') {
      const resumed = ctx.resume();
      // A refused resume must not surface as an unhandled rejection.
      if (resumed && typeof resumed.catch === 'function') resumed.catch(() => {});
    }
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
    source.start(t0);
    source.stop(t0 + sound.dur + TAIL_S);
  } catch {
    // silent
  }
}
