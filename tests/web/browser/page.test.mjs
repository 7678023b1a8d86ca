// The built control page in headless Chromium, demo mode (no plug-in object).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { decodePng } from './png.mjs';
import { startHarness, openPage, waitFrames, errorLines, skipIntro } from './pageHarness.mjs';

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.close();
});

const SERVED = ['index.html', 'vendor/three.module.js', 'vendor/OrbitControls.js', 'vendor/RoomEnvironment.js',
  'vendor/RoundedBoxGeometry.js', 'fonts/IBMPlexMono-Regular.ttf', 'fonts/IBMPlexMono-Medium.ttf',
  'fonts/IBMPlexSans-Light.ttf', 'fonts/IBMPlexSans-Medium.ttf'];

test('starts in demo mode: splash for at least 2600 ms, then the module fills the stage', async () => {
  const { page, pageErrors, requests } = await openPage(harness, { viewport: { width: 640, height: 880 } });
  try {
    // Everything the page loads is one of the served resources (the browser's own
    // favicon probe aside), and the scripts are asked for without a version.
    const paths = requests
      .map((u) => new URL(u))
      .filter((u) => u.protocol === 'http:')
      .map((u) => u.pathname.slice(1) + u.search)
      .filter((p) => p !== 'favicon.ico');
    const unexpected = paths.filter((p) => p !== '' && !SERVED.includes(p));
    assert.deepEqual(unexpected, []);
    for (const p of SERVED.slice(1, 5)) assert.ok(paths.includes(p), `${p} was not loaded`);

    const t = await page.evaluate(() => ({
      hiddenAt: window.__probe.splashHiddenAt,
      bootAt: window.VANTRO500_PAGE.bootStartedAt,
    }));
    // performance.now() is coarsened by up to a millisecond.
    assert.ok(t.hiddenAt - t.bootAt >= 2599, `splash hid after ${t.hiddenAt - t.bootAt} ms`);

    await waitFrames(page, 3);
    assert.deepEqual(await errorLines(page), []);
    assert.deepEqual(pageErrors, []);

    const layout = await page.evaluate(() => {
      const stage = document.getElementById('stage');
      const canvas = stage.querySelector('canvas');
      const r = canvas.getBoundingClientRect();
      return {
        canvas: [r.left, r.top, r.width, r.height],
        buffer: [canvas.width, canvas.height],
        window: [innerWidth, innerHeight],
        dpr: devicePixelRatio,
        aspect: window.VANTRO500_PAGE.camera.aspect,
        loadingShown: getComputedStyle(document.getElementById('loading')).display !== 'none',
      };
    });
    assert.deepEqual(layout.canvas, [0, 0, 640, 880]);
    assert.deepEqual(layout.buffer, [640 * Math.min(2, layout.dpr), 880 * Math.min(2, layout.dpr)]);
    assert.ok(Math.abs(layout.aspect - 640 / 880) < 1e-12);
    assert.equal(layout.loadingShown, false);

    // What the compositor shows: the dark stage with a lit module and green print on it.
    const shot = decodePng(await page.screenshot({ type: 'png' }));
    let lit = 0;
    let green = 0;
    const colours = new Set();
    for (let i = 0; i < shot.rgba.length; i += 4) {
      const [r, g, b] = [shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2]];
      if (r + g + b > 60) lit++;
      if (g > 120 && g > r + 50 && g > b + 20) green++;
      colours.add((r << 16) | (g << 8) | b);
    }
    const pixels = shot.width * shot.height;
    assert.ok(lit / pixels > 0.15, `only ${(100 * lit / pixels).toFixed(1)} % of the screenshot is lit`);
    assert.ok(green > 500, `only ${green} green pixels of faceplate print`);
    assert.ok(colours.size > 2000, `only ${colours.size} colours`);
  } finally {
    await page.close();
  }
});

test('fonts that never arrive do not hold the start back', async () => {
  const { page } = await openPage(harness, { holdFonts: true });
  try {
    const t = await page.evaluate(() => ({
      hiddenAt: window.__probe.splashHiddenAt,
      bootAt: window.VANTRO500_PAGE.bootStartedAt,
      fonts: document.fonts.status,
    }));
    assert.equal(t.fonts, 'loading');
    assert.ok(t.hiddenAt - t.bootAt >= 2599);
    await waitFrames(page, 2);
    assert.deepEqual(await errorLines(page), []);
  } finally {
    await page.close();
  }
});

