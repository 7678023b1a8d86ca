// Whether a frame needs drawing: the frame loop runs while anything moves (and
// waits, asking for no frames, when nothing does; frameLoop.js), and in the
// frames it runs the renderer is called only when the picture would differ from
// the one last drawn. Rather than trusting every writer to report its changes, each frame
// takes a snapshot of everything the renderer hands the GPU: every object's
// transform, visibility and geometry versions, every material's and light's
// values, the textures' versions, the camera's matrices, the exposure and the
// drawing-buffer size. The snapshot is kept in single precision, as the GPU
// receives it, so values that only drift below what a uniform can carry (a
// needle or a camera closing in on its rest) stop drawing once they are
// equal as the GPU would see them. A change anywhere that is not one of these
// numbers (a resize that resets the canvas, a restored context) asks for a
// frame with request().
//
// Kept free of the DOM and of three.js imports: it reads the objects' public
// fields, so Node can check it against real three.js objects.

const NONE = -3.0e38; // stands for null/undefined in the snapshot

class Snapshot {
  constructor() {
    this.buf = new Float32Array(2048);
    this.n = 0;
  }

  reset() {
    this.n = 0;
  }

  // Called some ten thousand times a frame: it stays small, and like the rest of
  // the snapshot's writing allocates nothing once the buffer has reached the
  // scene's size, so a page at rest leaves the garbage collector nothing to do.
  push(v) {
    if (this.n === this.buf.length) this.grow();
    this.buf[this.n++] = v;
  }

  grow() {
    const grown = new Float32Array(this.buf.length * 2);
    grown.set(this.buf);
    this.buf = grown;
  }

  bool(b) {
    this.push(b ? 1 : 0);
  }

  xy(v) {
    this.push(v.x);
    this.push(v.y);
  }

  xyz(v) {
    this.push(v.x);
    this.push(v.y);
    this.push(v.z);
  }

  // Rotations as quaternions, offset by 2 so that their precision is absolute
  // (about 2e-7, an angle far below a pixel of anything on screen): a needle
  // settling on zero would otherwise keep drawing down to the smallest float.
  quaternion(q) {
    this.push(q.x + 2);
    this.push(q.y + 2);
    this.push(q.z + 2);
    this.push(q.w + 2);
  }

  matrix(m) {
    const e = m.elements;
    for (let i = 0; i < e.length; i++) this.push(e[i]);
  }

  colour(c) {
    this.push(c.r);
    this.push(c.g);
    this.push(c.b);
  }

  equals(other) {
    if (this.n !== other.n) return false;
    const a = this.buf;
    const b = other.buf;
    for (let i = 0; i < this.n; i++) {
      // NaN reads as equal to NaN: a value that stays NaN is no change.
      if (a[i] !== b[i] && (a[i] === a[i] || b[i] === b[i])) return false;
    }
    return true;
  }
}

function writeTexture(s, t) {
  s.push(t.id);
  s.push(t.version);
  s.xy(t.offset);
  s.xy(t.repeat);
  s.push(t.rotation);
  s.xy(t.center);
  s.push(t.wrapS);
  s.push(t.wrapT);
  s.push(t.magFilter);
  s.push(t.minFilter);
  s.push(t.anisotropy);
}

// Any value a material or scene may hold: numbers and flags as they are,
// colours, vectors and textures by their parts; names and other text are not
// drawn and are left out.
function writeValue(s, v) {
  if (typeof v === 'number') s.push(v);
  else if (typeof v === 'boolean') s.bool(v);
  else if (v === null || v === undefined) s.push(NONE);
  else if (v.isColor) s.colour(v);
  else if (v.isTexture) writeTexture(s, v);
  else if (v.isVector2) s.xy(v);
  else if (v.isVector3) s.xyz(v);
}

// Per material: the fields that may reach the picture, listed once (its
// numbers, flags, colours, vectors and texture slots, empty ones too, as a
// texture may be set later; names, defines and listeners are not), and the
// last snapshot that listed the material.
const materialInfo = new WeakMap();

function isDrawnValue(v) {
  if (v === null || v === undefined) return true;
  const t = typeof v;
  return t === 'number' || t === 'boolean' || !!(v.isColor || v.isTexture || v.isVector2 || v.isVector3);
}

function infoOf(m) {
  let info = materialInfo.get(m);
  if (!info) {
    const keys = Object.keys(m).filter((k) => k !== 'uuid' && isDrawnValue(m[k]));
    info = { material: m, keys, snapshot: -1 };
    materialInfo.set(m, info);
  }
  return info;
}

function writeMaterial(s, { material: m, keys }) {
  s.push(m.id);
  for (let i = 0; i < keys.length; i++) writeValue(s, m[keys[i]]);
}

