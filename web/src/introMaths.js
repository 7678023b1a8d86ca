// The intro tour's shots and timing, and the hero shot's framing, kept free of
// three.js so the camera arithmetic can be checked on its own.
import { PW, PH } from './dimensions.js';
import { fitDistanceFor } from './framing.js';

export const INTRO_SHOTS = [
  {
    pos: [-95, 34, 205],
    look: [-25, -4, 40],
    title: 'INPUT STAGE',
    text: 'IN bypasses the preamp. DRIVE and OUTPUT stage the gain, MIX blends dry/wet, and the VU meter above reads input or output level in dBFS.',
  },
  {
    pos: [150, 46, 235],
    look: [13, -4, 40],
    title: 'EQ SECTION',
    text: 'A three-band parametric EQ, LOW, MID and HIGH stacked top to bottom, each with its own frequency, Q and gain, plus a high-pass filter and saturation.',
  },
  {
    pos: [18, 20, 255],
    look: [0, 7, 0],
    title: 'SAVE YOUR SETTINGS',
    text: 'The centre screen shows the loaded preset. Step through presets with the arrows above it, or press SAVE and type a name to keep your own.',
  },
];

export const INTRO_HOLD = 4.4;
export const HERO_DUR = 1.1;
const APPROACH_RATE = 0.55;

// The share of the remaining way the camera covers in one frame: an exponential
// approach that does not depend on the frame rate.
export function approachFraction(dt) {
  return 1 - Math.exp(-APPROACH_RATE * dt);
}

// Advances the tour's clock by one frame. Returns what happened: the shot moved
// on (`next`), or the last shot is over (`ended`).
export function tourTick(tour, dt) {
  tour.timer += dt;
  if (!(tour.timer > INTRO_HOLD)) return null;
  tour.timer = 0;
  if (tour.idx < INTRO_SHOTS.length - 1) {
    tour.idx++;
    return 'next';
  }
  return 'ended';
}

// Brisk start, gentle landing.
export function easeOutCubic(p) {
  return 1 - Math.pow(1 - p, 3);
}

export const HERO_TARGET = [0, -1.5, 18];
const HERO_AZIMUTH = (-2.5 * Math.PI) / 180;

// The resting view: the panel with margins, a little to the left and slightly
// raised, before the orbit controls apply their distance limits.
export function heroPose(fovDeg, aspect) {
  const d = fitDistanceFor(PW * 1.15, PH * 1.35, fovDeg, aspect);
  const [tx, ty, tz] = HERO_TARGET;
  return {
    distance: d,
    pos: [tx + Math.sin(HERO_AZIMUTH) * d, ty + 0.05 * d, tz + Math.cos(HERO_AZIMUTH) * d],
    target: [...HERO_TARGET],
  };
}
