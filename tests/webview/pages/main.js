// Exercises every way the page loads resources, then reports what it found.
import { siblingValue, fnv1a } from './sibling.js';

const report = {
  sibling: siblingValue,
  text: document.body.textContent.trim(),
  failedScripts: window.failedScripts || [],
  secureContext: window.isSecureContext,
};

try {
  const missing = await fetch('missing.txt');
  report.missingFetch = missing.status;
} catch (e) {
  report.missingFetch = 'rejected';
}

try {
  await import('./missing-module.js');
  report.missingImport = 'loaded';
} catch (e) {
  report.missingImport = 'failed';
}

const faces = await document.fonts.load("16px 'VantroTest'");
report.fontLoaded = faces.length > 0 && faces.every((f) => f.status === 'loaded');

const big = new Uint8Array(await (await fetch('data/big.bin?x=1')).arrayBuffer());
report.bigLength = big.length;
report.bigHash = fnv1a(big);

window.__JUCE__.backend.emitEvent('report', report);
