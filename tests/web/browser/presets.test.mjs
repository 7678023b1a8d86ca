// The preset bar, the preset browser and the centre badge in headless Chromium,
// demo mode, driven by real clicks and key presses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { skipIntro } from './pageHarness.mjs';
import { usePages, SMALL, countUploads, dragKnob, clickSwitch } from './pageSession.mjs';

const onPage = usePages();

const presetName = (page) => page.locator('#presetName').textContent();
const current = (page) =>
  page.evaluate(() => {
    const V = window.VANTRO500_PAGE;
    return { idx: V.presetIdx, count: V.PRESETS.length, name: document.getElementById('presetName').textContent };
  });

test('the bar steps through the list both ways and wraps at the ends', () =>
  onPage(SMALL, async (page) => {
    assert.equal(await presetName(page), 'INIT');
    assert.deepEqual(await current(page), { idx: 0, count: 51, name: 'INIT' });

    await page.click('#presetPrev');
    assert.deepEqual(await current(page), { idx: 50, count: 51, name: 'Strings Silk' });
    await page.click('#presetNext');
    assert.equal(await presetName(page), 'INIT');
    await page.click('#presetNext');
    assert.deepEqual(await current(page), { idx: 1, count: 51, name: 'Warm Vox' });
    await page.click('#presetNext');
    assert.equal(await presetName(page), 'Silk Vocal');

  }));

test('a preset restores the opening state of every knob and switch but not the meter source', () =>
  // Wide enough that the preset bar keeps to one row above the module.
  onPage({ viewport: { width: 520, height: 700 } }, async (page) => {
    await skipIntro(page);
    const opening = await page.evaluate(() => window.VANTRO500_PAGE.controlStates());
    // Hand changes: MIX down to 50 % and HPF up to about 120 Hz (160 px per
    // travel), IN off, the meter on the output.
    await dragKnob(page, 'mix', 80);
    await dragKnob(page, 'hpf', -106);
    await clickSwitch(page, 'pre_in');
    await clickSwitch(page, 'meter_src');
    const changed = await page.evaluate(() => {
      const V = window.VANTRO500_PAGE;
      return [V.valueText('mix'), V.valueText('hpf'), V.controlStates().pre_in, V.controlStates().meter_src];
    });
    assert.equal(changed[0], '50 %');
    assert.ok(Math.abs(parseFloat(changed[1]) - 120) <= 2, changed[1]);
    assert.deepEqual(changed.slice(2), [false, true]);

    await page.click('#presetNext');
    assert.equal(await presetName(page), 'Warm Vox');
    const after = await page.evaluate(() => {
      const V = window.VANTRO500_PAGE;
      const values = Object.fromEntries(
        V.CONTROLS.filter((c) => c.type === 'knob').map((c) => [c.id, V.valueText(c.id)]),
      );
      return { states: V.controlStates(), values, angle: V.CONTROLS.find((c) => c.id === 'mix').group.rotation.z };
    });
    assert.equal(after.states.mix, opening.mix);
    assert.equal(after.states.hpf, opening.hpf);
    assert.equal(after.states.pre_in, true);
    assert.equal(after.states.eq_in, true);
    assert.equal(after.states.meter_src, true);
    assert.ok(Math.abs(after.angle - -(135 * Math.PI) / 180) < 1e-12);
    assert.deepEqual(
      ['drive', 'lf_gain', 'hf_gain', 'sat', 'mix', 'hpf'].map((id) => after.values[id]),
      ['+4.0 dB', '+3.0 dB', '-1.5 dB', '+2.0 dB', '100 %', '20 Hz'],
    );
    for (const [id, p] of Object.entries(opening)) {
      if (!['drive', 'lf_gain', 'hf_gain', 'sat', 'meter_src'].includes(id)) assert.equal(after.states[id], p, id);
    }
  }));

