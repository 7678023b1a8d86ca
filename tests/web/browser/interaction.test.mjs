// Playing the page with real pointer and keyboard input in headless Chromium,
// without the plug-in (demo mode).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startHarness, openPage, assertNoErrors, screenPoint, skipIntro, states, readoutText, waitFrames,
} from './pageHarness.mjs';
import { createControls, findControl, valueOf } from '../../../web/src/controls.js';
import { PX_PER_DB, DRAG_SPAN_PX, roundHalfUp } from '../../../web/src/gestures.js';
import { keepArtefact } from './artefacts.mjs';

const TABLE = createControls();
// Small, as software rendering is slow; knobs are still 20 px across.
const VIEW = { width: 400, height: 550 };
// A knob's value in real units from its position, by the page's own mapping.
const valueAt = (id, p) => valueOf({ ...findControl(TABLE, id), p });
const near = (a, b, eps = 1e-9) => Math.abs(a - b) <= eps;

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
});

// Soft tick, hard tick and switch clack start at these gains.
const SOFT = 0.2;
const HARD = 0.275;
const CLACK = 0.35;
const sounds = (page) => page.evaluate(() => window.__sounds.filter((g) => g >= 0.1).map((g) => Math.round(g * 1000) / 1000));

async function click(page, at, options) {
  await page.mouse.click(at.x, at.y, options);
}

