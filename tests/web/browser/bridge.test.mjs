// The page against a scripted plug-in page object in headless Chromium: what it
// sends for real pointer input, and how it applies what the plug-in sends.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startHarness, openPage, assertNoErrors, screenPoint, skipIntro, states, readoutText, sentEvents,
} from './pageHarness.mjs';
import { createControls, findControl, valueOf } from '../../../web/src/controls.js';

const TABLE = createControls();
const VIEW = { width: 400, height: 550 };
const valueAt = (id, p) => valueOf({ ...findControl(TABLE, id), p });
const near = (a, b, eps = 1e-9) => Math.abs(a - b) <= eps;

// What the plug-in hands the page when the editor opens: every parameter, in
// parameter order and real units; IN bypassed.
const BOOT_PARAMS = [
  ['pre_in', 0], ['drive', 6], ['mix', 40], ['output', -3], ['eq_in', 1], ['hpf', 80], ['lf_freq', 120],
  ['lf_gain', 0], ['lf_q', 0.7], ['mid_freq', 1500], ['mid_gain', 0], ['mid_q', 0.7], ['hf_freq', 8000],
  ['hf_gain', 0], ['hf_q', 0.7], ['sat', 0],
].map(([id, value]) => ({ id, value }));
const BOOT = { vantro500: [{ params: [...BOOT_PARAMS, { id: 'no_such', value: 1 }] }] };

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
});

// Whatever the page sends of its own accord at start-up sets IN to its boot value,
// never switches it on.
async function startUpEvents(page) {
  const sent = await sentEvents(page);
  assert.ok(!sent.some((e) => e.name === 'setParam' && e.payload.id === 'pre_in' && e.payload.value !== 0),
    JSON.stringify(sent));
  assert.ok(!sent.some((e) => e.name !== 'setParam'), JSON.stringify(sent));
  return sent.length;
}

// Opens the page with the scripted page object and the boot values, runs body
// with the page and the number of events sent at start-up, and checks that the
// error box stayed empty.
async function onBridgedPage(body, options = {}) {
  const { page, pageErrors } = await openPage(harness, { viewport: VIEW, juce: { init: BOOT }, ...options });
  try {
    await skipIntro(page);
    await body(page, await startUpEvents(page));
    await assertNoErrors(page, pageErrors);
  } finally {
    await page.close();
  }
}

const push = (page, name, payload) => page.evaluate(([n, p]) => window.__push(n, p), [name, payload]);

test('boot values reach the controls; "params" events apply without echo', () =>
  onBridgedPage(async (page, from) => {
    assert.equal(await page.evaluate(() => window.VANTRO500_PAGE.mode), 'bridge');
    assert.deepEqual(await page.evaluate(() => window.__listenerNames()), ['params', 'meter', 'status']);
    const s = await states(page);
    assert.equal(s.pre_in, false);
    assert.equal(s.eq_in, true);
    assert.equal(s.meter_src, false);
    for (const { id, value } of BOOT_PARAMS.filter((b) => findControl(TABLE, b.id).type === 'knob')) {
      assert.ok(near(valueAt(id, s[id]), value, 1e-9), `${id}: ${valueAt(id, s[id])}`);
    }

    await push(page, 'params', [{ id: 'no_such', value: 3 }, { id: 'lf_freq', value: 90 }, { id: 'eq_in', value: 0.49 }]);
    let now = await states(page);
    assert.ok(near(now.lf_freq, Math.log(90 / 40) / Math.log(17.5), 1e-12));
    assert.equal(now.eq_in, false);
    await push(page, 'params', [{ id: 'eq_in', value: 0.5 }, { id: 'drive', value: 40 }, { id: 'pre_in', value: 1 }]);
    now = await states(page);
    assert.deepEqual([now.eq_in, now.drive, now.pre_in], [true, 1, true]);
    // Ill-formed payloads are ignored without a word.
    for (const bad of [null, {}, 'params', [7, null, { id: 'drive' }, { id: 'drive', value: 'x' }]]) await push(page, 'params', bad);
    assert.deepEqual(await states(page), now);

    await push(page, 'meter', { in: 0.25, out: 1.3 });
    assert.deepEqual(await page.evaluate(() => window.VANTRO500_PAGE.liveMeter), { in: 0.25, out: 1.3 });

    assert.deepEqual(await sentEvents(page, from), []);
  }));

