import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createControls, findControl } from '../../../web/src/controls.js';
import { parseTypedValue, nearestValue, valuePrintPoint, valueHitRadius } from '../../../web/src/valueEntry.js';

test('typed text: decimal comma, trailing unit, leading blanks; no number means no change', () => {
  const cases = [
    ['2,5', 2.5],
    ['12dB', 12],
    [' 3', 3],
    ['-4.25 dB', -4.25],
    ['1e1', 10],
    ['1,5,5', 1.5],
    ['1.5,5', 1.5],
    ['+7', 7],
    ['.5', 0.5],
    ['abc', null],
    ['', null],
    ['dB 3', null],
    ['Infinity', null],
    ['-', null],
  ];
  for (const [text, expected] of cases) assert.equal(parseTypedValue(text), expected, JSON.stringify(text));
});

test('the nearer printed value within its radius is edited; ties go to the earlier knob', () => {
  const controls = createControls();
  const k = (id) => findControl(controls, id);
  const pts = [
    { control: k('drive'), x: 100, y: 100 },
    { control: k('mix'), x: 140, y: 100 },
    { control: k('lf_q'), x: 300, y: 300 },
  ];
  const cases = [
    [{ x: 110, y: 100 }, 'drive'],
    [{ x: 125, y: 100 }, 'mix'],
    [{ x: 120, y: 100 }, 'drive'], // equal distance
    [{ x: 100, y: 127.9 }, 'drive'],
    [{ x: 100, y: 128 }, null], // exactly the radius is out
    [{ x: 300, y: 319.9 }, 'lf_q'],
    [{ x: 300, y: 320 }, null], // a mini knob's radius is 20
    [{ x: 500, y: 500 }, null],
  ];
  for (const [click, expected] of cases) {
    const hit = nearestValue(pts, click);
    assert.equal(hit ? hit.control.id : null, expected, JSON.stringify(click));
  }
  assert.deepEqual([valueHitRadius(k('drive')), valueHitRadius(k('mid_q'))], [28, 20]);
  // The print sits 9.3 mm (mini 5.8 mm) below the knob, 0.6 mm proud of the face.
  assert.deepEqual(valuePrintPoint(k('drive')), { x: 13, y: 53 - 9.3, h: 0.6 });
  assert.deepEqual(valuePrintPoint(k('hf_q')), { x: 50.8, y: 32 - 5.8, h: 0.6 });
});