test('demo mode: knobs turn by drag and wheel, switches click, right-click answers, nothing reaches a plug-in', async () => {
  // A page object with boot values but no backend: the values apply, and the page
  // never again looks for a backend to send through.
  const boot = { vantro500: [{ params: [{ id: 'mix', value: 40 }, { id: 'pre_in', value: 1 }] }] };
  const { page, pageErrors } = await openPage(harness, { viewport: VIEW, juce: { init: boot, backend: false } });
  try {
    assert.equal(await page.evaluate(() => window.VANTRO500_PAGE.mode), 'demo');
    assert.equal(await page.evaluate(() => window.__backendReads), 1);
    assert.ok(near(valueAt('mix', (await states(page)).mix), 40));
    await skipIntro(page);

    // Wheel over DRIVE. After the tour the orbit controls are on for dollying, so
    // each wheel also moves the camera a little (it stays over DRIVE).
    let drive = await screenPoint(page, 'drive');
    await page.mouse.move(drive.x, drive.y);
    await page.mouse.wheel(0, -100);
    await page.waitForFunction(() => window.__wheels.length === 1);
    assert.ok(near(valueAt('drive', (await states(page)).drive), 1));
    assert.equal(await readoutText(page), 'DRIVE  +1.0 dB');
    await page.mouse.wheel(0, 100);
    await page.mouse.wheel(0, 100);
    await page.waitForFunction(() => window.__wheels.length === 3);
    assert.ok(near(valueAt('drive', (await states(page)).drive), -1));
    // Over MIX the wheel is left to the page (and the orbit controls).
    const mixAt = await screenPoint(page, 'mix');
    const mixBefore = (await states(page)).mix;
    await page.mouse.move(mixAt.x, mixAt.y);
    await page.mouse.wheel(0, -100);
    await page.waitForFunction(() => window.__wheels.length === 4);
    assert.equal((await states(page)).mix, mixBefore);
    // The orbit controls cancel every wheel they dolly with, so the flags cannot
    // tell the page's own handling apart any more; MIX staying put above does.
    assert.deepEqual(await page.evaluate(() => window.__wheels), [true, true, true, true]);
    assert.deepEqual(await sounds(page), [SOFT, SOFT, SOFT]);

    // Drag DRIVE: whole decibels on the way up, the end reached once with the hard tick.
    await page.evaluate(() => (window.__sounds.length = 0));
    drive = await screenPoint(page, 'drive'); // the wheels moved the camera
    await page.mouse.move(drive.x, drive.y);
    await page.mouse.down();
    assert.deepEqual(await page.evaluate(() => [window.VANTRO500_PAGE.drag, window.VANTRO500_PAGE.orbit.enabled]),
      [{ id: 'drive', kind: 'knob' }, false]);
    assert.equal(await readoutText(page), 'DRIVE  -1.0 dB');
    await page.mouse.move(drive.x, drive.y - 8);
    assert.ok(near(valueAt('drive', (await states(page)).drive), 0));
    await page.mouse.move(drive.x + 40, drive.y - 8 - 15);
    assert.ok(near(valueAt('drive', (await states(page)).drive), 1));
    // 15 px per move: every move takes one step, up to the end and then none.
    await page.mouse.move(drive.x, drive.y - 8 - 15 - 300, { steps: 20 });
    assert.ok(near(valueAt('drive', (await states(page)).drive), 18));
    assert.equal(await readoutText(page), 'DRIVE  +18.0 dB');
    await page.mouse.up();
    assert.deepEqual(await page.evaluate(() => [window.VANTRO500_PAGE.drag, window.VANTRO500_PAGE.orbit.enabled]),
      [null, true]);
    assert.deepEqual(await sounds(page), [...Array(18).fill(SOFT), HARD]);

    // Drag MIX from 40 %: 80 px up is half its travel; sideways motion plays no part.
    const mix = await screenPoint(page, 'mix');
    await page.mouse.move(mix.x, mix.y);
    await page.mouse.down();
    await page.mouse.move(mix.x + 30, mix.y - 80, { steps: 4 });
    await page.mouse.up();
    assert.ok(near(valueAt('mix', (await states(page)).mix), 90, 1e-6));
    assert.equal(await readoutText(page), 'MIX  90 %');

    // Switches: a click toggles; released 4 px away still a click, 5 px away not.
    await page.evaluate(() => (window.__sounds.length = 0));
    await click(page, await screenPoint(page, 'pre_in'));
    assert.equal((await states(page)).pre_in, false);
    assert.equal(await readoutText(page), 'IN  BYPASSED');
    for (const [dx, toggles] of [[4, true], [5, false], [0, true]]) {
      const at = await screenPoint(page, 'eq_in');
      const lit = (await states(page)).eq_in;
      await page.mouse.move(at.x, at.y);
      await page.mouse.down();
      await page.mouse.move(at.x + dx, at.y);
      await page.mouse.up();
      assert.equal((await states(page)).eq_in, toggles ? !lit : lit, `released ${dx} px away`);
    }
    assert.equal(await readoutText(page), 'EQ  ENGAGED');
    await click(page, await screenPoint(page, 'meter_src'));
    assert.equal((await states(page)).meter_src, true);
    assert.equal(await readoutText(page), 'METER SOURCE  OUTPUT');
    assert.deepEqual(await sounds(page), [CLACK, CLACK, CLACK, CLACK]);

    // Right-click: the demo answer on a knob, nothing on a switch; the browser's
    // menu is suppressed on the canvas only.
    await click(page, await screenPoint(page, 'lf_gain'), { button: 'right' });
    assert.equal(await readoutText(page), 'LF GAIN  MIDI learn needs the plug-in');
    assert.equal((await states(page)).lf_gain, 0.5);
    const before = await states(page);
    await click(page, await screenPoint(page, 'pre_in'), { button: 'right' });
    assert.deepEqual(await states(page), before);
    assert.equal(await readoutText(page), 'LF GAIN  MIDI learn needs the plug-in');
    const name = await page.locator('#presetName').boundingBox();
    await page.mouse.click(name.x + name.width / 2, name.y + name.height / 2, { button: 'right' });
    await page.mouse.click(5, VIEW.height / 2, { button: 'right' });
    const menus = await page.evaluate(() => window.__menus);
    assert.deepEqual(menus, [
      { target: 'canvas', prevented: true },
      { target: 'canvas', prevented: true },
      { target: 'presetName', prevented: false },
      { target: 'canvas', prevented: true },
    ]);

    assert.equal(await page.evaluate(() => window.__backendReads), 1);
    await assertNoErrors(page, pageErrors);
  } finally {
    await page.close();
  }
});

