// The VU meter's arithmetic: the dial's scale, the demo beat, the readings in
// dBFS, the readout text, where the needle points and how it swings, and how the
// level brightens the scene. Kept free of the DOM and of three.js.

const DEG = Math.PI / 180;

// Marks spaced evenly by index, not by dB, over a sweep of ±62° from straight up.
export const VU_MARKS = [-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3];
export const VU_AMIN = -62;
export const VU_AMAX = 62;
export const VU_FLOOR = -60;
export const VU_CEIL = 3;

export function markAngleDeg(k) {
  return VU_AMIN + ((VU_AMAX - VU_AMIN) / (VU_MARKS.length - 1)) * k;
}

// 100 beats per minute, a harder kick on the first of every four beats.
export function demoLevel(t) {
  const beat = 60 / 100;
  const phase = (t % beat) / beat;
  const accent = Math.floor(t / beat) % 4 === 0;
  const punch = accent ? Math.exp(-phase * 5.5) * 0.64 : Math.exp(-phase * 8.5) * 0.32;
  return 0.42 + 0.05 * Math.sin(0.7 * t) + punch;
}

function clampDb(db) {
  return Math.min(Math.max(db, VU_FLOOR), VU_CEIL);
}

export function positionToDb(p) {
  return -40 + 40 * p;
}

// liveIn, liveOut: the plug-in's last meter positions, null before the first.
// Without live data the output is the input plus the OUTPUT knob's gain.
export function meterReadings(liveIn, liveOut, demo, outputDb) {
  const live = liveIn !== null;
  const lvl = live ? liveIn : demo;
  const input = clampDb(positionToDb(lvl));
  const output = live ? clampDb(positionToDb(liveOut)) : clampDb(input + outputDb);
  return { lvl, input, output };
}

export function lcdText(showOutput, reading) {
  const label = showOutput ? 'OUT' : 'IN ';
  let value;
  if (reading <= -59.5) value = '-inf';
  else value = (reading > 0 ? '+' : '') + reading.toFixed(1);
  return `${label}  ${value}`;
}

// The needle's rotation (radians, positive to the left) at which the printed
// scale shows the reading: linear in dB between adjacent marks, held at the ends.
export function needleTarget(db) {
  const m = VU_MARKS;
  let deg;
  if (db <= m[0]) deg = markAngleDeg(0);
  else if (db >= m[m.length - 1]) deg = markAngleDeg(m.length - 1);
  else {
    let k = 0;
    while (db > m[k + 1]) k++;
    const f = (db - m[k]) / (m[k + 1] - m[k]);
    deg = markAngleDeg(k) + f * (markAngleDeg(k + 1) - markAngleDeg(k));
  }
  return -deg * DEG;
}

export const NEEDLE_REST = -markAngleDeg(0) * DEG;
export const SPRING_K = 65;
export const SPRING_DAMP = 9;

// One step of a lightly underdamped spring, velocity first.
export function springStep(angle, vel, target, dt) {
  const v = vel + (SPRING_K * (target - angle) - SPRING_DAMP * vel) * dt;
  return { angle: angle + v * dt, vel: v };
}

// Whether the needle has come to rest on its target: so close, and so slow, that
// all the swing it has left moves it by less than the smallest rotation a drawn
// frame can show (the redraw watch keeps rotations to about 2e-7).
export const NEEDLE_REST_ANGLE = 1e-8;
export const NEEDLE_REST_SPEED = 1e-7;

export function needleAtRest(angle, vel, target) {
  return Math.abs(target - angle) <= NEEDLE_REST_ANGLE && Math.abs(vel) <= NEEDLE_REST_SPEED;
}

// Only brightness follows the level; no colour changes.
export function levelLights(lvl) {
  return {
    rim: 0.22 + 0.85 * lvl,
    badgeGlow: 0.32 + 0.55 * lvl,
    ventGlow: 0.4 + 0.6 * lvl,
    exposure: 1.08 + 0.14 * lvl,
  };
}