test('pointer input sends gestures, values and switch states in order', () =>
  onBridgedPage(async (page, startSent) => {
    let from = startSent;
    const next = async () => {
      const sent = await sentEvents(page, from);
      from += sent.length;
      return sent.map((e) => [e.name, e.payload]);
    };

    // DRIVE at +6 dB: one value per whole decibel, between the two gestures.
    const drive = await screenPoint(page, 'drive');
    await page.mouse.move(drive.x, drive.y);
    await page.mouse.down();
    for (const dy of [3, 7, 8, 15, 22, 23, 30, 38, 8, -5]) await page.mouse.move(drive.x, drive.y - dy);
    await page.mouse.up();
    assert.deepEqual(await next(), [
      ['gesture', { id: 'drive', begin: true }],
      ['setParam', { id: 'drive', value: 7 }],
      ['setParam', { id: 'drive', value: 8 }],
      ['setParam', { id: 'drive', value: 9 }],
      ['setParam', { id: 'drive', value: 7 }],
      ['setParam', { id: 'drive', value: 6 }],
      ['gesture', { id: 'drive', begin: false }],
    ]);

    // MIX: every move sends.
    const mix = await screenPoint(page, 'mix');
    await page.mouse.move(mix.x, mix.y);
    await page.mouse.down();
    for (const dy of [16, 24, 32]) await page.mouse.move(mix.x, mix.y - dy);
    await page.mouse.up();
    const mixSent = await next();
    assert.deepEqual(mixSent.map(([n, p]) => [n, p.id, typeof (p.value ?? p.begin)]), [
      ['gesture', 'mix', 'boolean'], ['setParam', 'mix', 'number'], ['setParam', 'mix', 'number'],
      ['setParam', 'mix', 'number'], ['gesture', 'mix', 'boolean'],
    ]);
    assert.deepEqual(mixSent.slice(1, 4).map(([, p]) => Math.round(p.value * 1e9) / 1e9), [50, 55, 60]);

    // A wheel step: one value, no gesture.
    const gain = await screenPoint(page, 'hf_gain');
    await page.mouse.move(gain.x, gain.y);
    await page.mouse.wheel(0, -120);
    await page.waitForFunction(() => window.__wheels.length === 1);
    assert.deepEqual(await next(), [['setParam', { id: 'hf_gain', value: 1 }]]);

    // Switches: IN on then off, EQ off; the meter source sends nothing.
    for (const id of ['pre_in', 'pre_in', 'eq_in', 'meter_src']) await page.mouse.click(...Object.values(await screenPoint(page, id)));
    assert.deepEqual(await next(), [
      ['setParam', { id: 'pre_in', value: 1 }],
      ['setParam', { id: 'pre_in', value: 0 }],
      ['setParam', { id: 'eq_in', value: 0 }],
    ]);
    assert.equal((await states(page)).meter_src, true);

    // A typed value: one value, no gesture. (The wheel above also moved the
    // camera closer, so take a value near the middle of the view.)
    const at = await screenPoint(page, 'mid_gain', 'value');
    await page.mouse.click(at.x, at.y);
    await page.keyboard.type('4,5');
    await page.keyboard.press('Enter');
    const typed = await next();
    assert.deepEqual(typed.map(([n, p]) => [n, p.id]), [['setParam', 'mid_gain']]);
    assert.ok(near(typed[0][1].value, 4.5), JSON.stringify(typed));

  }));

test('MIDI learn: right-click arms, the status that ends the learn shows its outcome', () =>
  onBridgedPage(async (page, from) => {
    await page.mouse.click(...Object.values(await screenPoint(page, 'drive')), { button: 'right' });
    assert.equal(await readoutText(page), 'DRIVE  MIDI LEARN - move a control...');
    // A switch cannot be learnt.
    await page.mouse.click(...Object.values(await screenPoint(page, 'eq_in')), { button: 'right' });
    assert.deepEqual((await sentEvents(page, from)).map((e) => [e.name, e.payload]), [
      ['midiLearn', { action: 'arm', id: 'drive' }],
    ]);
    assert.equal((await states(page)).eq_in, true);

    await push(page, 'status', { midiLearn: 'drive', midiMap: [] });
    assert.equal(await readoutText(page), 'DRIVE  MIDI LEARN - move a control...');
    await push(page, 'status', { midiLearn: '', midiMap: [{ cc: 12, id: 'sat' }, { cc: 74, id: 'drive' }] });
    assert.equal(await readoutText(page), 'DRIVE  -> MIDI CC 74');
    assert.deepEqual(await page.evaluate(() => window.VANTRO500_PAGE.midiStatus), {
      midiLearn: '', midiMap: [{ cc: 12, id: 'sat' }, { cc: 74, id: 'drive' }],
    });

    // A learn that ends without a binding: the prompt again.
    await page.mouse.click(...Object.values(await screenPoint(page, 'lf_gain')), { button: 'right' });
    await push(page, 'status', { midiLearn: 'lf_gain', midiMap: [{ cc: 74, id: 'drive' }] });
    await page.mouse.click(...Object.values(await screenPoint(page, 'mix')));
    assert.equal(await readoutText(page), 'MIX  40 %');
    await push(page, 'status', { midiLearn: '', midiMap: [{ cc: 74, id: 'drive' }] });
    assert.equal(await readoutText(page), 'LF GAIN  MIDI LEARN - move a control...');
    // A status while no learn runs only updates the record.
    await push(page, 'status', { midiLearn: '', midiMap: [] });
    assert.equal(await readoutText(page), 'LF GAIN  MIDI LEARN - move a control...');

  }));

