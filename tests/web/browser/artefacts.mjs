// Screenshots that the page tests keep for a person to look at. They go into
// VANTRO500_WEB_ARTEFACTS (the build tree sets it); without it nothing is kept.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export const ARTEFACTS = process.env.VANTRO500_WEB_ARTEFACTS || '';

export function keepArtefact(name, bytes) {
  if (!ARTEFACTS) return null;
  mkdirSync(ARTEFACTS, { recursive: true });
  const path = join(ARTEFACTS, name);
  writeFileSync(path, bytes);
  return path;
}
