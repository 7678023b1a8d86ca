// The frame loop at rest, in headless Chromium: a page whose plug-in is silent
// stops asking for animation frames, and every kind of change brings it back
// within a frame; animations that are running keep it running to their end.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { skipIntro, waitFrames, screenPoint } from './pageHarness.mjs';
import { usePages, SMALL, dragKnob, clickSwitch } from './pageSession.mjs';

const onPage = usePages();

// The plug-in's host is silent: a "meter" of zero on every 33 ms tick.
function silentMeter() {
  window.__silent = setInterval(() => window.__push('meter', { in: 0, out: 0 }), 33);
}

// Counts every animation frame the page asks for, from its first script on.
function frameRequests() {
  const ask = window.requestAnimationFrame.bind(window);
  window.__framesAsked = 0;
  window.requestAnimationFrame = (callback) => {
    window.__framesAsked++;
    return ask(callback);
  };
}

const SILENT = { ...SMALL, juce: { init: {} }, init: [frameRequests, silentMeter] };

// Resolves once the frame loop waits. Polled on a timer: an animation frame
// asked for by the test would keep the browser's frames coming.
function waitForRest(page) {
  return page.waitForFunction(() => window.VANTRO500_PAGE.frameLoopWaiting, null, { polling: 50 });
}

const counts = (page) =>
  page.evaluate(() => ({
    drawn: window.VANTRO500_PAGE.framesDrawn,
    frames: window.VANTRO500_PAGE.frameLoopFrames,
  }));

// From rest, `act` makes the page run its frame loop (and draw, unless
// `draws` is false) within the next two animation frames: the frame that sees
// the change (a resize is seen only after the frame's callbacks) runs it.
async function wakesAtOnce(page, what, act, { draws = true } = {}) {
  await waitForRest(page);
  const before = await counts(page);
  await act();
  await waitFrames(page, 2);
  const after = await counts(page);
  assert.ok(after.frames > before.frames, `${what}: no frame run`);
  if (draws) assert.ok(after.drawn > before.drawn, `${what}: no frame drawn`);
}

test('silent plug-in at rest: no animation frame asked for in 2 s, the meter pushes notwithstanding', () =>
  onPage(SILENT, async (page) => {
    // The tour runs on every frame; its end, the move to the hero shot, too.
    const tour = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const samples = [];
          const id = setInterval(() => {
            samples.push(window.VANTRO500_PAGE.frameLoopWaiting);
            if (samples.length === 20) {
              clearInterval(id);
              resolve(samples);
            }
          }, 50);
        }),
    );
    assert.ok(await page.evaluate(() => window.VANTRO500_PAGE.introActive), 'the tour ended while sampled');
    assert.deepEqual(tour, Array(20).fill(false), 'the loop waited during the tour');

    await skipIntro(page);
    await waitForRest(page);
    const state = await page.evaluate(() => ({
      intro: window.VANTRO500_PAGE.introState(),
      vu: window.VANTRO500_PAGE.vuState(),
      badge: window.VANTRO500_PAGE.badgeState(),
    }));
    assert.equal(state.intro.heroShotActive, true, 'rested before the hero shot landed');
    assert.ok(Math.abs(state.vu.velocity) <= 1e-7, `rested with the needle swinging at ${state.vu.velocity}`);
    assert.ok(Math.abs(state.badge.display - state.badge.target) <= 0.0008, 'rested with the menu scrolling');

    const still = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const V = window.VANTRO500_PAGE;
          const first = { asked: window.__framesAsked, drawn: V.framesDrawn, frames: V.frameLoopFrames };
          setTimeout(
            () =>
              resolve({
                asked: window.__framesAsked - first.asked,
                drawn: V.framesDrawn - first.drawn,
                frames: V.frameLoopFrames - first.frames,
                waiting: V.frameLoopWaiting,
                meter: V.liveMeter,
              }),
            2000,
          );
        }),
    );
    assert.deepEqual(still, { asked: 0, drawn: 0, frames: 0, waiting: true, meter: { in: 0, out: 0 } });
  }));

test('every change wakes the resting page within a frame', () =>
  onPage(SILENT, async (page) => {
    await skipIntro(page);

    await wakesAtOnce(page, 'host "params"', () =>
      page.evaluate(() => window.__push('params', [{ id: 'mix', value: 55 }])),
    );
    await wakesAtOnce(page, 'a meter that starts moving', () =>
      page.evaluate(() => {
        clearInterval(window.__silent);
        window.__push('meter', { in: 0.8, out: 0.7 });
      }),
    );
    // The needle swings to the new level and rests there; so does the page.
    await waitForRest(page);
    const needle = await page.evaluate(() => window.VANTRO500_PAGE.vuState());
    assert.ok(Math.abs(needle.velocity) <= 1e-7);
    assert.equal(needle.lcd, 'IN   -8.0');

    await wakesAtOnce(page, 'knob drag', () => dragKnob(page, 'drive', -20));
    const lampBefore = await page.evaluate(() => window.VANTRO500_PAGE.controlStates().pre_in);
    await wakesAtOnce(page, 'switch click (lamp and its glow)', () => clickSwitch(page, 'pre_in'));
    assert.equal(await page.evaluate(() => window.VANTRO500_PAGE.controlStates().pre_in), !lampBefore);
    await wakesAtOnce(page, 'wheel dolly', async () => {
      await page.mouse.move(12, SMALL.viewport.height / 2);
      await page.mouse.wheel(0, 200);
    });

    // Keys: a typed value, committed with Enter.
    const at = await screenPoint(page, 'mix', 'value');
    await page.mouse.click(at.x, at.y);
    await page.waitForFunction(() => window.VANTRO500_PAGE.valueEditControl === 'mix');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('20');
    await wakesAtOnce(page, 'Enter in the value field', () => page.keyboard.press('Enter'));
    assert.equal(await page.evaluate(() => window.VANTRO500_PAGE.valueText('mix')), '20 %');

    await wakesAtOnce(page, 'next preset', () => page.click('#presetNext'));
    await page.click('#presetBrowse');
    await wakesAtOnce(page, 'a preset picked in the browser', () => page.click('#browserList .browser-item >> nth=4'));
    await page.click('#browserClose');

    // MIDI learn: the prompt on a right-click, the outcome from "status"; texts
    // outside the canvas, so the frame they wake need draw nothing.
    const knob = await screenPoint(page, 'drive');
    await wakesAtOnce(page, 'right-click for MIDI learn', () => page.mouse.click(knob.x, knob.y, { button: 'right' }), {
      draws: false,
    });
    await wakesAtOnce(
      page,
      'learn "status"',
      () =>
        page.evaluate(() => {
          window.__push('status', { midiLearn: 'drive', midiMap: [] });
          window.__push('status', { midiLearn: '', midiMap: [{ cc: 7, id: 'drive' }] });
        }),
      { draws: false },
    );
    assert.match(await page.evaluate(() => window.VANTRO500_PAGE.readoutText), /MIDI CC 7/);

    await wakesAtOnce(page, 'page shown again', () => page.evaluate(() => document.dispatchEvent(new Event('visibilitychange'))), {
      draws: false,
    });
    await wakesAtOnce(page, 'resize', () => page.setViewportSize({ width: 300, height: 420 }));
    await waitForRest(page);
  }));
