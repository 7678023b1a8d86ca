// Builds the served control page into the folder named on the command line:
//   node build.mjs <out-dir>
// Writes index.html (page template + the bundled module inline), the three.js
// module with its three addons (imports rewritten to a relative path, since the
// page has no import map) and the four TrueType fonts made from the WOFF files.
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync, existsSync, rmSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const modules = join(here, 'node_modules');
// Debian's interpreter: it is the one that sees the fontTools package.
const PYTHON = process.env.VANTRO500_PYTHON || '/usr/bin/python3';

const VENDOR = [
  ['three/build/three.module.js', 'vendor/three.module.js'],
  ['three/examples/jsm/controls/OrbitControls.js', 'vendor/OrbitControls.js'],
  ['three/examples/jsm/environments/RoomEnvironment.js', 'vendor/RoomEnvironment.js'],
  ['three/examples/jsm/geometries/RoundedBoxGeometry.js', 'vendor/RoundedBoxGeometry.js'],
];

const FONTS = [
  ['@ibm/plex-mono/fonts/complete/woff/IBMPlexMono-Regular.woff', 'fonts/IBMPlexMono-Regular.ttf'],
  ['@ibm/plex-mono/fonts/complete/woff/IBMPlexMono-Medium.woff', 'fonts/IBMPlexMono-Medium.ttf'],
  ['@ibm/plex-sans/fonts/complete/woff/IBMPlexSans-Light.woff', 'fonts/IBMPlexSans-Light.ttf'],
  ['@ibm/plex-sans/fonts/complete/woff/IBMPlexSans-Medium.woff', 'fonts/IBMPlexSans-Medium.ttf'],
];

function fail(message) {
  console.error(`page build: ${message}`);
  process.exit(1);
}

// Rewrites only what changed, so unchanged files keep their timestamps.
function writeIfChanged(path, content) {
  mkdirSync(dirname(path), { recursive: true });
  const bytes = Buffer.isBuffer(content) ? content : Buffer.from(content, 'utf8');
  if (existsSync(path) && readFileSync(path).equals(bytes)) return;
  writeFileSync(path, bytes);
}

async function bundleModule() {
  let esbuild;
  try {
    esbuild = await import('esbuild');
  } catch {
    fail(`esbuild is missing: run "npm ci" in ${here} (scripts/setup.sh does)`);
  }
  const result = await esbuild.build({
    entryPoints: [join(here, 'src/main.js')],
    bundle: true,
    format: 'esm',
    target: 'es2020',
    charset: 'utf8',
    legalComments: 'none',
    write: false,
    logLevel: 'warning',
    // three.js is served beside the page and loaded by relative path.
    external: ['./vendor/*'],
  });
  let code = result.outputFiles[0].text;

  // Single quotes: the plug-in's resource provider versions every double-quoted
  // ".js" path in index.html, and these scripts are to be requested plainly.
  code = code.replace(/(from\s*|import\s*)"(\.\/vendor\/[^"]+\.js)"/g, "$1'$2'");
  const doubleQuotedJs = code.match(/"[^"\n]*\.js"/);
  if (doubleQuotedJs) fail(`double-quoted script path left in the page: ${doubleQuotedJs[0]}`);
  if (/<\/script/i.test(code)) fail('the bundled module contains "</script"');
  return code;
}

function copyVendor(out) {
  for (const [from, to] of VENDOR) {
    let text = readFileSync(join(modules, from), 'utf8');
    if (!to.endsWith('three.module.js')) {
      const rewritten = text.replace(/from\s*'three'/g, "from './three.module.js'");
      if (rewritten === text || /from\s*["']three["']/.test(rewritten)) {
        fail(`unexpected import of three in ${from}`);
      }
      text = rewritten;
    }
    writeIfChanged(join(out, to), text);
  }
}

function makeFonts(out) {
  // recalcTimestamp=False keeps the converted files byte-identical from build to
  // build, so the content version only changes when the fonts do.
  const script = [
    'import sys',
    'from fontTools.ttLib import TTFont',
    'args = sys.argv[1:]',
    'for src, dst in zip(args[0::2], args[1::2]):',
    '    font = TTFont(src, recalcTimestamp=False)',
    '    font.flavor = None',
    '    font.save(dst, reorderTables=True)',
  ].join('\n');
  const args = [];
  for (const [from, to] of FONTS) {
    mkdirSync(dirname(join(out, to)), { recursive: true });
    args.push(join(modules, from), join(out, to + '.tmp'));
  }
  const run = spawnSync(PYTHON, ['-c', script, ...args], { stdio: ['ignore', 'inherit', 'inherit'] });
  if (run.error || run.status !== 0) fail(`font conversion with ${PYTHON} failed`);
  for (const [, to] of FONTS) {
    const tmp = join(out, to + '.tmp');
    writeIfChanged(join(out, to), readFileSync(tmp));
    rmSync(tmp, { force: true });
  }
}

async function main() {
  if (process.argv.length < 3) fail('usage: node build.mjs <out-dir>');
  const out = resolve(process.argv[2]);
  if (!existsSync(join(modules, 'three/package.json'))) {
    fail(`node_modules is missing: run "npm ci" in ${here} (scripts/setup.sh does)`);
  }
  const template = readFileSync(join(here, 'page.html'), 'utf8');
  const marker = '<!--PAGE_MODULE-->';
  if (template.split(marker).length !== 2) fail('page.html must hold the module marker exactly once');
  const code = await bundleModule();
  writeIfChanged(join(out, 'index.html'), template.replace(marker, () => `<script type="module">\n${code}</script>`));
  copyVendor(out);
  makeFonts(out);
}

main().catch((err) => fail(err && err.stack ? err.stack : String(err)));
