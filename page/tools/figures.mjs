// Prints the packed document's size and how long headless Chromium takes from the start of
// navigation until the page's window.setParam exists (median of several loads).
//   node tools/figures.mjs [packed document] [--loads=N]
import { statSync } from 'node:fs';
import { launchBrowser } from './browser.mjs';
import { loadDocument, packedDocument } from './page-driver.mjs';

const args = process.argv.slice(2);
const loads = Number((args.find((a) => a.startsWith('--loads=')) || '--loads=9').slice(8));
const docArg = args.find((a) => !a.startsWith('--'));

// Notes the time at which the page first assigns window.setParam, then steps aside.
const trapSetParam = () => {
  Object.defineProperty(window, 'setParam', {
    configurable: true,
    enumerable: true,
    get() {
      return undefined;
    },
    set(fn) {
      window.__setParamAt = performance.now();
      Object.defineProperty(window, 'setParam', { value: fn, writable: true, configurable: true, enumerable: true });
    },
  });
};

const doc = await packedDocument(docArg);
const context = await launchBrowser();
try {
  const times = [];
  for (let i = 0; i < loads; i++) {
    const page = await loadDocument(context, doc, { init: [trapSetParam] });
    await page.waitForFunction(() => typeof window.setParam === 'function', null, { timeout: 15000 });
    times.push(await page.evaluate(() => window.__setParamAt));
    await page.close();
  }
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  console.log(`packed document: ${statSync(doc).size} bytes`);
  console.log(`navigation start to window.setParam: median ${median.toFixed(1)} ms over ${loads} loads `
    + `(first ${times[0].toFixed(1)} ms, min ${sorted[0].toFixed(1)} ms, max ${sorted[sorted.length - 1].toFixed(1)} ms)`);
} finally {
  await context.close();
}
