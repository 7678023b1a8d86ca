// Angles and camera distances shared by the models, the framing and the tests.

const DEG = Math.PI / 180;

// Knob rotation about the panel normal: +135° (lower left) at p = 0, straight up
// at 0.5, -135° (lower right) at 1. Positive turns counter-clockwise from the front.
export function knobAngle(p) {
  return -(p - 0.5) * 270 * DEG;
}

// Camera distance at which a region widthMm × heightMm fills a view with the given
// vertical field of view (degrees) and aspect ratio: whichever axis is tighter wins,
// so a framing fits any window shape.
export function fitDistanceFor(widthMm, heightMm, fovDeg, aspect) {
  const v = fovDeg * DEG;
  const tanV = Math.tan(v / 2);
  const tanH = tanV * aspect; // tan of half the horizontal field of view
  return Math.max(heightMm / 2 / tanV, widthMm / 2 / tanH);
}
