// The intro tour and the hero shot in headless Chromium, demo mode. The tour is
// driven by the page's own frame loop; the tests await its state, never a time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFrames } from './pageHarness.mjs';
import { usePages, SMALL } from './pageSession.mjs';

const onPage = usePages();

const HERO = [-14.65, 15.30, 353.61];
const TOUR_TIMEOUT = { timeout: 240000, polling: 'raf' };

const view = (page) =>
  page.evaluate(() => {
    const V = window.VANTRO500_PAGE;
    const shown = (id) => getComputedStyle(document.getElementById(id)).display !== 'none';
    return {
      ...V.introState(),
      kicker: document.getElementById('introKicker').textContent,
      body: document.getElementById('introBody').textContent,
      captionShown: shown('introHud'),
      bottomShown: shown('hudBottom'),
      orbit: { enabled: V.orbit.enabled, rotate: V.orbit.enableRotate, pan: V.orbit.enablePan },
      camera: V.camera.position.toArray(),
      target: V.orbit.target.toArray(),
      distance: V.camera.position.distanceTo(V.orbit.target),
    };
  });

function near(actual, expected, eps, msg) {
  actual.forEach((v, i) => assert.ok(Math.abs(v - expected[i]) <= eps, `${msg}: ${actual} vs ${expected}`));
}

test('the tour shows its three captions in turn, then moves to the hero shot and hands over', () =>
  onPage(SMALL, async (page) => {
    const captions = [];
    let v = await view(page);
    assert.equal(v.active, true);
    assert.equal(v.captionShown, true);
    assert.equal(v.bottomShown, false);
    assert.equal(v.orbit.enabled, false);
    captions.push([v.kicker, v.body]);

    for (const title of ['EQ SECTION', 'SAVE YOUR SETTINGS']) {
      await page.waitForFunction((t) => document.getElementById('introKicker').textContent === t, title, TOUR_TIMEOUT);
      v = await view(page);
      assert.equal(v.active, true);
      assert.equal(v.orbit.enabled, false);
      assert.equal(v.bottomShown, false);
      captions.push([v.kicker, v.body]);
    }
    assert.deepEqual(captions, [
      ['INPUT STAGE', 'IN bypasses the preamp. DRIVE and OUTPUT stage the gain, MIX blends dry/wet, and the VU meter above reads input or output level in dBFS.'],
      ['EQ SECTION', 'A three-band parametric EQ, LOW, MID and HIGH stacked top to bottom, each with its own frequency, Q and gain, plus a high-pass filter and saturation.'],
      ['SAVE YOUR SETTINGS', 'The centre screen shows the loaded preset. Step through presets with the arrows above it, or press SAVE and type a name to keep your own.'],
    ]);

    // Left alone, the tour ends by itself: caption away, bottom bar in.
    await page.waitForFunction(() => !window.VANTRO500_PAGE.introState().active, null, TOUR_TIMEOUT);
    v = await view(page);
    assert.equal(v.captionShown, false);
    assert.equal(v.bottomShown, true);
    await page.waitForFunction(() => window.VANTRO500_PAGE.introState().heroShotActive, null, TOUR_TIMEOUT);
    v = await view(page);
    assert.equal(v.heroTween, false);
    assert.deepEqual(v.orbit, { enabled: true, rotate: false, pan: false });
    near(v.camera, HERO, 0.01, 'hero camera');
    near(v.target, [0, -1.5, 18], 1e-9, 'hero target');

    // A drag over empty space does not turn the module.
    await page.mouse.move(8, 200);
    await page.mouse.down();
    await page.mouse.move(150, 260, { steps: 6 });
    await page.mouse.up();
    await waitFrames(page, 10);
    near((await view(page)).camera, HERO, 0.01, 'after a drag');

    // The wheel dollies within 225 to 620 mm.
    const settle = async () => {
      let last = -1;
      for (;;) {
        await waitFrames(page, 5);
        const d = (await view(page)).distance;
        if (Math.abs(d - last) < 1e-3) return d;
        last = d;
      }
    };
    await page.mouse.move(8, 200);
    for (let i = 0; i < 12; i++) await page.mouse.wheel(0, 400);
    assert.ok(Math.abs((await settle()) - 620) < 1e-6);
    for (let i = 0; i < 24; i++) await page.mouse.wheel(0, -400);
    assert.ok(Math.abs((await settle()) - 225) < 1e-6);

  }));