test('SAVE names presets from the field: numbered when blank, trimmed and upper case', () =>
  onPage(SMALL, async (page) => {
    const bar = () =>
      page.evaluate(() =>
        ['presetPrev', 'presetName', 'presetNext', 'presetSave', 'presetBrowse', 'presetNameInput', 'presetConfirm',
          'presetCancel'].filter((id) => getComputedStyle(document.getElementById(id)).display !== 'none'),
      );
    assert.deepEqual(await bar(), ['presetPrev', 'presetName', 'presetNext', 'presetSave', 'presetBrowse']);

    await page.click('#presetSave');
    assert.deepEqual(await bar(), ['presetBrowse', 'presetNameInput', 'presetConfirm', 'presetCancel']);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'presetNameInput');
    await page.keyboard.type('   ');
    await page.keyboard.press('Enter');
    assert.deepEqual(await current(page), { idx: 51, count: 52, name: 'USER 51' });
    assert.deepEqual(await bar(), ['presetPrev', 'presetName', 'presetNext', 'presetSave', 'presetBrowse']);

    await page.click('#presetSave');
    await page.click('#presetConfirm');
    assert.deepEqual(await current(page), { idx: 52, count: 53, name: 'USER 52' });

    // The field is emptied on opening; Escape and the cross close it unsaved.
    await page.click('#presetSave');
    assert.equal(await page.inputValue('#presetNameInput'), '');
    await page.keyboard.type('not kept');
    await page.keyboard.press('Escape');
    await page.click('#presetSave');
    await page.keyboard.type('nor this');
    await page.click('#presetCancel');
    assert.deepEqual(await current(page), { idx: 52, count: 53, name: 'USER 52' });

    // Clicking elsewhere leaves the field open.
    await page.click('#presetSave');
    await page.keyboard.type(' warm take 2 ');
    await page.mouse.click(20, 300);
    assert.deepEqual(await bar(), ['presetBrowse', 'presetNameInput', 'presetConfirm', 'presetCancel']);
    await page.click('#presetNameInput');
    await page.keyboard.press('Enter');
    assert.deepEqual(await current(page), { idx: 53, count: 54, name: 'WARM TAKE 2' });

    // At most 18 characters go in; a name is text, never markup.
    await page.click('#presetSave');
    await page.keyboard.type('<img src=x onerror=alert(1)>');
    await page.keyboard.press('Enter');
    assert.equal(await presetName(page), '<IMG SRC=X ONERROR');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#presetHud img').length), 0);

    // Next from the newest user preset goes back to INIT.
    await page.click('#presetNext');
    assert.equal(await presetName(page), 'INIT');
    await page.click('#presetPrev');
    assert.equal(await presetName(page), '<IMG SRC=X ONERROR');
  }));

test('the browser: tabs by group, USER after a save, rows that apply and stay, three ways to close', () =>
  onPage(SMALL, async (page) => {
    const browser = () =>
      page.evaluate(() => {
        const overlay = document.getElementById('browserOverlay');
        return {
          open: getComputedStyle(overlay).display !== 'none',
          tabs: [...document.querySelectorAll('#browserTabs button')].map((b) => b.textContent),
          active: [...document.querySelectorAll('#browserTabs button.active')].map((b) => b.textContent),
          rows: [...document.querySelectorAll('#browserList .browser-item')].map((r) => [
            r.firstChild.textContent, r.querySelector('.grp').textContent]),
          current: [...document.querySelectorAll('#browserList .browser-item.current')].map((r) => r.firstChild.textContent),
        };
      });
    await page.click('#presetBrowse');
    let b = await browser();
    assert.equal(b.open, true);
    assert.deepEqual(b.tabs, ['ALL', 'INIT', 'VOCAL', 'BUS & MIX', 'DRUMS', 'MASTERING', 'CREATIVE', 'INSTRUMENT']);
    assert.deepEqual(b.active, ['ALL']);
    assert.equal(b.rows.length, 51);
    assert.deepEqual(b.rows[0], ['INIT', 'INIT']);
    assert.deepEqual(b.rows[11], ['Punchy Bus', 'BUS & MIX']);
    assert.deepEqual(b.current, ['INIT']);

    await page.click('#browserTabs >> text=DRUMS');
    b = await browser();
    assert.deepEqual(b.active, ['DRUMS']);
    assert.equal(b.rows.length, 8);
    assert.ok(b.rows.every(([, g]) => g === 'DRUMS'));
    assert.deepEqual(b.current, []);

    // A row applies its preset and the browser stays open with the row highlighted.
    await page.click('#browserList >> text=Trap 808');
    b = await browser();
    assert.equal(b.open, true);
    assert.deepEqual(b.current, ['Trap 808']);
    assert.equal(await presetName(page), 'Trap 808');

    // Clicks on the panel keep it open; the backdrop closes it.
    await page.click('.browser-head span');
    assert.equal((await browser()).open, true);
    await page.mouse.click(5, 5);
    assert.equal((await browser()).open, false);

    // The selected tab is kept between openings; Escape closes.
    await page.click('#presetBrowse');
    b = await browser();
    assert.deepEqual(b.active, ['DRUMS']);
    assert.ok(!b.tabs.includes('USER'));
    await page.keyboard.press('Escape');
    assert.equal((await browser()).open, false);

    await page.click('#presetSave');
    await page.keyboard.type('mine');
    await page.keyboard.press('Enter');
    await page.click('#presetBrowse');
    b = await browser();
    assert.equal(b.tabs.at(-1), 'USER');
    await page.click('#browserTabs >> text=USER');
    b = await browser();
    assert.deepEqual(b.rows, [['MINE', 'USER']]);
    assert.deepEqual(b.current, ['MINE']);
    await page.click('#browserClose');
    assert.equal((await browser()).open, false);
  }));

