// Counts what the page's canvas textures upload while it runs.

// Texture uploads (version bumps) of the badge and the VU readout, and changes of
// the readout's text, over at least `ms` and at least `minFrames` animation
// frames (software rendering on a busy machine may draw only a few per second).
export function countUploads(page, ms, minFrames = 10) {
  return page.evaluate(
    ([span, least]) =>
      new Promise((done) => {
        const V = window.VANTRO500_PAGE;
        const first = { badge: V.badgeState().texture.version, vu: V.vuState().texture.version };
        let lcd = V.vuState().lcd;
        let lcdChanges = 0;
        let frames = 0;
        const t0 = performance.now();
        function tick(now) {
          frames++;
          const text = V.vuState().lcd;
          if (text !== lcd) lcdChanges++;
          lcd = text;
          if (now - t0 < span || frames < least) {
            requestAnimationFrame(tick);
            return;
          }
          done({
            frames,
            badge: V.badgeState().texture.version - first.badge,
            vu: V.vuState().texture.version - first.vu,
            lcdChanges,
          });
        }
        requestAnimationFrame(tick);
      }),
    [ms, minFrames],
  );
}
