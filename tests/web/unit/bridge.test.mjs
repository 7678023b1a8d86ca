import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createControls, findControl, valueOf } from '../../../web/src/controls.js';
import * as bridge from '../../../web/src/bridge.js';
import { knobText, switchText, learnPromptText, learnNeedsPluginText, learnEndedText } from '../../../web/src/readoutTexts.js';

// A scripted page object: records what is sent and lets the test deliver events.
function scriptedJuce({ init, backend = true } = {}) {
  const sent = [];
  const listeners = {};
  const juce = {};
  if (init !== undefined) juce.initialisationData = init;
  if (backend) {
    juce.backend = {
      emitEvent: (name, payload) => sent.push([name, JSON.parse(JSON.stringify(payload))]),
      addEventListener: (name, fn) => (listeners[name] ??= []).push(fn),
    };
  }
  return { win: { __JUCE__: juce }, sent, listeners, push: (name, p) => (listeners[name] ?? []).forEach((fn) => fn(p)) };
}

// The page's view of applying: what changed on screen, with applyKnobVisual and
// setButtonLit reporting as the real ones do.
function view() {
  const controls = createControls();
  const v = {
    controls,
    marks: 0,
    applyKnobVisual: (c) => bridge.notifyNative(c),
    setButtonLit: (c, lit) => {
      c.lit = !!lit;
      bridge.notifySwitch(c);
    },
    markFace: () => v.marks++,
  };
  return v;
}
const byId = (v, id) => findControl(v.controls, id);

test('demo mode: no page object, or one without a backend, sends nothing and listens to nothing', () => {
  for (const win of [{}, { __JUCE__: null }, { __JUCE__: {} }, { __JUCE__: { backend: {} } }]) {
    bridge.connectBridge(win);
    assert.equal(bridge.hasBridge(), false);
    const v = view();
    bridge.startBridge(v);
    const drive = byId(v, 'drive');
    bridge.notifyNative(drive);
    bridge.notifySwitch(byId(v, 'pre_in'));
    bridge.notifyGesture('drive', true);
    assert.equal(bridge.armMidiLearn('drive'), false);
    bridge.listenForStatus(() => assert.fail('no listener in demo mode'));
  }
  // Boot data without a backend is still applied.
  const s = scriptedJuce({ backend: false, init: { vantro500: [{ params: [{ id: 'drive', value: 6 }] }] } });
  bridge.connectBridge(s.win);
  const v = view();
  bridge.startBridge(v);
  assert.equal(valueOf(byId(v, 'drive')), 6);
  assert.equal(bridge.hasBridge(), false);
});

test('the three page events carry their payloads as numbers, 1/0 and a boolean', () => {
  const s = scriptedJuce();
  bridge.connectBridge(s.win);
  const v = view();
  const drive = byId(v, 'drive');
  drive.p = 0.75;
  bridge.notifyNative(drive);
  const pre = byId(v, 'pre_in');
  for (const lit of [false, true]) {
    pre.lit = lit;
    bridge.notifySwitch(pre);
  }
  const src = byId(v, 'meter_src');
  src.lit = true;
  bridge.notifySwitch(src); // the page's own switch is never sent
  bridge.notifyGesture('drive', true);
  bridge.notifyGesture('drive', false);
  assert.equal(bridge.armMidiLearn('lf_gain'), true);
  assert.deepEqual(s.sent, [
    ['setParam', { id: 'drive', value: 9 }],
    ['setParam', { id: 'pre_in', value: 0 }],
    ['setParam', { id: 'pre_in', value: 1 }],
    ['gesture', { id: 'drive', begin: true }],
    ['gesture', { id: 'drive', begin: false }],
    ['midiLearn', { action: 'arm', id: 'lf_gain' }],
  ]);

  // The echo guard holds back values, not gestures.
  s.sent.length = 0;
  bridge.withEchoGuard(() => {
    bridge.notifyNative(drive);
    bridge.notifySwitch(pre);
    bridge.notifyGesture('drive', true);
  });
  assert.equal(bridge.applyingFromNative, false);
  assert.deepEqual(s.sent, [['gesture', { id: 'drive', begin: true }]]);
});

