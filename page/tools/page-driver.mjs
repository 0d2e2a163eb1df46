// Opens the packed document in a browser page and waits until the page is fully up: the
// page's setParam exists, the fonts have loaded and the artwork is decoded.
import { pathToFileURL } from 'node:url';

export async function waitForPage(page) {
  await page.waitForFunction(() => typeof window.setParam === 'function', null, { timeout: 15000 });
  await page.evaluate(async () => {
    await document.fonts.ready;
    const urls = Object.keys(window.__resourceBlobs || {})
      .filter((url) => String(window.__resourceBlobs[url].type).startsWith('image/'));
    await Promise.all(urls.map((url) => {
      const img = new Image();
      img.src = url;
      return img.decode().catch(() => {});
    }));
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  });
}

export async function openPage(context, documentPath, { width = 1400, height = 781, init } = {}) {
  const page = await context.newPage();
  await page.setViewportSize({ width, height });
  if (init) await page.addInitScript(init);
  await page.goto(pathToFileURL(documentPath).href);
  await waitForPage(page);
  return page;
}
