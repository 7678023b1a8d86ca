// Launches Debian's Chromium headless through playwright-core, with software
// WebGL and nothing that reaches out to the network, in a fresh profile that is
// removed again on close.
//
// WebGL runs on Mesa's software Vulkan (lavapipe): the same LLVM rasteriser that
// draws the page in the plug-in's web view, and on two cores about nine times the
// frame rate of Chromium's own SwiftShader, which keeps the page suites inside the
// test run's time.
//
// VANTRO500_CHROMIUM overrides the browser binary. For comparing software
// renderers, VANTRO500_CHROMIUM_DROP lists default flags to leave out and
// VANTRO500_CHROMIUM_ARGS extra ones (space-separated), e.g. SwiftShader:
//   VANTRO500_CHROMIUM_DROP="--use-angle=vulkan --enable-features=Vulkan --ignore-gpu-blocklist"
//   VANTRO500_CHROMIUM_ARGS="--disable-gpu --use-angle=swiftshader --enable-unsafe-swiftshader"
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { chromium } = require('../../../web/node_modules/playwright-core');

export const CHROMIUM = process.env.VANTRO500_CHROMIUM || '/usr/bin/chromium';

// Only lavapipe among the machine's Vulkan drivers: the hardware ones find no device
// on a test machine, and the choice must not depend on which are installed.
const LAVAPIPE_ICD = '/usr/share/vulkan/icd.d/lvp_icd.x86_64.json';

const DEFAULT_ARGS = [
  '--headless=new',
  '--no-sandbox',
  '--use-angle=vulkan',
  '--enable-features=Vulkan',
  '--ignore-gpu-blocklist',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-dev-shm-usage',
];

function words(value) {
  return (value || '').split(' ').filter(Boolean);
}

export function chromiumArgs() {
  const drop = new Set(words(process.env.VANTRO500_CHROMIUM_DROP));
  return [...DEFAULT_ARGS.filter((a) => !drop.has(a)), ...words(process.env.VANTRO500_CHROMIUM_ARGS)];
}

export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'vantro500-chromium-'));
  let context;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      viewport: { width: 640, height: 880 },
      args: chromiumArgs(),
      env: { ...process.env, VK_ICD_FILENAMES: process.env.VK_ICD_FILENAMES || LAVAPIPE_ICD },
    });
  } catch (err) {
    rmSync(profile, { recursive: true, force: true });
    throw err;
  }
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