test('applying values: unknown ids skipped, knobs clamped, switches lit from 0.5, nothing echoed', () => {
  const s = scriptedJuce({ init: { vantro500: [{ params: [{ id: 'pre_in', value: 0 }, { id: 'drive', value: -3 }] }] } });
  bridge.connectBridge(s.win);
  const v = view();
  bridge.startBridge(v);
  assert.equal(byId(v, 'pre_in').lit, false);
  assert.equal(valueOf(byId(v, 'drive')), -3);
  // Listened to from the connection on; startBridge and listenForStatus set what they do.
  assert.deepEqual(Object.keys(s.listeners), ['params', 'meter', 'status']);

  s.push('params', [
    { id: 'nope', value: 1 },
    { id: 'lf_freq', value: 90 },
    { id: 'eq_in', value: 0.49 },
    { id: 'mix', value: 250 },
    { id: 'hpf', value: -5 },
  ]);
  assert.ok(Math.abs(byId(v, 'lf_freq').p - Math.log(90 / 40) / Math.log(17.5)) < 1e-12);
  assert.equal(byId(v, 'eq_in').lit, false);
  assert.equal(byId(v, 'mix').p, 1);
  assert.equal(byId(v, 'hpf').p, 0);
  s.push('params', [{ id: 'eq_in', value: 0.5 }]);
  assert.equal(byId(v, 'eq_in').lit, true);
  assert.deepEqual(s.sent, []);
  assert.equal(v.marks, 3); // the boot list and two events

  // Ill-formed payloads and items change nothing and throw nothing.
  const before = JSON.stringify(v.controls.map((c) => [c.p, c.lit]));
  for (const bad of [null, 7, 'x', { id: 'drive', value: 1 }, [null, 3, 'drive', [1], { id: 'drive' },
    { id: 'drive', value: '5' }, { id: 'drive', value: NaN }, { value: 2 }]]) {
    s.push('params', bad);
  }
  assert.equal(JSON.stringify(v.controls.map((c) => [c.p, c.lit])), before);
  assert.deepEqual(s.sent, []);
});

test('events held while the page is built arrive afterwards, in order, and none before', () => {
  const s = scriptedJuce();
  bridge.connectBridge(s.win);
  bridge.holdEvents();
  // Before the handlers exist: a half-built page must not see them.
  s.push('params', [{ id: 'drive', value: 6 }]);
  s.push('meter', { in: 0.5, out: 0.25 });
  const v = view();
  bridge.startBridge(v);
  const outcomes = [];
  bridge.listenForStatus((o) => outcomes.push(o));
  s.push('status', { midiLearn: 'mix', midiMap: [] });
  s.push('params', [{ id: 'drive', value: -3 }]);
  s.push('status', { midiLearn: '', midiMap: [{ cc: 7, id: 'mix' }] });
  assert.equal(valueOf(byId(v, 'drive')), 0);
  assert.equal(bridge.liveMeterIn, null);
  assert.deepEqual(outcomes, []);

  bridge.releaseEvents();
  assert.equal(valueOf(byId(v, 'drive')), -3); // the later value wins
  assert.deepEqual([bridge.liveMeterIn, bridge.liveMeterOut], [0.5, 0.25]);
  assert.deepEqual(outcomes, [{ id: 'mix', cc: 7 }]);
  assert.equal(v.marks, 2);
  // Released: events apply at once.
  s.push('meter', { in: 1, out: 1 });
  assert.equal(bridge.liveMeterIn, 1);
  assert.deepEqual(s.sent, []);
});

test('boot data: the first element under "vantro500"; anything else leaves the defaults', () => {
  const defaults = JSON.stringify(view().controls.map((c) => [c.id, c.p]));
  const cases = [
    // [initialisationData, drive value after start-up]
    [undefined, 0],
    [{}, 0],
    [{ vantro500: [] }, 0],
    [{ vantro500: [null] }, 0],
    [{ vantro500: [[{ id: 'drive', value: 5 }]] }, 0],
    [{ vantro500: ['text'] }, 0],
    [{ vantro500: { params: [{ id: 'drive', value: 5 }] } }, 0],
    [{ vantro500: [{}] }, 0],
    [{ vantro500: [{ params: 'x' }] }, 0],
    [{ vantro500: [{ params: [{ id: 'drive', value: 5 }] }, { params: [{ id: 'drive', value: 7 }] }] }, 5],
    [{ other: [{ params: [{ id: 'drive', value: 5 }] }] }, 0],
  ];
  for (const [init, drive] of cases) {
    const s = scriptedJuce({ init });
    bridge.connectBridge(s.win);
    const v = view();
    bridge.startBridge(v);
    assert.equal(valueOf(byId(v, 'drive')), drive, JSON.stringify(init));
    if (drive === 0) assert.equal(JSON.stringify(v.controls.map((c) => [c.id, c.p])), defaults);
    assert.deepEqual(s.sent, []);
  }
});

test('meter events: stored once well-formed, nothing before the first', () => {
  const s = scriptedJuce();
  bridge.connectBridge(s.win);
  bridge.startBridge(view());
  assert.deepEqual([bridge.liveMeterIn, bridge.liveMeterOut], [null, null]);
  s.push('meter', { in: 'loud', out: 1 });
  s.push('meter', null);
  assert.deepEqual([bridge.liveMeterIn, bridge.liveMeterOut], [null, null]);
  s.push('meter', { in: 0.5, out: 1.3 });
  assert.deepEqual([bridge.liveMeterIn, bridge.liveMeterOut], [0.5, 1.3]);
});

