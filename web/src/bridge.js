// The page's side of the plug-in bridge. Inside the plug-in the web view injects
// window.__JUCE__: events leave through its backend's emitEvent, arrive through
// its addEventListener, and the plug-in's state at set-up waits in its
// initialisationData. Without a backend the page runs in demo mode: it sends
// nothing and listens to nothing. The choice is made once, when the page starts.
//
// Kept free of the DOM and of three.js: what applying a value does on screen is
// handed in by the caller (a "view"), so Node can check the rules.
import { valueOf, pFromValue, findControl } from './controls.js';

export let JUCE = null;
export let JUCE_BACKEND = null;
// The echo guard: raised only while values that came from the plug-in (or the
// page's own starting switch states) are applied, so none of them is sent back.
export let applyingFromNative = false;
// Meter positions of the latest "meter" event (0 = -40 dBFS, 1 = 0 dBFS, up to
// 1.3); null until the first one arrives.
export let liveMeterIn = null;
export let liveMeterOut = null;
export let midiStatus = { midiLearn: '', midiMap: [] };

// The engine's events are listened to from the moment the bridge connects; what
// they do is set by startBridge and listenForStatus. While the page is still
// being built they are held and then delivered in arrival order, so none finds
// a half-built page and none is lost.
const EVENTS = ['params', 'meter', 'status'];
let handlers = {};
let held = false;
let heldEvents = [];

// Called after each delivered event that may have changed the picture: every
// "params" and "status", and a "meter" whose levels differ from the last. A
// silent host's meter, the same on every tick, changes nothing.
let onChange = () => {};

export function whenChanged(fn) {
  onChange = typeof fn === 'function' ? fn : () => {};
}

function deliver(name, payload) {
  if (held) {
    heldEvents.push([name, payload]);
    return;
  }
  const fn = handlers[name];
  if (!fn) return;
  const meterIn = liveMeterIn;
  const meterOut = liveMeterOut;
  fn(payload);
  if (name === 'meter' && liveMeterIn === meterIn && liveMeterOut === meterOut) return;
  onChange();
}

export function holdEvents() {
  held = true;
}

export function releaseEvents() {
  held = false;
  const queue = heldEvents;
  heldEvents = [];
  for (const [name, payload] of queue) deliver(name, payload);
}

// Switches whose state the engine holds; the meter-source switch is the page's own.
const ENGINE_SWITCHES = new Set(['pre_in', 'eq_in']);

export function connectBridge(win) {
  const juce = win && win.__JUCE__;
  JUCE = juce && typeof juce === 'object' ? juce : null;
  const backend = JUCE && JUCE.backend;
  // A backend that cannot send or listen would only throw on every use.
  JUCE_BACKEND =
    backend && typeof backend.emitEvent === 'function' && typeof backend.addEventListener === 'function'
      ? backend
      : null;
  applyingFromNative = false;
  liveMeterIn = null;
  liveMeterOut = null;
  midiStatus = { midiLearn: '', midiMap: [] };
  handlers = {};
  onChange = () => {};
  held = false;
  heldEvents = [];
  if (JUCE_BACKEND) for (const name of EVENTS) JUCE_BACKEND.addEventListener(name, (p) => deliver(name, p));
}

export function hasBridge() {
  return JUCE_BACKEND !== null;
}

function emit(name, payload) {
  JUCE_BACKEND.emitEvent(name, payload);
}

// applyKnobVisual calls this for every knob change.
export function notifyNative(c) {
  if (!JUCE_BACKEND || applyingFromNative) return;
  emit('setParam', { id: c.id, value: valueOf(c) });
}

// setButtonLit calls this for every switch change.
export function notifySwitch(c) {
  if (!JUCE_BACKEND || applyingFromNative || !ENGINE_SWITCHES.has(c.id)) return;
  emit('setParam', { id: c.id, value: c.lit ? 1 : 0 });
}

// Host change gestures frame a knob drag; they come only from the user, so the
// echo guard does not hold them back.
export function notifyGesture(id, begin) {
  if (!JUCE_BACKEND) return;
  emit('gesture', { id, begin: !!begin });
}

// Returns whether the request went out (false in demo mode).
export function armMidiLearn(id) {
  if (!JUCE_BACKEND) return false;
  emit('midiLearn', { action: 'arm', id });
  return true;
}

export function withEchoGuard(fn) {
  applyingFromNative = true;
  try {
    fn();
  } finally {
    applyingFromNative = false;
  }
}

const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// Applies a list of { id, value } in real units without echoing it. Items that
// name no control, or carry no number, are skipped; a payload that is not a list
// changes nothing. view: { controls, applyKnobVisual(c), setButtonLit(c, lit),
// markFace(), and optionally applied(), called once the list is applied }.
export function applyValueList(list, view) {
  if (!Array.isArray(list)) return;
  withEchoGuard(() => {
    for (const item of list) {
      if (!isObject(item) || !isNumber(item.value)) continue;
      const c = findControl(view.controls, item.id);
      if (!c) continue;
      if (c.type === 'knob') {
        c.p = pFromValue(c, item.value);
        view.applyKnobVisual(c);
      } else {
        view.setButtonLit(c, item.value >= 0.5);
      }
    }
  });
  view.markFace();
  if (view.applied) view.applied();
}

// The "params" list of the first boot value under "vantro500", or null when there
// is none: no page object, no such key, an empty list or a first element that is
// not an object. A boot object without "params" holds an empty list.
export function bootParams() {
  const data = JUCE && JUCE.initialisationData;
  if (!isObject(data)) return null;
  const list = data.vantro500;
  if (!Array.isArray(list) || list.length === 0 || !isObject(list[0])) return null;
  const params = list[0].params;
  return Array.isArray(params) ? params : [];
}

// Boot data is applied with or without a backend; the listeners need one.
export function startBridge(view) {
  const params = bootParams();
  if (params) applyValueList(params, view);
  if (!JUCE_BACKEND) return;
  handlers.params = (list) => applyValueList(list, view);
  handlers.meter = takeMeter;
}

export function takeMeter(m) {
  if (!isObject(m) || !isNumber(m.in) || !isNumber(m.out)) return;
  liveMeterIn = m.in;
  liveMeterOut = m.out;
}

// Takes a "status" payload. Returns { id, cc } when it ends the learn that was in
// progress (cc null when the id got no binding, i.e. the learn was cancelled),
// otherwise null: a status while idle, or one whose learn id merely changes to
// another id, shows nothing.
export function takeStatus(payload) {
  const before = midiStatus.midiLearn;
  if (!isObject(payload)) return null;
  midiStatus = {
    midiLearn: typeof payload.midiLearn === 'string' ? payload.midiLearn : '',
    midiMap: Array.isArray(payload.midiMap) ? payload.midiMap.filter(isObject) : [],
  };
  if (before === '' || midiStatus.midiLearn !== '') return null;
  const binding = midiStatus.midiMap.find((b) => b.id === before);
  return { id: before, cc: binding ? binding.cc : null };
}

export function listenForStatus(onLearnEnded) {
  if (!JUCE_BACKEND) return;
  handlers.status = (payload) => {
    const ended = takeStatus(payload);
    if (ended) onLearnEnded(ended);
  };
}
