// Presets, the VU meter and the badge against a scripted plug-in page object in
// headless Chromium: what the page sends at start-up and for a preset, how the
// meter follows the plug-in's levels, and which textures it uploads when.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sentEvents, skipIntro, waitFrames } from './pageHarness.mjs';
import { usePages, SMALL, countUploads, clickSwitch } from './pageSession.mjs';
import { keepArtefact } from './artefacts.mjs';
import { createControls, findControl, pFromValue, valueOf } from '../../../web/src/controls.js';
import { needleTarget } from '../../../web/src/vuMaths.js';

const onPage = usePages();

// The editor opens with the plug-in away from its defaults: IN bypassed, EQ on.
const BOOT_VALUES = {
  pre_in: 0, drive: 6, mix: 40, output: -3, eq_in: 1, hpf: 80, lf_freq: 120, lf_gain: -2, lf_q: 0.7,
  mid_freq: 1500, mid_gain: 1.5, mid_q: 0.7, hf_freq: 8000, hf_gain: 0, hf_q: 0.7, sat: 3,
};
const BRIDGE = {
  juce: { init: { vantro500: [{ params: Object.entries(BOOT_VALUES).map(([id, value]) => ({ id, value })) }] } },
};

const TABLE = createControls();
const ENGINE_IDS = TABLE.filter((c) => c.id !== 'meter_src').map((c) => c.id);

// What a preset built on the boot state sends: the boot values with its own
// changes, as the page's knobs turn them into positions and back.
function expectedValues(overrides = {}) {
  return ENGINE_IDS.map((id) => {
    const c = findControl(TABLE, id);
    const v = overrides[id] ?? BOOT_VALUES[id];
    return [id, c.type === 'knob' ? valueOf({ ...c, p: pFromValue(c, v) }) : v];
  });
}

function assertSetParams(sent, expected, what) {
  assert.deepEqual(sent.map((e) => e.name), Array(16).fill('setParam'), what);
  assert.deepEqual(sent.map((e) => e.payload.id), expected.map(([id]) => id), what);
  sent.forEach((e, i) => {
    assert.equal(typeof e.payload.value, 'number', `${what}: ${e.payload.id}`);
    assert.ok(Math.abs(e.payload.value - expected[i][1]) < 1e-9, `${what}: ${e.payload.id} ${e.payload.value} vs ${expected[i][1]}`);
  });
}

test('start-up sends the sixteen boot values once; every preset sends them all again, with no gesture', () =>
  onPage({ ...SMALL, ...BRIDGE }, async (page) => {
    let from = 0;
    const next = async () => {
      const sent = await sentEvents(page, from);
      from += sent.length;
      return sent;
    };
    assertSetParams(await next(), expectedValues(), 'start-up');
    await waitFrames(page, 5);
    assert.deepEqual(await next(), []);

    await page.click('#presetNext');
    assertSetParams(await next(), expectedValues({ drive: 4, lf_gain: 3, hf_gain: -1.5, sat: 2 }), 'Warm Vox');
    await page.click('#presetPrev');
    assertSetParams(await next(), expectedValues(), 'INIT again');
    // The same preset again sends everything again.
    await page.click('#presetBrowse');
    await page.click('#browserList >> text=INIT');
    assertSetParams(await next(), expectedValues(), 'INIT from the browser');
    await page.keyboard.press('Escape');

    await page.click('#presetSave');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('#presetName').textContent(), 'USER 51');
    assertSetParams(await next(), expectedValues(), 'saving');
    assert.deepEqual(await next(), []);
  }));

test('"meter" events drive the readout, the needle and the lights; the textures upload only on change', () =>
  onPage({ ...SMALL, ...BRIDGE }, async (page) => {
    const vu = () => page.evaluate(() => {
      const V = window.VANTRO500_PAGE;
      return { ...V.vuState(), texture: undefined, exposure: V.renderer.toneMappingExposure };
    });
    const push = (payload) => page.evaluate((p) => window.__push('meter', p), payload);
    const lcdIs = (text) =>
      page.waitForFunction((t) => window.VANTRO500_PAGE.vuState().lcd === t, text, { polling: 'raf' });

    // Before the plug-in's first level the demo beat runs: the readout is redrawn
    // and uploaded exactly when its text changes, the resting badge never.
    const demo = await countUploads(page, 1000);
    assert.ok(demo.lcdChanges > 0, JSON.stringify(demo));
    assert.equal(demo.vu, demo.lcdChanges, JSON.stringify(demo));
    assert.equal(demo.badge, 0);

    await push({ in: 1, out: 0.5 });
    await lcdIs('IN   0.0');
    await push({ in: 0, out: 0.5 });
    await lcdIs('IN   -40.0');
    await push({ in: 1.3, out: 0.5 });
    await lcdIs('IN   +3.0');

    // A steady level: nothing to redraw, nothing to upload.
    const steady = await countUploads(page, 1000);
    assert.deepEqual([steady.vu, steady.badge, steady.lcdChanges], [0, 0, 0], JSON.stringify(steady));

    // The needle swings to the +3 mark and rests there; lights follow the input.
    await page.waitForFunction((target) => {
      const s = window.VANTRO500_PAGE.vuState();
      return Math.abs(s.angle - target) < 1e-3;
    }, needleTarget(3), { polling: 'raf', timeout: 120000 });
    assert.ok(Math.abs((await vu()).exposure - (1.08 + 0.14 * 1.3)) < 1e-9);

    // The meter source switch shows the plug-in's output; the lights keep
    // following the input.
    await skipIntro(page);
    await clickSwitch(page, 'meter_src');
    await lcdIs('OUT  -20.0');
    await push({ in: 0, out: 1.3 });
    await lcdIs('OUT  +3.0');
    await waitFrames(page, 2);
    assert.ok(Math.abs((await vu()).exposure - 1.08) < 1e-9);
    await push({ in: 0.5, out: -1 });
    await lcdIs('OUT  -inf');
  }));

test('the finished page with the plug-in at 640 × 880 after the intro', () =>
  onPage({ viewport: { width: 640, height: 880 }, ...BRIDGE }, async (page) => {
    await skipIntro(page);
    await page.waitForFunction(() => window.VANTRO500_PAGE.introState().heroShotActive, null, { timeout: 240000 });
    await page.evaluate(() => window.__push('meter', { in: 0.85, out: 0.8 }));
    await page.waitForFunction(() => window.VANTRO500_PAGE.vuState().lcd === 'IN   -6.0', null, { polling: 'raf' });
    // Let the needle come to rest before the picture is taken.
    await page.waitForFunction(() => Math.abs(window.VANTRO500_PAGE.vuState().velocity) < 1e-3, null, {
      polling: 'raf',
      timeout: 120000,
    });
    keepArtefact('page-bridge-640x880.png', await page.screenshot({ type: 'png' }));
    const shown = await page.evaluate(() => ({
      bottom: getComputedStyle(document.getElementById('hudBottom')).display,
      caption: getComputedStyle(document.getElementById('introHud')).display,
      name: document.getElementById('presetName').textContent,
    }));
    assert.deepEqual(shown, { bottom: 'flex', caption: 'none', name: 'INIT' });
  }));
