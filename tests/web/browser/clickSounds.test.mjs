// The click sounds' audio context in headless Chromium with a scripted plug-in
// page object: it runs only while clicks sound. A running context keeps the
// browser's audio threads busy for as long as it runs, sounding or not.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createControls, findControl, valueOf } from '../../../web/src/controls.js';
import { startHarness, openPage, assertNoErrors, screenPoint, skipIntro, states } from './pageHarness.mjs';

const TABLE = createControls();
// A knob's value in real units from its position, to the whole decibel.
const valueAt = (id, p) => Math.round(valueOf({ ...findControl(TABLE, id), p }) * 1e6) / 1e6;
const VIEW = { width: 400, height: 550 };
const BOOT = { vantro500: [{ params: [{ id: 'drive', value: 0 }, { id: 'hf_gain', value: 0 }] }] };

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
});

// Runs before the page's scripts: keeps every audio context the page makes, the
// states each went through, and the buffer sources started and ended (a source
// ends only when its context has rendered it: it was heard).
function audioProbe() {
  const Native = window.AudioContext;
  const probe = { contexts: [], states: [], started: 0, ended: 0 };
  window.__audio = probe;
  window.AudioContext = class extends Native {
    constructor(...args) {
      super(...args);
      probe.contexts.push(this);
      this.addEventListener('statechange', () => probe.states.push(this.state));
    }
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    probe.started++;
    this.addEventListener('ended', () => probe.ended++);
    return start.apply(this, args);
  };
  // Lets the test hide and show the page as a host hiding its window does.
  window.__setHidden = (hidden) => {
    Object.defineProperty(document, 'visibilityState', { value: hidden ? 'hidden' : 'visible', configurable: true });
    Object.defineProperty(document, 'hidden', { value: hidden, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  };
}

const audio = (page) =>
  page.evaluate(() => {
    const a = window.__audio;
    return { contexts: a.contexts.length, state: a.contexts[0]?.state ?? null, states: [...a.states], started: a.started, ended: a.ended };
  });

// Every sound started has been heard and the context has stopped. The page asks
// for no time goal here: only that it comes to this.
function heardAndSuspended(page) {
  return page.waitForFunction(
    () => {
      const a = window.__audio;
      return a.contexts[0]?.state === 'suspended' && a.ended === a.started;
    },
    null,
    { timeout: 60000, polling: 50 },
  );
}

test('the context runs only while clicks sound, and the first click after a pause sounds', async () => {
  const { page, pageErrors } = await openPage(harness, { viewport: VIEW, juce: { init: BOOT }, init: [audioProbe] });
  try {
    await skipIntro(page);
    // A fresh page has made no context.
    assert.deepEqual(await audio(page), { contexts: 0, state: null, states: [], started: 0, ended: 0 });

    // Knob steps (a drag over DRIVE), switch clicks, and wheel steps (HF GAIN)
    // last, as each dollies the camera closer.
    const drive = await screenPoint(page, 'drive');
    await page.mouse.move(drive.x, drive.y);
    await page.mouse.down();
    await page.mouse.move(drive.x, drive.y - 60, { steps: 6 });
    await page.mouse.up();
    for (const id of ['eq_in', 'eq_in', 'meter_src']) {
      const at = await screenPoint(page, id);
      await page.mouse.click(at.x, at.y);
    }
    const gain = await screenPoint(page, 'hf_gain');
    await page.mouse.move(gain.x, gain.y);
    for (let i = 0; i < 2; i++) await page.mouse.wheel(0, -120);
    await page.waitForFunction(() => window.__wheels.length === 2);
    const s = await states(page);
    assert.deepEqual([valueAt('drive', s.drive), s.eq_in, s.meter_src, valueAt('hf_gain', s.hf_gain)], [4, true, true, 2]);
    let now = await audio(page);
    assert.equal(now.contexts, 1);
    assert.equal(now.started, 4 + 3 + 2);

    // At rest the context is suspended, after every click was heard.
    await heardAndSuspended(page);
    now = await audio(page);
    assert.equal(now.states.at(-1), 'suspended');

    // The first click after the pause resumes the context and is heard; then
    // the context stops again.
    const statesBefore = now.states.length;
    const at = await screenPoint(page, 'pre_in');
    await page.mouse.click(at.x, at.y);
    await heardAndSuspended(page);
    now = await audio(page);
    assert.equal(now.started, 10);
    assert.equal((await states(page)).pre_in, false);
    assert.deepEqual(now.states.slice(statesBefore), ['running', 'suspended']);

    // A page hidden right after a click stops its context once the click was heard.
    await page.mouse.click(at.x, at.y);
    await page.evaluate(() => window.__setHidden(true));
    await heardAndSuspended(page);
    await page.evaluate(() => window.__setHidden(false));
    now = await audio(page);
    assert.equal(now.state, 'suspended', 'showing the page again plays nothing, so it does not resume');
    assert.equal(now.started, 11);

    await assertNoErrors(page, pageErrors);
  } finally {
    await page.close();
  }
});
