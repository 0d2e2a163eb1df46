// Packs the page into a temporary folder and runs the browser tests against it.
//   npm test            (from page/)
// Extra arguments go to node's test runner (for example --test-name-pattern=pad).
import { spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { packedDocument } from './page-driver.mjs';

const testDir = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', 'tests', 'page');
const doc = await packedDocument();
const files = readdirSync(testDir).filter((f) => f.endsWith('.test.mjs')).sort().map((f) => join(testDir, f));
const run = spawnSync(process.execPath, ['--test', ...process.argv.slice(2), ...files], {
  stdio: 'inherit',
  env: { ...process.env, QUILLOW_PAGE_DOC: doc },
});
process.exit(run.status ?? 1);
