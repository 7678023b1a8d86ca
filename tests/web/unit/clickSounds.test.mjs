// The click player's keeping of its audio context: running while clicks sound,
// suspended after the last one has ended and on a hidden page, resumed by the
// next click. A fake context: suspend and resume finish, and started sounds end
// (while it runs), when the test says.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createClickPlayer, SOUNDS } from '../../../web/src/clickSounds.js';

const IDLE = 1000;
const BACKSTOP = 10000;

class FakeContext {
  constructor() {
    this.state = 'running';
    this.currentTime = 0;
    this.sampleRate = 48000;
    this.destination = {};
    this.started = []; // [start time, state at start()]
    this.playing = []; // started sources not yet ended
    this.calls = [];
    this.pending = [];
    this.refuse = false;
  }

  change(name, to) {
    this.calls.push(name);
    return new Promise((resolve, reject) => {
      this.pending.push(() => {
        if (this.refuse) return reject(new Error(`${name} refused`));
        this.state = to;
        resolve();
      });
    });
  }

  suspend() {
    return this.change('suspend', 'suspended');
  }

  resume() {
    return this.change('resume', 'running');
  }

  // Finishes the changes under way, in order, and lets their reactions run.
  async finish() {
    while (this.pending.length) {
      this.pending.shift()();
      await new Promise((r) => setImmediate(r));
    }
  }

  // The rendering of everything started, when the context runs.
  render() {
    if (this.state !== 'running') return;
    const ending = this.playing;
    this.playing = [];
    for (const source of ending) source.onended?.();
  }

  createBuffer(channels, length) {
    const data = new Float32Array(length);
    return { length, getChannelData: () => data };
  }

  node() {
    return { connect: (next) => next };
  }

  param() {
    return { value: 0, setValueAtTime() {}, exponentialRampToValueAtTime() {} };
  }

  createBiquadFilter() {
    return { ...this.node(), frequency: this.param(), Q: this.param() };
  }

  createGain() {
    return { ...this.node(), gain: this.param() };
  }

  createBufferSource() {
    const ctx = this;
    const source = {
      ...this.node(),
      start(t) {
        ctx.started.push([t, ctx.state]);
        ctx.playing.push(source);
      },
      stop() {},
    };
    return source;
  }
}

// Timers the test fires by hand.
function manualTimers() {
  const timers = new Map();
  let next = 1;
  return {
    setTimer: (fn, ms) => {
      timers.set(next, { fn, ms });
      return next++;
    },
    clearTimer: (id) => timers.delete(id),
    delays: () => [...timers.values()].map((t) => t.ms),
    fireAll() {
      const due = [...timers.values()];
      timers.clear();
      for (const t of due) t.fn();
    },
  };
}

function rig() {
  const timers = manualTimers();
  let made = 0;
  const ctx = new FakeContext();
  const player = createClickPlayer({
    makeContext: () => {
      made++;
      return ctx;
    },
    setTimer: timers.setTimer,
    clearTimer: timers.clearTimer,
    idleMs: IDLE,
    backstopMs: BACKSTOP,
  });
  return { ctx, timers, player, made: () => made };
}

test('the context runs from a click until a moment after the last has ended; the next click resumes it', async () => {
  const { ctx, timers, player, made } = rig();
  player.play(SOUNDS.tickSoft);
  player.play(SOUNDS.tickHard);
  assert.equal(made(), 1);
  assert.deepEqual(timers.delays(), [BACKSTOP], 'running while the sounds play');
  ctx.render();
  assert.deepEqual(timers.delays(), [IDLE], 'the idle time starts when the last sound has ended');
  assert.deepEqual(ctx.calls, []);

  ctx.currentTime = 0.5;
  timers.fireAll();
  await ctx.finish();
  assert.equal(ctx.state, 'suspended');
  assert.deepEqual(ctx.calls, ['suspend']);

  // The clock stands still while suspended: the click after the pause is
  // scheduled on it and resumes the context, so it sounds in full.
  player.play(SOUNDS.clackOn);
  assert.deepEqual(ctx.started.at(-1), [0.5, 'suspended']);
  await ctx.finish();
  assert.equal(ctx.state, 'running');
  assert.deepEqual(ctx.calls, ['suspend', 'resume']);
  ctx.render();
  timers.fireAll();
  await ctx.finish();
  assert.equal(ctx.state, 'suspended');
  assert.equal(ctx.started.length, 3);
});