test('the document: elements, texts, hidden parts and the turned splash wordmark', async () => {
  const { page } = await openPage(harness);
  try {
    // The turn ends on the first animation frame after its 1.9 s; on a busy machine that
    // frame may come after the splash has gone, so wait for it rather than read too early.
    await page.waitForFunction(() => document.getElementById('splashLogo').style.transform === 'rotateY(360deg) scale(1)');
    const doc = await page.evaluate(() => {
      const $ = (id) => document.getElementById(id);
      const shown = (id) => getComputedStyle($(id)).display !== 'none';
      const ids = ['stage', 'readout', 'readoutVal', 'valueEditInput', 'presetName', 'presetPrev', 'presetNext',
        'presetSave', 'presetNameInput', 'presetConfirm', 'presetCancel', 'presetBrowse', 'browserOverlay',
        'browserTabs', 'browserList', 'browserClose', 'introKicker', 'introBody', 'introHud', 'introSkip',
        'hudBottom', 'loading', 'splashLogo'];
      const logo = $('splashLogo');
      return {
        title: document.title,
        lang: document.documentElement.lang,
        missing: ids.filter((id) => !$(id)),
        presetName: $('presetName').textContent,
        readout: [...$('readout').children].map((e) => e.textContent),
        hint: document.querySelector('.hint').textContent,
        skip: $('introSkip').textContent,
        message: document.querySelector('.splash-msg').textContent,
        input: [$('presetNameInput').maxLength, $('presetNameInput').placeholder],
        valueEdit: [$('valueEditInput').type, $('valueEditInput').inputMode, $('valueEditInput').autocomplete],
        hiddenShown: ['presetNameInput', 'presetConfirm', 'presetCancel', 'browserOverlay', 'hudBottom', 'valueEditInput', 'loading'].filter(shown),
        visible: ['presetPrev', 'presetName', 'presetNext', 'presetSave', 'presetBrowse', 'introHud'].filter(shown),
        slices: [...logo.querySelectorAll('.logo-slice')].map((s) => s.style.transform),
        faces: [...logo.children].map((c) => c.className),
        paths: [...logo.querySelector('.logo-front svg').querySelectorAll('path')].map((p) => p.getAttribute('fill')),
        svg: ['viewBox', 'role', 'aria-label'].map((a) => logo.querySelector('svg').getAttribute(a)),
        turned: logo.style.transform,
        opacity: logo.style.opacity,
        externalUrls: [...document.querySelectorAll('[src],[href]')].map((e) => e.getAttribute('src') || e.getAttribute('href')),
      };
    });
    assert.equal(doc.title, 'OSK VANTRO 500');
    assert.equal(doc.lang, 'en');
    assert.deepEqual(doc.missing, []);
    assert.equal(doc.presetName, 'INIT');
    assert.deepEqual(doc.readout, ['CONTROL', '\u2014']);
    assert.equal(doc.hint, 'drag or scroll a knob to adjust \u00b7 click a value to type it \u00b7 right-click a knob for MIDI learn \u00b7 click IN / EQ');
    assert.equal(doc.skip, 'SKIP INTRO');
    assert.equal(doc.message, 'Enjoy your session! All the best, Tam.');
    assert.deepEqual(doc.input, [18, 'preset name\u2026']);
    assert.deepEqual(doc.valueEdit, ['text', 'decimal', 'off']);
    assert.deepEqual(doc.hiddenShown, []);
    assert.deepEqual(doc.visible, ['presetPrev', 'presetName', 'presetNext', 'presetSave', 'presetBrowse', 'introHud']);
    // The browser normalises "7.00px" to "7px" when it reads the style back.
    assert.deepEqual(doc.slices, [-7, -5, -3, -1, 1, 3, 5, 7].map((z) => `translateZ(${z}px)`));
    assert.deepEqual(doc.faces, [...Array(8).fill('logo-slice'), 'logo-face logo-front', 'logo-face logo-back']);
    assert.deepEqual(doc.paths, ['#FFFFFF', '#FFFFFF', '#FFFFFF', '#20EA73']);
    assert.deepEqual(doc.svg, ['-10 -130 480.0 175', 'img', 'osk.']);
    assert.equal(doc.turned, 'rotateY(360deg) scale(1)');
    assert.equal(doc.opacity, '1');
    assert.deepEqual(doc.externalUrls, []);
  } finally {
    await page.close();
  }
});

test('the error box: failed loads, uncaught errors and rejections each print one line', async () => {
  const { page } = await openPage(harness);
  try {
    await page.evaluate(() => {
      const img = document.createElement('img');
      img.src = 'no-such-image.png';
      document.body.appendChild(img);
      setTimeout(() => {
        throw new Error('boom');
      });
      Promise.reject(new TypeError('bad value'));
      Promise.reject(undefined);
      Promise.reject('plain text');
      Promise.reject(Object.create(null));
    });
    await page.waitForFunction(() => (document.getElementById('vantro500-errbox')?.textContent.split('\n').length ?? 0) > 6);
    const lines = await errorLines(page);
    const box = await page.evaluate(() => {
      const s = getComputedStyle(document.getElementById('vantro500-errbox'));
      return [s.position, s.zIndex, s.whiteSpace];
    });
    assert.deepEqual(box, ['fixed', '999999', 'pre-wrap']);
    assert.equal(lines.length, 6, lines.join('\n'));
    assert.ok(lines.includes('[error] error @ ?:?:?'), lines.join('\n'));
    assert.ok(lines.some((l) => /^\[error\] Uncaught Error: boom @ \S+:\d+:\d+$/.test(l)), lines.join('\n'));
    for (const expected of ['[unhandledrejection] TypeError: bad value', '[unhandledrejection] undefined',
      '[unhandledrejection] plain text', '[unhandledrejection] [object Object]']) {
      assert.ok(lines.includes(expected), `${expected} missing from\n${lines.join('\n')}`);
    }
  } finally {
    await page.close();
  }
});

