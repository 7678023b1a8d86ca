import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createFrameLoop, wantsNextFrame } from '../../../web/src/frameLoop.js';

// A browser's animation frames by hand: asked-for callbacks wait until run().
function frames() {
  const asked = [];
  let now = 0;
  return {
    asked,
    request: (cb) => asked.push(cb),
    // Runs the frame asked for; none asked is a fault of the test.
    run() {
      assert.equal(asked.length, 1, `${asked.length} frames asked for`);
      now += 16;
      asked.shift()(now);
    },
  };
}

// A loop whose frames report what `plan` says, recording each frame's `resumed`.
function loopWith(plan) {
  const f = frames();
  const seen = [];
  const loop = createFrameLoop(f.request, (time, resumed) => {
    seen.push(resumed);
    return plan(seen.length);
  });
  return { f, seen, loop };
}

test('the next frame is wanted when the last one drew or something is still moving', () => {
  const cases = [
    [{ drew: false, moving: false }, false],
    [{ drew: true, moving: false }, true],
    [{ drew: false, moving: true }, true],
    [{ drew: true, moving: true }, true],
    [{}, false],
  ];
  for (const [frame, want] of cases) assert.equal(wantsNextFrame(frame), want, JSON.stringify(frame));
});

test('at rest the loop asks for no frame; a wake asks for one, however many come before it runs', () => {
  const { f, seen, loop } = loopWith(() => false);
  assert.equal(f.asked.length, 0);
  assert.equal(loop.waiting, true);

  loop.wake();
  loop.wake();
  loop.wake();
  assert.equal(loop.waiting, false);
  f.run();
  assert.deepEqual(seen, [true]);
  assert.equal(f.asked.length, 0, 'a frame with nothing to do asks for no other');
  assert.equal(loop.waiting, true);
  assert.equal(loop.frames, 1);
});

test('frames follow one another while wanted; the first after a wait is marked as resumed', () => {
  // Wanted for frames 1-3, not 4; woken again: 5 wanted, 6 not.
  const { f, seen, loop } = loopWith((n) => n < 4 || n === 5);
  loop.wake();
  for (let i = 0; i < 4; i++) f.run();
  assert.equal(f.asked.length, 0);
  assert.equal(loop.waiting, true);
  loop.wake();
  f.run();
  f.run();
  assert.equal(f.asked.length, 0);
  assert.deepEqual(seen, [true, false, false, false, true, false]);
});

test('a wake from inside a frame that wants no other still gets its frame', () => {
  const f = frames();
  let loop = null;
  let n = 0;
  loop = createFrameLoop(f.request, () => {
    n++;
    if (n === 1) loop.wake();
    return false;
  });
  loop.wake();
  f.run();
  assert.equal(f.asked.length, 1);
  assert.equal(loop.waiting, false);
  f.run();
  assert.equal(n, 2);
  assert.equal(loop.waiting, true);
});
