// The module's body: chassis, feet, faceplate slab, screws and the two vent banks
// whose open cells spell the maker's word, with a glowing plate and a circuit
// board inside the chassis behind them.
import * as THREE from './vendor/three.module.js';
import { RoundedBoxGeometry } from './vendor/RoundedBoxGeometry.js';
import { PW, PH, PD, CHASSIS_W, CHASSIS_H, FEET_H } from './dimensions.js';
import { LOGO_W, LOGO_H, PIX, VENT_Z, ventTiles } from './ventGlyphs.js';
import { scene, P } from './scene.js';

const CHASSIS_Z = -1.5;

// The chassis is one closed rounded box; its side walls are opened over the vent
// field by discarding fragments there, so the tiles, the glowing plate and the
// board show through. The test runs on the box's own coordinates (it is not
// rotated), and only near the side walls.
function openVentWindows(material) {
  material.onBeforeCompile = (shader) => {
    shader.uniforms.ventHalf = { value: new THREE.Vector3(CHASSIS_W / 2 - 2.0, LOGO_H / 2, LOGO_W / 2) };
    shader.vertexShader = shader.vertexShader
      .replace('#include <common>', '#include <common>\nvarying vec3 vBoxPos;')
      .replace('#include <begin_vertex>', '#include <begin_vertex>\nvBoxPos = position;');
    shader.fragmentShader = shader.fragmentShader
      .replace('#include <common>', '#include <common>\nvarying vec3 vBoxPos;\nuniform vec3 ventHalf;')
      .replace(
        'void main() {',
        'void main() {\n' +
          '  if (abs(vBoxPos.x) > ventHalf.x && abs(vBoxPos.y) < ventHalf.y && abs(vBoxPos.z) < ventHalf.z) discard;',
      );
  };
  // Separate program from the stock material of the same kind.
  material.customProgramCacheKey = () => 'vantro500-vent-windows';
}

export function buildBody(paintGrain, faceTex) {
  paintGrain.repeat.set(28, 12);
  const chassisMat = new THREE.MeshStandardMaterial({
    color: 0x121415,
    metalness: 0.32,
    roughness: 0.82,
    bumpMap: paintGrain,
    roughnessMap: paintGrain,
    bumpScale: 0.4,
    // Through the vent openings the inner faces of the walls must show.
    side: THREE.DoubleSide,
  });
  openVentWindows(chassisMat);

  const chassis = new THREE.Mesh(new RoundedBoxGeometry(CHASSIS_W, CHASSIS_H, PD, 4, 1.6), chassisMat);
  chassis.position.set(0, 0, CHASSIS_Z);
  chassis.castShadow = true;
  chassis.receiveShadow = true;
  scene.add(chassis);

  const footMat = new THREE.MeshStandardMaterial({ color: 0x0c0c0d, roughness: 0.85, metalness: 0.05 });
  const footGeo = new THREE.CylinderGeometry(3.2, 3.6, FEET_H, 20);
  const footX = CHASSIS_W / 2 - 7;
  for (const x of [-footX, footX]) {
    for (const z of [PD / 2 - 14, -(PD / 2 - 14)]) {
      const foot = new THREE.Mesh(footGeo, footMat);
      foot.position.set(x, -CHASSIS_H / 2 - FEET_H / 2, z + CHASSIS_Z);
      foot.castShadow = true;
      scene.add(foot);
    }
  }

  const faceMatFront = new THREE.MeshPhysicalMaterial({
    map: faceTex,
    metalness: 0.2,
    roughness: 0.42,
    clearcoat: 0.65,
    clearcoatRoughness: 0.22,
  });
  const faceMatSide = new THREE.MeshStandardMaterial({ color: 0x0a0c0c, metalness: 0.5, roughness: 0.5 });
  const slab = new THREE.Mesh(new THREE.BoxGeometry(PW, PH, 1.6), [
    faceMatSide, faceMatSide, faceMatSide, faceMatSide, faceMatFront, faceMatSide,
  ]);
  slab.position.set(0, 0, PD / 2 + 0.8);
  slab.castShadow = true;
  slab.receiveShadow = true;
  scene.add(slab);

  const screwMat = new THREE.MeshStandardMaterial({ color: 0x2a2c2c, metalness: 0.9, roughness: 0.3 });
  const screwGeo = new THREE.CylinderGeometry(1.6, 1.6, 1, 16);
  screwGeo.rotateX(Math.PI / 2);
  for (const [x, y] of [[6, 126], [PW - 6, 126], [6, 7], [PW - 6, 7]]) {
    const screw = new THREE.Mesh(screwGeo, screwMat);
    screw.position.copy(P(x, y, 0.9));
    scene.add(screw);
  }
}

let ventMaterials = null;

function ventMats(board) {
  if (ventMaterials) return ventMaterials;
  ventMaterials = {
    fin: new THREE.MeshStandardMaterial({ color: 0x3a3d40, metalness: 0.82, roughness: 0.32 }),
    // A translucent light guide: through the openings its glow shows, and behind
    // it, dimmer, the board (an opaque plate would hide the board entirely).
    backing: new THREE.MeshStandardMaterial({
      color: 0x08140d,
      metalness: 0.1,
      roughness: 0.75,
      emissive: 0x20ea73,
      emissiveIntensity: 0.28,
      transparent: true,
      opacity: 0.7,
    }),
    pcb: new THREE.MeshStandardMaterial({
      map: board,
      roughness: 0.5,
      metalness: 0.2,
      emissive: 0x0f3a24,
      emissiveMap: board,
      emissiveIntensity: 0.5,
    }),
  };
  return ventMaterials;
}

// One vent bank on the side face x = sign × CHASSIS_W/2 (+1 right, -1 left).
export function buildVents(sign, board) {
  const mats = ventMats(board);
  const wallX = (sign * CHASSIS_W) / 2;

  // One instanced draw for the whole bank: the tiles share geometry and material,
  // and a draw call per tile is what software rendering pays for most.
  const tiles = ventTiles(sign);
  const bank = new THREE.InstancedMesh(new THREE.BoxGeometry(1.6, PIX, PIX), mats.fin, tiles.length);
  const m = new THREE.Matrix4();
  tiles.forEach((t, i) => bank.setMatrixAt(i, m.makeTranslation(wallX, t.y, t.z)));
  bank.instanceMatrix.needsUpdate = true;
  bank.castShadow = true;
  scene.add(bank);

  const backing = new THREE.Mesh(new RoundedBoxGeometry(1.4, LOGO_H + 7, LOGO_W + 7, 2, 1), mats.backing);
  backing.position.set(wallX - sign * 5, 0, VENT_Z);
  scene.add(backing);

  const glow = new THREE.PointLight(0x20ea73, 0.65, 60, 2);
  glow.position.set(wallX - sign * 9, 0, VENT_Z);
  scene.add(glow);

  const pcb = new THREE.Mesh(new THREE.PlaneGeometry(LOGO_W - 6, LOGO_H - 6), mats.pcb);
  pcb.rotation.y = (sign * Math.PI) / 2;
  pcb.position.set(wallX - sign * 20, 0, VENT_Z);
  scene.add(pcb);

  return { backing, glow };
}
