// Module dimensions in millimetres. One world unit is one millimetre, +Y up, the
// panel facing +Z; the origin sits at the centre of the panel's width and height
// and halfway through the module's depth.

export const PW = 76.2; // panel width: two 500-series slots of 38.1 mm
export const PH = 133.35; // panel height
export const PD = 149.86; // depth
export const FACE_Z = PD / 2 + 1.6; // outer surface of the faceplate
export const CHASSIS_W = PW + 3;
export const CHASSIS_H = PH + 3;
export const FEET_H = 2.4;

// Panel coordinates (x from the panel's left edge, y from its bottom edge, h in
// front of the faceplate) as plain world coordinates. The scene wraps this in a
// Vector3 (`P`); keeping the arithmetic here lets it be checked without WebGL.
export function panelToWorld(x, y, h = 0) {
  return { x: x - PW / 2, y: y - PH / 2, z: FACE_Z + h };
}
