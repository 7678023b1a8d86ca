// The frame loop's time step: the clock's advance since the previous frame,
// never more than 50 ms (a stall must not make animations jump), and a repeated
// clock reading counts as one 60 Hz frame so that everything still moves.
export const MAX_DT = 0.05;

export function frameStep(t, prevT) {
  const dt = Math.min(Math.max(t - prevT, 0), MAX_DT);
  return dt === 0 ? 1 / 60 : dt;
}