test('typing a value: the nearer printed value opens, Enter commits, Escape and blur do not', async () => {
  const { page, pageErrors } = await openPage(harness, { viewport: VIEW });
  try {
    await skipIntro(page);
    const editing = () => page.evaluate(() => window.VANTRO500_PAGE.valueEditControl);
    const field = () => page.evaluate(() => {
      const el = document.getElementById('valueEditInput');
      return { hidden: el.hidden, value: el.value, focused: document.activeElement === el };
    });
    const place = () => page.evaluate(() => {
      const el = document.getElementById('valueEditInput');
      return { left: el.style.left, top: el.style.top };
    });

    // A knob's body or a switch is a press, not a value click.
    for (const id of ['lf_gain', 'pre_in', 'lf_q']) {
      await click(page, await screenPoint(page, id));
      assert.equal(await editing(), null, id);
    }

    const values = [];
    const cases = [
      // [knob, typed text + key, value after]
      ['lf_gain', '2,5', 'Enter', 2.5],
      ['mid_gain', '12dB', 'Enter', 12],
      ['hpf', '1000', 'Enter', 300],
      ['lf_gain', 'abc', 'Enter', 2.5],
      ['lf_gain', '7', 'Escape', 2.5],
    ];
    for (const [id, text, key, after] of cases) {
      const at = await screenPoint(page, id, 'value');
      // Off the value's centre, but within reach.
      await click(page, { x: at.x + 6, y: at.y + 4 });
      assert.equal(await editing(), id);
      const f = await field();
      const pos = await place();
      const shown = valueAt(id, (await states(page))[id]).toFixed(findControl(TABLE, id).dec);
      assert.deepEqual(f, { hidden: false, value: shown, focused: true });
      assert.ok(near(parseFloat(pos.left), at.x, 1e-3) && near(parseFloat(pos.top), at.y, 1e-3), JSON.stringify(pos));
      await page.keyboard.type(text); // the whole text was selected: typing replaces it
      await page.keyboard.press(key);
      assert.equal(await editing(), null);
      assert.equal((await field()).hidden, true);
      assert.ok(near(valueAt(id, (await states(page))[id]), after, 1e-9), `${id} ${text} ${key}`);
      values.push(await readoutText(page));
    }
    assert.deepEqual(values.slice(0, 3), ['LF GAIN  +2.5 dB', 'MID GAIN  +12.0 dB', 'HPF  300 Hz']);

    // Losing focus closes without a change.
    const mid = await screenPoint(page, 'mid_gain', 'value');
    await click(page, mid);
    await page.keyboard.type('-3');
    await page.mouse.click(5, 5);
    assert.equal(await editing(), null);
    assert.ok(near(valueAt('mid_gain', (await states(page)).mid_gain), 12));

    // Of two printed values in reach, the nearer: LF GAIN's (radius 28 px) and LF
    // Q's (a mini knob, 20 px) share points in a slightly smaller window, with the
    // camera dollied out to its limit (the hero shot shows the panel larger; a
    // resize frames the hero shot anew, so the dolly comes after it).
    await page.setViewportSize({ width: 360, height: 495 });
    await page.waitForFunction(() => window.VANTRO500_PAGE.renderer.domElement.width === 360 * Math.min(2, devicePixelRatio));
    for (let i = 0; i < 16; i++) await page.mouse.wheel(0, 200);
    const a = await screenPoint(page, 'lf_gain', 'value');
    const b = await screenPoint(page, 'lf_q', 'value');
    const d = Math.hypot(b.x - a.x, b.y - a.y);
    assert.ok(d < 38, `the two values lie ${d} px apart`);
    const along = (fromB) => ({ x: b.x + (fromB / d) * (a.x - b.x), y: b.y + (fromB / d) * (a.y - b.y) });
    // 19 px from LF Q and closer still to LF GAIN; then 27 px from LF GAIN and
    // closer to LF Q: both within reach of both each time.
    for (const [at, expected] of [[along(19), 'lf_gain'], [along(d - 27), 'lf_q']]) {
      await click(page, at);
      assert.equal(await editing(), expected, JSON.stringify(at));
      await page.keyboard.press('Escape');
    }

    await assertNoErrors(page, pageErrors);
  } finally {
    await page.close();
  }
});