test('resizing: the canvas and camera follow the stage, and a zero-height stage does not break', async () => {
  const { page, pageErrors } = await openPage(harness);
  try {
    // After the tour, so that every resize places the resting shot again.
    await skipIntro(page);
    await page.setViewportSize({ width: 500, height: 700 });
    await page.waitForFunction(() => window.VANTRO500_PAGE.renderer.domElement.width === 500 * Math.min(2, devicePixelRatio));
    const resized = await page.evaluate(() => {
      const { camera, orbit } = window.VANTRO500_PAGE;
      return { aspect: camera.aspect, distance: camera.position.distanceTo(orbit.target) };
    });
    assert.ok(Math.abs(resized.aspect - 500 / 700) < 1e-12);
    assert.ok(resized.distance >= 225 && resized.distance <= 620);

    // The host may shrink the web view to nothing; only the size observer sees it.
    await page.evaluate(() => {
      const stage = document.getElementById('stage');
      stage.style.bottom = 'auto';
      stage.style.height = '0px';
    });
    await page.waitForFunction(() => window.VANTRO500_PAGE.renderer.domElement.height === 0);
    await waitFrames(page, 2);
    const flat = await page.evaluate(() => {
      const { camera } = window.VANTRO500_PAGE;
      return {
        aspect: camera.aspect,
        width: document.getElementById('stage').clientWidth,
        finite: camera.projectionMatrix.elements.every(Number.isFinite) && camera.position.toArray().every(Number.isFinite),
      };
    });
    assert.equal(flat.aspect, flat.width);
    assert.ok(flat.finite);

    // A narrow, very tall window: the hero framing would need more than 620 mm.
    await page.evaluate(() => {
      const stage = document.getElementById('stage');
      stage.style.bottom = '';
      stage.style.height = '';
    });
    await page.setViewportSize({ width: 200, height: 800 });
    await page.waitForFunction(() => window.VANTRO500_PAGE.renderer.domElement.width === 200 * Math.min(2, devicePixelRatio));
    const narrow = await page.evaluate(() => {
      const { camera, orbit } = window.VANTRO500_PAGE;
      return camera.position.distanceTo(orbit.target);
    });
    assert.ok(Math.abs(narrow - 620) < 1e-6, `camera at ${narrow} mm`);

    await waitFrames(page, 2);
    assert.deepEqual(await errorLines(page), []);
    assert.deepEqual(pageErrors, []);
  } finally {
    await page.close();
  }
});

test('the faceplate is drawn only when marked: none while idle, one after a change', async () => {
  const { page } = await openPage(harness);
  try {
    // One draw while the scene was built and one once the fonts had settled,
    // which already shows every change marked before it (the switches' starting
    // states, the first preset): the first frame has nothing left to draw.
    await waitFrames(page, 2);
    assert.equal(await page.evaluate(() => window.__probe.faceDraws), 2);

    // An idle second (and at least a few frames) draws nothing.
    const idleStart = await page.evaluate(() => window.__probe.faceDraws);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 1000)));
    await waitFrames(page, 3);
    assert.equal(await page.evaluate(() => window.__probe.faceDraws), idleStart);

    const probeValue = () =>
      page.evaluate(() => {
        // The DRIVE value is printed 9.3 mm below the knob at (13, 53) mm.
        const { faceTexture } = window.VANTRO500_PAGE;
        const ctx = faceTexture.image.getContext('2d');
        const px = 15.748;
        const x = 13 * px;
        const y = 2100 - (53 - 9.3) * px;
        const data = ctx.getImageData(x - 80, y - 26, 160, 32).data;
        let green = 0;
        for (let i = 0; i < data.length; i += 4) if (data[i + 1] > 150 && data[i] < 120) green++;
        return { green, version: faceTexture.version };
      });
    const before = await probeValue();

    // Two marks within one frame give one redraw and one upload.
    await page.evaluate(() => {
      const V = window.VANTRO500_PAGE;
      const drive = V.CONTROLS.find((c) => c.id === 'drive');
      drive.p = 1; // +18.0 dB: a longer text than 0.0 dB
      V.applyKnobVisual(drive);
      V.markFace();
      V.markFace();
    });
    await waitFrames(page, 3);
    const afterChange = await page.evaluate(() => window.__probe.faceDraws);
    assert.equal(afterChange, idleStart + 1);
    const after = await probeValue();
    assert.equal(after.version, before.version + 1);
    assert.ok(after.green > before.green * 1.3, `value print ${before.green} -> ${after.green} green pixels`);
    assert.ok(
      await page.evaluate(() => {
        const drive = window.VANTRO500_PAGE.CONTROLS.find((c) => c.id === 'drive');
        return Math.abs(drive.group.rotation.z + (135 * Math.PI) / 180) < 1e-12;
      }),
    );

    await waitFrames(page, 3);
    assert.equal(await page.evaluate(() => window.__probe.faceDraws), afterChange);
  } finally {
    await page.close();
  }
});

