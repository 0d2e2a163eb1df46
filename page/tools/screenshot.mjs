// Takes a picture of the page at the editor's default size (1400 x 781).
//   node tools/screenshot.mjs <png> [packed document]
// Without a document, the page is packed to a temporary folder first.
import { mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { launchBrowser } from './browser.mjs';
import { openPage, packedDocument } from './page-driver.mjs';

const [outArg, docArg] = process.argv.slice(2);
if (!outArg) {
  console.error('usage: node tools/screenshot.mjs <png> [packed document]');
  process.exit(2);
}
const doc = await packedDocument(docArg);
const context = await launchBrowser();
try {
  const page = await openPage(context, doc);
  const out = resolve(outArg);
  mkdirSync(dirname(out), { recursive: true });
  await page.screenshot({ path: out });
  console.log(`wrote ${out}`);
} finally {
  await context.close();
}