function writeLight(s, l) {
  s.colour(l.color);
  s.push(l.intensity);
  writeValue(s, l.distance);
  writeValue(s, l.decay);
  writeValue(s, l.angle);
  writeValue(s, l.penumbra);
  writeValue(s, l.groundColor);
  if (l.target) s.xyz(l.target.position);
  if (l.castShadow && l.shadow) {
    const sh = l.shadow;
    s.push(sh.bias);
    s.push(sh.normalBias);
    s.push(sh.radius);
    s.push(sh.mapSize.x);
    s.push(sh.mapSize.y);
    s.matrix(sh.camera.projectionMatrix);
  }
}

function writeGeometry(s, g) {
  s.push(g.id);
  s.push(g.drawRange.start);
  s.push(g.drawRange.count);
  s.push(g.index ? g.index.version : NONE);
  for (const name in g.attributes) s.push(g.attributes[name].version);
}

// Collected while the frame's snapshot is written: each material once, in the
// order first met.
const seen = { snapshot: 0, materials: [], shadowDue: false };

function noteMaterial(s, m) {
  s.push(m.id);
  const info = infoOf(m);
  if (info.snapshot === seen.snapshot) return;
  info.snapshot = seen.snapshot;
  seen.materials.push(info);
}

function writeObject(s, o) {
  s.push(o.id);
  s.bool(o.visible);
  if (!o.visible) return; // nothing below it is drawn
  if (o.matrixAutoUpdate) {
    s.xyz(o.position);
    s.quaternion(o.quaternion);
    s.xyz(o.scale);
  } else {
    s.matrix(o.matrix);
  }
  s.push(o.layers.mask);
  s.push(o.renderOrder);
  s.bool(o.frustumCulled);
  s.bool(o.castShadow);
  s.bool(o.receiveShadow);
  if (o.isLight) {
    writeLight(s, o);
    // A light whose shadow map is due must draw (the map is drawn with the frame).
    if (o.castShadow && o.shadow && o.shadow.needsUpdate) seen.shadowDue = true;
  }
  if (o.geometry) writeGeometry(s, o.geometry);
  if (o.isInstancedMesh) {
    s.push(o.count);
    s.push(o.instanceMatrix.version);
    s.push(o.instanceColor ? o.instanceColor.version : NONE);
  }
  if (o.isSprite) writeValue(s, o.center);
  const m = o.material;
  if (Array.isArray(m)) for (let i = 0; i < m.length; i++) noteMaterial(s, m[i]);
  else if (m) noteMaterial(s, m);
  const children = o.children;
  s.push(children.length);
  for (let i = 0; i < children.length; i++) writeObject(s, children[i]);
}

function writeFrame(s, { scene, camera, renderer }) {
  s.reset();
  const canvas = renderer.domElement;
  s.push(canvas.width);
  s.push(canvas.height);
  s.push(renderer.getPixelRatio());
  s.push(renderer.toneMapping);
  s.push(renderer.toneMappingExposure);
  s.bool(renderer.shadowMap.enabled);
  s.push(renderer.shadowMap.type);

  s.xyz(camera.position);
  s.quaternion(camera.quaternion);
  s.xyz(camera.scale);
  s.matrix(camera.projectionMatrix);
  s.push(camera.layers.mask);

  writeValue(s, scene.background);
  writeValue(s, scene.environment);
  s.push(scene.backgroundIntensity ?? 1);
  s.push(scene.backgroundBlurriness ?? 0);
  const fog = scene.fog;
  if (fog) {
    s.colour(fog.color);
    writeValue(s, fog.near);
    writeValue(s, fog.far);
    writeValue(s, fog.density);
  } else {
    s.push(NONE);
  }

  seen.snapshot++;
  seen.materials.length = 0;
  seen.shadowDue = false;
  writeObject(s, scene);
  const materials = seen.materials;
  for (let i = 0; i < materials.length; i++) writeMaterial(s, materials[i]);
  return seen.shadowDue;
}

// view: { scene, camera, renderer }.
export function createRedrawWatch(view) {
  let last = new Snapshot();
  let next = new Snapshot();
  let drawnOnce = false;
  let requested = false;
  let forced = false;
  let framesDrawn = 0;

  return {
    // Whether this frame must be drawn. Call once per frame, after every step
    // that may change the scene and before the render.
    needsDraw() {
      if (!drawnOnce || requested || forced) return true;
      const shadowDue = writeFrame(next, view);
      return shadowDue || !next.equals(last);
    },
    // Call right after the render: what was drawn becomes the reference.
    drawn() {
      writeFrame(next, view);
      [last, next] = [next, last];
      drawnOnce = true;
      requested = false;
      framesDrawn++;
    },
    // The next frame draws whatever the snapshot says (a change it cannot see).
    request() {
      requested = true;
    },
    // Tests only: draw every frame, changed or not.
    force(on) {
      forced = !!on;
    },
    get framesDrawn() {
      return framesDrawn;
    },
  };
}

// The world transforms of every visible shadow caster, to tell whether a shadow
// map drawn earlier still fits the scene.
export function casterPose(scene) {
  scene.updateMatrixWorld();
  const s = new Snapshot();
  scene.traverseVisible((o) => {
    if (!o.castShadow) return;
    s.push(o.id);
    s.matrix(o.matrixWorld);
  });
  return s;
}
