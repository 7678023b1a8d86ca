// The intro tour: three slow camera moves with captions, then one brisk move to
// the hero shot, from which the module is operated. `introActive` is the one flag
// the rest of the page reads to know the tour is still running.
import * as THREE from './vendor/three.module.js';
import { camera, controls, placeCamera } from './scene.js';
import { INTRO_SHOTS, tourTick, approachFraction, easeOutCubic, heroPose, HERO_DUR } from './introMaths.js';

export let introActive = true;
// True once the hero transition has landed, for the rest of the page's life.
export let heroShotActive = false;
const tour = { idx: 0, timer: 0 };
let heroTween = null;
let els = null;

const shotPos = INTRO_SHOTS.map((s) => new THREE.Vector3(...s.pos));
const shotLook = INTRO_SHOTS.map((s) => new THREE.Vector3(...s.look));

function showCaption(idx) {
  els.kicker.textContent = INTRO_SHOTS[idx].title;
  els.body.textContent = INTRO_SHOTS[idx].text;
}

export function initIntro() {
  const $ = (id) => document.getElementById(id);
  els = { hud: $('introHud'), kicker: $('introKicker'), body: $('introBody'), bottom: $('hudBottom') };
  showCaption(0);
  els.bottom.hidden = true;
  controls.enabled = false;
  $('introSkip').addEventListener('click', endIntro);
}

// Tour step: glide toward the current shot, move on after its hold time. The
// orbit controls are not updated, so their limits do not apply to the shots.
export function updateIntro(dt) {
  const f = approachFraction(dt);
  camera.position.lerp(shotPos[tour.idx], f);
  controls.target.lerp(shotLook[tour.idx], f);
  camera.lookAt(controls.target);
  const step = tourTick(tour, dt);
  if (step === 'next') showCaption(tour.idx);
  else if (step === 'ended') endIntro();
}

export function endIntro() {
  if (!introActive) return;
  introActive = false;
  els.hud.hidden = true;
  els.bottom.hidden = false;
  beginHeroTransition();
}

export function placeHeroShot() {
  const pose = heroPose(camera.fov, camera.aspect);
  camera.position.set(...pose.pos);
  controls.target.set(...pose.target);
  camera.lookAt(controls.target);
  controls.update(); // applies the orbit limits (the distance range above all)
}

export function beginHeroTransition() {
  const fromPos = camera.position.clone();
  const fromTarget = controls.target.clone();
  placeHeroShot();
  const toPos = camera.position.clone();
  const toTarget = controls.target.clone();
  camera.position.copy(fromPos);
  controls.target.copy(fromTarget);
  camera.lookAt(controls.target);
  // Rotation stays off from here on; turning it off now also keeps a knob drag
  // that ends during the move from handing the user a rotatable view.
  controls.enableRotate = false;
  heroTween = { fromPos, fromTarget, toPos, toTarget, t: 0, dur: HERO_DUR };
}

function landHeroShot() {
  heroTween = null;
  heroShotActive = true;
  controls.enabled = true;
  controls.enableRotate = false;
}

export function updateHeroTransition(dt) {
  const tw = heroTween;
  tw.t += dt;
  const p = Math.min(1, tw.t / tw.dur);
  const e = easeOutCubic(p);
  camera.position.lerpVectors(tw.fromPos, tw.toPos, e);
  controls.target.lerpVectors(tw.fromTarget, tw.toTarget, e);
  camera.lookAt(controls.target);
  if (p >= 1) landHeroShot();
}

// Frame-loop step for the camera: the tour, else the move to the hero shot, else
// the orbit controls' own damping. Returns whether the camera is still on the
// move: the tour and the hero move are until they end; the orbit controls while
// their update moved the camera.
export function updateCamera(dt) {
  if (introActive) updateIntro(dt);
  else if (heroTween) updateHeroTransition(dt);
  else return controls.update();
  return true;
}

// After a size change: the tour frames its own shots; a running move to the hero
// shot is dropped and the hero shot taken at once; otherwise the current resting
// shot is framed anew (which also undoes any dolly).
export function reframeAfterResize() {
  if (introActive) return;
  if (heroTween) {
    landHeroShot();
    placeHeroShot();
    return;
  }
  if (heroShotActive) placeHeroShot();
  else placeCamera();
}

export function introState() {
  return { active: introActive, idx: tour.idx, timer: tour.timer, heroTween: !!heroTween, heroShotActive };
}
