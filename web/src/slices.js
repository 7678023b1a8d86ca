// Long work split into slices, so the browser can paint and answer input between
// them: the splash keeps turning while the scene is built. Kept free of the DOM;
// the clock and the way to yield are handed in.

export const SLICE_MS = 50;

// Runs the steps in order. Before a step, once the current slice has run for
// budgetMs or more, yields (awaits yieldNow()) and starts a new slice; a step is
// never split, so a step's own effects are never seen half done. Resolves when
// the last step has run; a step that throws rejects it and runs no later step.
export async function runInSlices(steps, { yieldNow, now, budgetMs = SLICE_MS }) {
  let sliceStart = now();
  for (const step of steps) {
    if (now() - sliceStart >= budgetMs) {
      await yieldNow();
      sliceStart = now();
    }
    await step();
  }
}
