// Opens documents in browser pages: a page at a given window size, with its console messages
// kept from the start, and for the packed document a wait until the page is fully up.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

// The packed document to open: the given file, or else the page packed afresh into a
// temporary folder that is removed when the process exits.
export async function packedDocument(given) {
  if (given) return resolve(given);
  const { packPage } = await import('./pack.mjs');
  const dir = mkdtempSync(join(tmpdir(), 'quillow-page-'));
  process.on('exit', () => rmSync(dir, { recursive: true, force: true }));
  const path = join(dir, 'Quillowmarsten.html');
  writeFileSync(path, packPage());
  return path;
}

// Waits until the page's setParam exists, the fonts have loaded and the artwork is decoded.
export async function waitForPage(page) {
  await page.waitForFunction(() => typeof window.setParam === 'function', null, { timeout: 15000 });
  await page.evaluate(async () => {
    await document.fonts.ready;
    const urls = Object.keys(window.__resourceBlobs)
      .filter((url) => window.__resourceBlobs[url].type.startsWith('image/'));
    await Promise.all(urls.map((url) => {
      const img = new Image();
      img.src = url;
      return img.decode().catch(() => {});
    }));
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  });
}

// Loads a document into a new page of the browser context and returns as soon as it is
// navigated. The init functions run, in their order, before any script of the document; the
// page's console messages collect in page.consoleMessages as { type, text }.
export async function loadDocument(context, documentPath, { width = 1400, height = 781, init = [] } = {}) {
  const page = await context.newPage();
  page.consoleMessages = [];
  page.on('console', (m) => page.consoleMessages.push({ type: m.type(), text: m.text() }));
  await page.setViewportSize({ width, height });
  // One script keeps the order: the order of several init scripts is not defined.
  if (init.length > 0) await page.addInitScript(init.map((fn) => `(${fn})();`).join('\n'));
  await page.goto(pathToFileURL(documentPath).href);
  // The document is the tab's only history entry: Chromium turns a wheel turned with Shift
  // into a horizontal scroll, and an overscroll would otherwise navigate back to the blank tab.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Page.resetNavigationHistory');
  await cdp.detach();
  return page;
}

// Loads the packed document and waits until the page is fully up.
export async function openPage(context, documentPath, options) {
  const page = await loadDocument(context, documentPath, options);
  await waitForPage(page);
  return page;
}
