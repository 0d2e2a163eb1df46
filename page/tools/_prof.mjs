import { launchBrowser } from './browser.mjs';
import { pathToFileURL } from 'node:url';
const ctx = await launchBrowser();
for (let i = 0; i < 4; i++) {
const page = await ctx.newPage();
await page.addInitScript(() => {
  window.__marks = [];
  document.addEventListener('DOMContentLoaded', () => window.__marks.push(['DCL', performance.now()]), true);
  new MutationObserver((recs) => { for (const r of recs) if (r.target.id === '__bundler_loading') window.__marks.push([r.target.textContent, performance.now()]); if (document.querySelector('#dc-root') && !window.__root) { window.__root = 1; window.__marks.push(['root', performance.now()]); } }).observe(document, { subtree: true, childList: true });
  const orig = document.createElement.bind(document);
  Object.defineProperty(window, 'React', { configurable: true, set(v) { window.__marks.push(['React', performance.now()]); Object.defineProperty(window, 'React', { value: v, writable: true, configurable: true }); } });
  Object.defineProperty(window, 'setParam', { configurable: true, set(v) { window.__marks.push(['setParam', performance.now()]); Object.defineProperty(window, 'setParam', { value: v, writable: true, configurable: true }); } });
});
await page.goto(pathToFileURL('/tmp/q/Quillowmarsten.html').href);
await page.waitForFunction(() => typeof window.setParam === 'function');
const nav = await page.evaluate(() => { const n = performance.getEntriesByType('navigation')[0]; return { resp: n.responseEnd, dom: n.domInteractive }; });
console.log(JSON.stringify(nav), (await page.evaluate(() => window.__marks)).map(([k, t]) => `${k}@${t.toFixed(0)}`).join(' '));
await page.close();
}
await ctx.close();