test('the preset bar sits on one line, centred, from 520 px wide up', () =>
  onPage({ viewport: { width: 640, height: 880 } }, async (page) => {
    for (const width of [640, 1200, 560, 520]) {
      await page.setViewportSize({ width, height: 700 });
      // The longest factory name makes the widest bar.
      await page.evaluate(() => window.VANTRO500_PAGE.applyPreset(46));
      const box = await page.evaluate(() => {
        const r = (id) => document.getElementById(id).getBoundingClientRect();
        const bar = r('presetHud');
        return {
          name: document.getElementById('presetName').textContent,
          tops: ['presetPrev', 'presetName', 'presetNext', 'presetSave', 'presetBrowse'].map((id) => {
            const b = r(id);
            return Math.round(b.top + b.height / 2);
          }),
          left: bar.left,
          right: innerWidth - bar.right,
        };
      });
      assert.equal(box.name, 'Electric Crunch Clean');
      assert.equal(new Set(box.tops).size, 1, `${width} px: ${box.tops}`);
      assert.ok(Math.abs(box.left - box.right) <= 1, `${width} px: ${box.left} | ${box.right}`);
    }
  }));

test('the badge scrolls the short way to each new preset and uploads only while it moves', () =>
  onPage(SMALL, async (page) => {
    const badge = () => page.evaluate(() => {
      const s = window.VANTRO500_PAGE.badgeState();
      return { display: s.display, target: s.target };
    });
    const settled = () =>
      page.waitForFunction(() => {
        const s = window.VANTRO500_PAGE.badgeState();
        return Math.abs(s.target - s.display) <= 0.0008;
      });
    assert.deepEqual(await badge(), { display: 0, target: 0 });
    const idle = await countUploads(page, 1000);
    assert.equal(idle.badge, 0);

    // INIT -> Strings Silk is one row back, not fifty forward.
    await page.click('#presetPrev');
    assert.equal((await badge()).target, -1);
    const moving = await countUploads(page, 0, 3);
    assert.ok(moving.badge > 0);
    await settled();
    const after = await countUploads(page, 1000);
    assert.equal(after.badge, 0);
    await page.click('#presetNext');
    assert.equal((await badge()).target, 0);

    // Far jumps from the browser take the short way as well.
    await page.evaluate(() => window.VANTRO500_PAGE.applyPreset(40));
    assert.equal((await badge()).target, -11);
    await settled();
    const footer = await page.evaluate(() => {
      const s = window.VANTRO500_PAGE.badgeState();
      return s.texture.image.getContext('2d').getImageData(180, 136, 150, 16).data.some((v, i) => i % 4 === 1 && v > 60);
    });
    assert.ok(footer, 'the footer is drawn');
  }));
