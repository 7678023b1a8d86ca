// Launches Debian's Chromium headless through playwright-core, with software
// WebGL (SwiftShader) and nothing that reaches out to the network, in a fresh
// profile that is removed again on close.
//
// VANTRO500_CHROMIUM overrides the browser binary. For comparing software
// renderers, VANTRO500_CHROMIUM_DROP lists default flags to leave out and
// VANTRO500_CHROMIUM_ARGS extra ones (space-separated), e.g. Mesa's lavapipe:
//   VANTRO500_CHROMIUM_DROP="--disable-gpu --use-angle=swiftshader --enable-unsafe-swiftshader"
//   VANTRO500_CHROMIUM_ARGS="--use-angle=vulkan --enable-features=Vulkan --ignore-gpu-blocklist"
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { chromium } = require('../../../web/node_modules/playwright-core');

export const CHROMIUM = process.env.VANTRO500_CHROMIUM || '/usr/bin/chromium';

const DEFAULT_ARGS = [
  '--headless=new',
  '--no-sandbox',
  '--disable-gpu',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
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
