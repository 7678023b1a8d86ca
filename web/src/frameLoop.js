// When the frame loop asks for its next animation frame. A page at rest would
// otherwise run a callback sixty times a second only to find nothing to draw, and
// in a host's web view those empty frames cost more than anything else the page
// does. So the loop waits once a frame has drawn nothing and nothing is in
// motion, and anything that may change the picture wakes it: the frame after a
// wake runs the same steps as ever.
//
// Kept free of the DOM: the caller hands in how to ask for a frame and what one
// frame does, so Node can check the scheduling.

// Whether the frame just run calls for another: it drew (what changed may go on
// changing), or something is still on its way (a camera move, a needle or a
// menu settling, the tour, a beat).
export function wantsNextFrame({ drew, moving }) {
  return !!drew || !!moving;
}

// requestFrame(callback): the browser's requestAnimationFrame.
// runFrame(time, resumed): one frame; returns whether another is wanted.
// `resumed` is true for the first frame after a wait, whose time step must not
// span the wait.
export function createFrameLoop(requestFrame, runFrame) {
  let pending = false;
  let waiting = true;
  let frames = 0;

  function tick(time) {
    pending = false;
    const resumed = waiting;
    waiting = false;
    frames++;
    if (runFrame(time, resumed)) wake();
    // A wake from inside the frame (a step that started something) counts too.
    waiting = !pending;
  }

  // Asks for the next frame unless one is already asked for: any number of
  // wakes before it runs give one frame.
  function wake() {
    if (pending) return;
    pending = true;
    requestFrame(tick);
  }

  return {
    wake,
    // True while no frame is asked for.
    get waiting() {
      return waiting && !pending;
    },
    get frames() {
      return frames;
    },
  };
}