test('switch lamps and the meter source print', async () => {
  const { page } = await openPage(harness);
  try {
    const lamps = await page.evaluate(() =>
      window.VANTRO500_PAGE.CONTROLS.filter((c) => c.type === 'button').map((c) => [c.id, c.lit, c.ledMat.emissiveIntensity]),
    );
    assert.deepEqual(lamps, [['pre_in', true, 2.6], ['meter_src', false, 0], ['eq_in', true, 2.6]]);

    const sourcePrint = () =>
      page.evaluate(() => {
        // The meter source prints its state 5.4 mm above its switch at (13, 106.5) mm.
        const ctx = window.VANTRO500_PAGE.faceTexture.image.getContext('2d');
        const px = 15.748;
        const data = ctx.getImageData(13 * px - 40, 2100 - (106.5 + 5.4) * px - 16, 80, 20).data;
        let green = 0;
        let cyan = 0;
        for (let i = 0; i < data.length; i += 4) {
          const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
          if (g > 150 && b < 160 && r < 100) green++;
          if (g > 150 && b > 200 && r < 100) cyan++;
        }
        return { green, cyan, draws: window.__probe.faceDraws };
      });
    const inInput = await sourcePrint();
    assert.ok(inInput.green > 20 && inInput.cyan === 0, JSON.stringify(inInput));

    await page.evaluate(() => {
      const V = window.VANTRO500_PAGE;
      const src = V.CONTROLS.find((c) => c.id === 'meter_src');
      V.setButtonLit(src, true);
      V.setButtonLit(src, true);
    });
    await waitFrames(page, 3);
    const onOutput = await sourcePrint();
    assert.ok(onOutput.cyan > 20 && onOutput.green === 0, JSON.stringify(onOutput));
    assert.equal(onOutput.draws, inInput.draws + 1);
    assert.deepEqual(
      await page.evaluate(() => {
        const src = window.VANTRO500_PAGE.CONTROLS.find((c) => c.id === 'meter_src');
        return [src.lit, src.ledMat.emissiveIntensity, src.ledMat.transmission];
      }),
      [true, 2.6, 0],
    );
  } finally {
    await page.close();
  }
});

test('models: every control is built where the table puts it, with its picked parts', async () => {
  const { page } = await openPage(harness);
  try {
    const models = await page.evaluate(() => {
      const V = window.VANTRO500_PAGE;
      return {
        pickables: V.pickables.length,
        everyPickHasGroup: V.pickables.every((m) => m.userData.group && m.userData.group.userData.control),
        controls: V.CONTROLS.map((c) => ({
          id: c.id,
          kind: c.group.userData.kind,
          pos: c.group.position.toArray().map((v) => Math.round(v * 1000) / 1000),
          scale: Math.round(c.group.scale.x * 1000) / 1000,
          angle: c.group.rotation.z,
          p: c.p,
          picked: V.pickables.filter((m) => m.userData.group === c.group).length,
        })),
      };
    });
    assert.equal(models.pickables, 14 * 4 + 3 * 4);
    assert.ok(models.everyPickHasGroup);
    const byId = Object.fromEntries(models.controls.map((c) => [c.id, c]));
    assert.deepEqual(byId.drive.pos, [13 - 38.1, 53 - 66.675, 76.53].map((v) => Math.round(v * 1000) / 1000));
    assert.deepEqual([byId.lf_q.scale, byId.drive.scale, byId.pre_in.scale, byId.meter_src.scale], [0.62, 1, 0.7, 0.385]);
    for (const c of models.controls) {
      assert.equal(c.kind, c.id === 'pre_in' || c.id === 'eq_in' || c.id === 'meter_src' ? 'button' : 'knob', c.id);
      assert.equal(c.picked, 4, c.id);
      if (c.kind === 'knob') assert.ok(Math.abs(c.angle - -(c.p - 0.5) * 1.5 * Math.PI) < 1e-12, c.id);
    }
  } finally {
    await page.close();
  }
});