test('the readout follows the plug-in\'s values for the control it shows, and only then', () =>
  onBridgedPage(async (page) => {
    const readout = () =>
      page.evaluate(() => ({
        shown: document.getElementById('readout').classList.contains('show'),
        text: window.VANTRO500_PAGE.readoutText,
      }));
    const press = async (id, options) => page.mouse.click(...Object.values(await screenPoint(page, id)), options);

    // Before the user's first change a host change shows nothing.
    const untouched = await readout();
    assert.equal(untouched.shown, false);
    await push(page, 'params', [{ id: 'drive', value: -4 }, { id: 'pre_in', value: 1 }]);
    assert.deepEqual(await readout(), untouched);

    // [what the user does, the readout then, pushes that change what it shows
    // (with the text after each), pushes that leave it]
    const cases = [
      [() => press('drive'), 'DRIVE  -4.0 dB',
        [[[{ id: 'drive', value: 7.5 }], 'DRIVE  +7.5 dB'], [[{ id: 'mix', value: 10 }, { id: 'drive', value: -1 }], 'DRIVE  -1.0 dB']],
        [[{ id: 'mix', value: 70 }], [{ id: 'output', value: 3 }, { id: 'pre_in', value: 0 }]]],
      [() => press('pre_in'), 'IN  ENGAGED',
        [[[{ id: 'pre_in', value: 0 }], 'IN  BYPASSED']],
        [[{ id: 'eq_in', value: 0 }, { id: 'drive', value: 2 }]]],
      [() => press('lf_freq'), 'LF FREQ  120 Hz',
        [[[{ id: 'lf_freq', value: 90 }], 'LF FREQ  90 Hz']],
        [[{ id: 'mid_freq', value: 900 }]]],
      // A learn message stays as it is, whatever the learnt knob does.
      [() => press('lf_gain', { button: 'right' }), 'LF GAIN  MIDI LEARN - move a control...',
        [],
        [[{ id: 'lf_gain', value: 5 }], [{ id: 'drive', value: 0 }]]],
    ];
    for (const [act, shownText, following, leaving] of cases) {
      await act();
      assert.deepEqual(await readout(), { shown: true, text: shownText });
      for (const [list, text] of following) {
        await push(page, 'params', list);
        assert.equal(await readoutText(page), text, JSON.stringify(list));
      }
      const before = await readoutText(page);
      for (const list of leaving) {
        await push(page, 'params', list);
        assert.equal(await readoutText(page), before, JSON.stringify(list));
      }
    }

    // The learn's outcome is a message too.
    await push(page, 'status', { midiLearn: 'lf_gain', midiMap: [] });
    await push(page, 'status', { midiLearn: '', midiMap: [{ cc: 20, id: 'lf_gain' }] });
    await push(page, 'params', [{ id: 'lf_gain', value: -6 }]);
    assert.equal(await readoutText(page), 'LF GAIN  -> MIDI CC 20');
    // The user's next change names a control again.
    await press('lf_gain');
    await push(page, 'params', [{ id: 'lf_gain', value: 2 }]);
    assert.equal(await readoutText(page), 'LF GAIN  +2.0 dB');
  }));

test('without Web Audio the knobs still turn and send, silently and without errors', () =>
  onBridgedPage(async (page, from) => {
    const drive = await screenPoint(page, 'drive');
    await page.mouse.move(drive.x, drive.y);
    await page.mouse.down();
    await page.mouse.move(drive.x, drive.y - 15);
    await page.mouse.up();
    const again = await screenPoint(page, 'drive');
    await page.mouse.move(again.x, again.y);
    await page.mouse.wheel(0, -100);
    await page.waitForFunction(() => window.__wheels.length === 1);
    await page.mouse.click(...Object.values(await screenPoint(page, 'pre_in')));
    assert.deepEqual((await sentEvents(page, from)).map((e) => [e.name, e.payload]), [
      ['gesture', { id: 'drive', begin: true }],
      ['setParam', { id: 'drive', value: 7 }],
      ['gesture', { id: 'drive', begin: false }],
      ['setParam', { id: 'drive', value: 8 }],
      ['setParam', { id: 'pre_in', value: 1 }],
    ]);
    assert.deepEqual(await page.evaluate(() => window.__sounds), []);
  }, { audio: false }));
