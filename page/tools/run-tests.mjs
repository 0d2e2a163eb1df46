// Packs the page into a temporary folder and runs the browser tests against it.
//   npm test            (from page/)
// Extra arguments go to node's test runner (for example --test-name-pattern=pad).
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { packPage } from './pack.mjs';

const testDir = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', 'tests', 'page');
const temp = mkdtempSync(join(tmpdir(), 'quillow-page-test-'));
let status = 1;
try {
  const doc = join(temp, 'Quillowmarsten.html');
  writeFileSync(doc, packPage());
  const files = readdirSync(testDir).filter((f) => f.endsWith('.test.mjs')).sort().map((f) => join(testDir, f));
  const run = spawnSync(process.execPath, ['--test', ...process.argv.slice(2), ...files], {
    stdio: 'inherit',
    env: { ...process.env, QUILLOW_PAGE_DOC: doc },
  });
  status = run.status ?? 1;
} finally {
  rmSync(temp, { recursive: true, force: true });
}
process.exit(status);