test('a click while the suspend is under way resumes the context once it has finished', async () => {
  const { ctx, timers, player } = rig();
  player.play(SOUNDS.tickSoft);
  ctx.render();
  timers.fireAll();
  assert.deepEqual(ctx.calls, ['suspend']);
  player.play(SOUNDS.tickSoft); // the suspend has not finished yet
  assert.deepEqual(ctx.calls, ['suspend'], 'no resume while the suspend is under way');
  await ctx.finish();
  assert.equal(ctx.state, 'running');
  assert.deepEqual(ctx.calls, ['suspend', 'resume']);
  // The click is heard, and the context stops again after it.
  ctx.render();
  assert.equal(ctx.playing.length, 0);
  timers.fireAll();
  await ctx.finish();
  assert.equal(ctx.state, 'suspended');
});

test('a hidden page stops the context as soon as its sounds have ended, not before', async () => {
  const { ctx, timers, player } = rig();
  player.play(SOUNDS.tickSoft);
  ctx.render();
  player.visibilityChanged(true);
  assert.deepEqual(timers.delays(), []);
  await ctx.finish();
  assert.equal(ctx.state, 'suspended');

  // A click just before hiding: resumed, heard, then stopped without the idle time.
  player.visibilityChanged(false);
  player.play(SOUNDS.tickSoft);
  player.visibilityChanged(true);
  await ctx.finish();
  assert.equal(ctx.state, 'running');
  ctx.render();
  await ctx.finish();
  assert.equal(ctx.state, 'suspended');
  assert.deepEqual(ctx.calls, ['suspend', 'resume', 'suspend']);
  assert.deepEqual(timers.delays(), []);
  // Shown again, it stays stopped until a click.
  player.visibilityChanged(false);
  await ctx.finish();
  assert.equal(ctx.state, 'suspended');
});

test('a context that refuses is not asked again until the next click, and nothing escapes', async () => {
  const { ctx, timers, player } = rig();
  ctx.state = 'suspended';
  ctx.refuse = true;
  player.play(SOUNDS.tickSoft);
  await ctx.finish();
  assert.deepEqual(ctx.calls, ['resume']);
  assert.equal(ctx.state, 'suspended');
  timers.fireAll(); // the backstop: it is suspended already
  await ctx.finish();
  assert.deepEqual(ctx.calls, ['resume']);
  ctx.refuse = false;
  player.play(SOUNDS.tickSoft);
  await ctx.finish();
  assert.equal(ctx.state, 'running');
  // Both clicks are heard now.
  assert.equal(ctx.playing.length, 2);
});

test('a sound whose end is never reported still lets the context stop', async () => {
  const { ctx, timers, player } = rig();
  player.play(SOUNDS.clackOff);
  assert.deepEqual(timers.delays(), [BACKSTOP]);
  timers.fireAll();
  await ctx.finish();
  assert.equal(ctx.state, 'suspended');
});

test('without a context the page stays silent and looks for one only once', () => {
  for (const makeContext of [() => null, () => { throw new Error('no audio device'); }]) {
    let made = 0;
    const timers = manualTimers();
    const player = createClickPlayer({
      makeContext: () => {
        made++;
        return makeContext();
      },
      setTimer: timers.setTimer,
      clearTimer: timers.clearTimer,
    });
    player.play(SOUNDS.tickSoft);
    player.play(SOUNDS.clackOff);
    player.visibilityChanged(true);
    assert.equal(made, 1);
    assert.equal(player.context, null);
    assert.deepEqual(timers.delays(), []);
  }
});
