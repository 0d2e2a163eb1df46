// The page tests' browser fixture and what the tests share. Each test file gets one browser
// (see launchBrowser), started when the file first opens a page and closed after its last
// test; pages are loaded as the page driver loads them.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { launchBrowser } from '../../page/tools/browser.mjs';
import * as driver from '../../page/tools/page-driver.mjs';

export const P = '/Quillowmarsten/';

// The element that carries a parameter, by its path below P.
export const param = (path) => `[data-param="${P}${path}"]`;

// ---- documents ---------------------------------------------------------------------------

let documentFile = null;

// The document under test: QUILLOW_PAGE_DOC when set (the build's output), else the page
// packed afresh into a temporary folder.
export async function documentPath() {
  documentFile ??= driver.packedDocument(process.env.QUILLOW_PAGE_DOC);
  return documentFile;
}

export function readIslands(html) {
  const islands = {};
  for (const m of html.matchAll(/<script type="(__bundler\/[\w]+)">([\s\S]*?)<\/script>/g)) {
    islands[m[1].slice('__bundler/'.length)] = JSON.parse(m[2]);
  }
  return islands;
}

export async function packedIslands() {
  return readIslands(readFileSync(await documentPath(), 'utf8'));
}

export function tempDir(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

// ---- the browser fixture -----------------------------------------------------------------

let browser = null;
const context = () => (browser ??= launchBrowser());
after(async () => {
  if (browser) await (await browser).close();
});

// Loads any document file, without the bridge stand-in and without waiting for a page.
export async function loadDocument(file, options) {
  return driver.loadDocument(await context(), file, options);
}

// Stands in for the editor's bridge: every window.onParamChange call, that is every change the
// page reports, is kept in window.__changes as [path, value].
const recordChanges = () => {
  window.__changes = [];
  window.onParamChange = (path, value) => window.__changes.push([path, value]);
};

// Opens the document under test with the bridge stand-in and waits until the page is fully up;
// init adds functions to run before the document's scripts.
export async function openPage({ init = [], ...size } = {}) {
  return driver.openPage(await context(), await documentPath(), { ...size, init: [recordChanges, ...init] });
}

// One page for all tests of the enclosing describe block (or file): opened before the first,
// closed after the last. The returned object stands for that page (it forwards to it once it
// is open), so tests use it as the page itself.
export function usePage(options) {
  let page = null;
  before(async () => {
    page = await openPage(options);
  });
  after(() => page?.close());
  return new Proxy({}, {
    get(target, name) {
      if (!page) throw new Error('the page is opened before the first test');
      const value = page[name];
      return typeof value === 'function' ? value.bind(page) : value;
    },
  });
}

// ---- talking to the page ------------------------------------------------------------------

// The changes the page reported since the last call, as [path, value].
export async function takeChanges(page) {
  return page.evaluate(() => window.__changes.splice(0));
}

// Sets values from outside, as the editor does, by their paths below P: [[path, value], ...].
export async function setParams(page, entries) {
  await page.evaluate(([prefix, list]) => {
    for (const [path, value] of list) window.setParam(prefix + path, value);
  }, [P, entries]);
}

export const setParam = (page, path, value) => setParams(page, [[path, value]]);

export const getParam = (page, path) => page.evaluate((p) => window.getParam(p), P + path);

// Centre of an element in window coordinates.
export async function centre(page, selector) {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`no box for ${selector}`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
}