test('a drag that ends on a printed value turns its knob or the camera and opens no field; a still click does', async () => {
  // The size at which knobs turned downward were first seen to open their fields.
  const { page, pageErrors } = await openPage(harness, { viewport: { width: 640, height: 880 } });
  try {
    await skipIntro(page);
    const editing = () => page.evaluate(() => window.VANTRO500_PAGE.valueEditControl);
    const fieldShown = () => page.evaluate(() => {
      const el = document.getElementById('valueEditInput');
      return !el.hidden || document.activeElement === el;
    });
    // Whole pixels: a "dB" knob's travel then never lands on a half-decibel boundary.
    const pointAt = async (id, where) => {
      const at = await screenPoint(page, id, where);
      return { x: Math.round(at.x), y: Math.round(at.y) };
    };

    const cases = [
      // [knob dragged from its front, printed value it is released on]
      ['drive', 'drive'],
      ['lf_gain', 'lf_gain'],
      ['output', 'output'],
      ['drive', 'mix'],
      ['mid_gain', 'mid_q'], // sideways as well, onto a mini knob's value
      ['mix', 'output'],
    ];
    for (const [id, onto] of cases) {
      const c = findControl(TABLE, id);
      const from = await pointAt(id, 'front');
      const to = await pointAt(onto, 'value');
      const p0 = (await states(page))[id];
      const dy = from.y - to.y; // upward is positive
      const expected = c.unit === 'dB'
        ? roundHalfUp(Math.min(Math.max(valueAt(id, p0) + dy / PX_PER_DB, c.min), c.max))
        : valueAt(id, Math.min(Math.max(p0 + dy / DRAG_SPAN_PX, 0), 1));
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(to.x, to.y, { steps: 5 });
      await page.mouse.up();
      const label = `${id} dragged ${-dy} px down onto ${onto}'s value`;
      assert.ok(dy < 0, label);
      assert.ok(near(valueAt(id, (await states(page))[id]), expected, 1e-6), label);
      assert.equal(await editing(), null, label);
      assert.equal(await fieldShown(), false, label);
      if (id === 'drive' && onto === 'drive') {
        await waitFrames(page, 2);
        keepArtefact('drag-onto-value-640x880.png', await page.screenshot({ type: 'png' }));
      }
    }

    // A press on empty canvas beside DRIVE's printed value, released on it: still,
    // or nearly, it is a value click; 5 px or more of travel is an orbit drag.
    for (const [travel, expected] of [[0, 'drive'], [4, 'drive'], [5, null], [30, null]]) {
      const at = await pointAt('drive', 'value');
      await page.mouse.move(at.x + travel, at.y);
      await page.mouse.down();
      assert.equal(await page.evaluate(() => window.VANTRO500_PAGE.drag), null, 'a press on no control');
      await page.mouse.move(at.x, at.y, { steps: 2 });
      await page.mouse.up();
      assert.equal(await editing(), expected, `released ${travel} px from the press`);
      assert.equal(await fieldShown(), expected !== null, `released ${travel} px from the press`);
      if (expected) await page.keyboard.press('Escape');
    }

    // Still clicks on the values of knobs that were just dragged open their fields.
    for (const id of ['lf_gain', 'mid_q']) {
      await click(page, await pointAt(id, 'value'));
      assert.equal(await editing(), id);
      await page.keyboard.press('Escape');
    }

    await assertNoErrors(page, pageErrors);
  } finally {
    await page.close();
  }
});