test('what may change the picture is reported: params and status always, a meter only when it moved', () => {
  const s = scriptedJuce();
  bridge.connectBridge(s.win);
  bridge.holdEvents();
  const v = view();
  bridge.startBridge(v);
  bridge.listenForStatus(() => {});
  let changes = 0;
  bridge.whenChanged(() => changes++);

  // Held events report when they are applied.
  s.push('meter', { in: 0, out: 0 });
  assert.equal(changes, 0);
  bridge.releaseEvents();
  assert.equal(changes, 1, 'the first meter');

  const cases = [
    // event, payload, reported?
    ['meter', { in: 0, out: 0 }, false],
    ['meter', { in: 0, out: 0 }, false],
    ['meter', { in: 0, out: 0.001 }, true],
    ['meter', { in: 0.2, out: 0.001 }, true],
    ['meter', { in: 0.2, out: 0.001 }, false],
    ['meter', { in: 'loud', out: 1 }, false],
    ['meter', null, false],
    ['params', [{ id: 'drive', value: 3 }], true],
    ['params', [{ id: 'drive', value: 3 }], true],
    ['status', { midiLearn: 'mix', midiMap: [] }, true],
  ];
  for (const [name, payload, reported] of cases) {
    const before = changes;
    s.push(name, payload);
    assert.equal(changes - before, reported ? 1 : 0, `${name} ${JSON.stringify(payload)}`);
  }

  // A new connection forgets the listener.
  const again = scriptedJuce();
  bridge.connectBridge(again.win);
  bridge.startBridge(view());
  const before = changes;
  again.push('params', [{ id: 'drive', value: 1 }]);
  assert.equal(changes, before);
});

test('learn outcome: shown only when a learn in progress ends', () => {
  const s = scriptedJuce();
  bridge.connectBridge(s.win);
  const outcomes = [];
  bridge.listenForStatus((o) => outcomes.push(o));
  const status = (midiLearn, midiMap = []) => ({ midiLearn, midiMap });
  const steps = [
    // [payload, outcome expected]
    [status('', [{ cc: 74, id: 'drive' }]), null], // while idle: only updates
    [status('drive', [{ cc: 74, id: 'drive' }]), null],
    [status('mix', [{ cc: 74, id: 'drive' }]), null], // one id to another
    [status('', [{ cc: 74, id: 'drive' }]), { id: 'mix', cc: null }], // cancelled: no binding for mix
    [status('drive'), null],
    [status('', [{ cc: 10, id: 'mix' }, { cc: 74, id: 'drive' }, { cc: 75, id: 'drive' }]), { id: 'drive', cc: 74 }],
    [null, null], // a missing payload keeps the status
    [status('sat'), null],
    [{ midiLearn: 3, midiMap: 'x' }, { id: 'sat', cc: null }], // ill-typed fields read as none
  ];
  for (const [payload, expected] of steps) {
    const before = outcomes.length;
    s.push('status', payload);
    assert.deepEqual(outcomes.slice(before), expected ? [expected] : [], JSON.stringify(payload));
  }
  assert.deepEqual(bridge.midiStatus, { midiLearn: '', midiMap: [] });
  assert.deepEqual(s.sent, []);
});

test('readout texts', () => {
  const controls = createControls();
  const k = (id, patch = {}) => Object.assign({ ...findControl(controls, id) }, patch);
  const cases = [
    [knobText(k('drive', { p: 7 / 12 })), 'DRIVE  +3.0 dB'],
    [knobText(k('mix')), 'MIX  100 %'],
    [knobText(k('lf_q')), 'LF Q  0.70'],
    [switchText(k('pre_in', { lit: true })), 'IN  ENGAGED'],
    [switchText(k('eq_in', { lit: false })), 'EQ  BYPASSED'],
    [switchText(k('meter_src', { lit: true })), 'METER SOURCE  OUTPUT'],
    [switchText(k('meter_src', { lit: false })), 'METER SOURCE  INPUT'],
    [learnPromptText(k('sat')), 'SAT  MIDI LEARN - move a control...'],
    [learnNeedsPluginText(k('hf_gain')), 'HF GAIN  MIDI learn needs the plug-in'],
    [learnEndedText(k('drive'), 74), 'DRIVE  -> MIDI CC 74'],
    [learnEndedText(k('drive'), 0), 'DRIVE  -> MIDI CC 0'],
    [learnEndedText(k('drive'), null), 'DRIVE  MIDI LEARN - move a control...'],
  ];
  for (const [actual, expected] of cases) assert.equal(actual, expected);
});
