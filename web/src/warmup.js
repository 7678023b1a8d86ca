// Work done while the splash is still up, so that the first frames after it cost
// no more than later ones: every texture is uploaded, every material's program
// is compiled for the scene's lights, fog and shadows, and one frame is drawn
// under the splash, which also draws the key light's shadow map and lets the GL
// driver build what it builds on a first draw. None of it shows: the splash
// covers the canvas, and the first frame after it is drawn afresh.
//
// The GL works in its own process or threads; the page's thread must not wait
// for it, or the splash would stall and hide late. So the page queues the work
// and then waits for a fence without blocking, before anything that would make
// it wait (a program's first use, an upload).
import { runInSlices } from './slices.js';
import { casterPose } from './redraw.js';

const FENCE_POLL_MS = 16;
const FENCE_GIVE_UP_MS = 20000;

function texturesOf(material) {
  return Object.values(material).filter((v) => v && v.isTexture);
}

// A mesh holds one material, or a list of them for its groups of faces.
function materialsOf(mesh) {
  return Array.isArray(mesh.material) ? mesh.material : [mesh.material];
}

// Resolves once the GL has done everything queued so far, polling a fence
// between tasks. Without fences (WebGL 1) it only yields.
async function glDone(gl, { yieldNow, sleep, now }) {
  if (typeof gl.fenceSync !== 'function') return yieldNow();
  const fence = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (!fence) return yieldNow();
  gl.flush();
  const t0 = now();
  try {
    while (gl.getSyncParameter(fence, gl.SYNC_STATUS) !== gl.SIGNALED && now() - t0 < FENCE_GIVE_UP_MS) {
      await sleep(FENCE_POLL_MS);
    }
  } finally {
    gl.deleteSync(fence);
  }
  return undefined;
}

// stillWaiting(): false once the page has started, which ends the warm-up where
// it stands (the first frames then do what is left, as they would anyway).
// prepareView(): sizes the canvas and places the camera as the start will.
// Resolves with the shadow casters' pose when the warm frame has been drawn,
// null when the page started first.
export async function warmUp({ renderer, scene, camera, prepareView, stillWaiting, yieldNow, sleep, now }) {
  const gl = renderer.getContext();
  const timing = { yieldNow, sleep, now };
  const meshes = [];
  const textures = new Set();
  scene.traverse((o) => {
    if (!o.material) return;
    meshes.push(o);
    for (const m of materialsOf(o)) texturesOf(m).forEach((t) => textures.add(t));
  });
  const guarded = (fn) => () => {
    if (stillWaiting()) fn();
  };

  await glDone(gl, timing);
  // Uploads first, while the GL is idle: an upload waits for whatever is queued.
  await runInSlices([...textures].map((t) => guarded(() => renderer.initTexture(t))), timing);
  // One mesh at a time: a program already built for an earlier one is reused.
  await runInSlices(meshes.map((mesh) => guarded(() => renderer.compile(mesh, camera, scene))), timing);
  await glDone(gl, timing);
  // A GL may compile only when a program's status is first asked for, and the
  // page then waits: ask one program at a time, a task each, so that the wait
  // comes in pieces the splash's timer can run between.
  const programs = new Set();
  for (const mesh of meshes) {
    for (const m of materialsOf(mesh)) {
      const program = renderer.properties.get(m).currentProgram;
      if (program) programs.add(program);
    }
  }
  await runInSlices([...programs].map((program) => guarded(() => program.getUniforms())), timing);
  if (!stillWaiting()) return null;
  prepareView();
  renderer.render(scene, camera);
  const pose = casterPose(scene);
  await glDone(gl, timing);
  return pose;
}

// At the start: the shadow map drawn under the splash is kept unless a caster
// has moved since (the plug-in may have turned a knob meanwhile).
export function shadowStillFits(scene, poseAtWarmUp) {
  return poseAtWarmUp !== null && casterPose(scene).equals(poseAtWarmUp);
}