test('SKIP INTRO ends the tour at once; skipping again does nothing', () =>
  onPage(SMALL, async (page) => {
    await page.click('#introSkip');
    let v = await view(page);
    assert.equal(v.active, false);
    assert.equal(v.heroTween, true);
    assert.equal(v.captionShown, false);
    assert.equal(v.bottomShown, true);
    assert.equal(v.orbit.enabled, false);

    // The button is gone; a click dispatched on it all the same changes nothing.
    const again = await page.evaluate(() => {
      const V = window.VANTRO500_PAGE;
      const before = V.introState();
      document.getElementById('introSkip').click();
      V.endIntro();
      return [before, V.introState()];
    });
    assert.deepEqual(again[1], again[0]);

    await page.waitForFunction(() => window.VANTRO500_PAGE.introState().heroShotActive, null, TOUR_TIMEOUT);
    v = await view(page);
    near(v.camera, HERO, 0.01, 'hero camera');
    await page.evaluate(() => document.getElementById('introSkip').click());
    await waitFrames(page, 5);
    const later = await view(page);
    assert.equal(later.heroTween, false);
    assert.equal(later.bottomShown, true);
    near(later.camera, HERO, 0.01, 'after a late skip');
  }));

test('resizing: the tour keeps its path, the move lands at once, the hero shot is framed anew', () =>
  onPage(SMALL, async (page) => {
    // During the tour a resize only refits the projection.
    const during = await page.evaluate(() => {
      const V = window.VANTRO500_PAGE;
      const before = V.camera.position.toArray();
      window.dispatchEvent(new Event('resize'));
      return { before, after: V.camera.position.toArray(), active: V.introState().active };
    });
    assert.equal(during.active, true);
    assert.deepEqual(during.after, during.before);

    // During the move: it is dropped and the hero shot taken, here in a window
    // four times as tall as wide, where the fit asks for 654 mm and the orbit
    // limit holds the camera at 620 mm.
    await page.click('#introSkip');
    await page.setViewportSize({ width: 200, height: 800 });
    await page.waitForFunction(() => window.VANTRO500_PAGE.renderer.domElement.width === 200 * Math.min(2, devicePixelRatio));
    let v = await view(page);
    assert.equal(v.heroTween, false);
    assert.equal(v.heroShotActive, true);
    assert.deepEqual(v.orbit, { enabled: true, rotate: false, pan: false });
    assert.ok(Math.abs(v.distance - 620) < 1e-6, `camera at ${v.distance} mm`);

    // Back in a wider window, after a dolly: the hero shot again, dolly undone.
    await page.setViewportSize({ width: 400, height: 550 });
    await page.waitForFunction(() => window.VANTRO500_PAGE.renderer.domElement.width === 400 * Math.min(2, devicePixelRatio));
    near((await view(page)).camera, HERO, 0.01, 'hero after resize');
    await page.mouse.move(8, 200);
    await page.mouse.wheel(0, -600);
    await waitFrames(page, 10);
    assert.ok((await view(page)).distance < 330);
    await page.setViewportSize({ width: 400, height: 400 });
    await page.waitForFunction(() => window.VANTRO500_PAGE.renderer.domElement.height === 400 * Math.min(2, devicePixelRatio));
    v = await view(page);
    near(v.camera, HERO, 0.01, 'hero after a dolly and a resize');
  }));
