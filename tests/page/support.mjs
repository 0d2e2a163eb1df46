// Shared set-up for the page tests: the packed document under test, a browser with a private
// profile, and pages opened at a given window size with the user's changes recorded.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser } from '../../page/tools/browser.mjs';
import { openPage } from '../../page/tools/page-driver.mjs';

export const P = '/Quillowmarsten/';

// The element that carries a parameter, by its path below P.
export const param = (path) => `[data-param="${P}${path}"]`;

let packedPath = null;

// The document under test: QUILLOW_PAGE_DOC when set (the build's output), else the page
// packed afresh into a temporary folder.
export async function documentPath() {
  if (process.env.QUILLOW_PAGE_DOC) return process.env.QUILLOW_PAGE_DOC;
  if (!packedPath) {
    const { packPage } = await import('../../page/tools/pack.mjs');
    const dir = mkdtempSync(join(tmpdir(), 'quillow-page-'));
    packedPath = join(dir, 'Quillowmarsten.html');
    writeFileSync(packedPath, packPage());
    process.on('exit', () => rmSync(dir, { recursive: true, force: true }));
  }
  return packedPath;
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

// Records every window.onParamChange call in window.__calls (the bridge's stand-in).
export const recordChanges = () => {
  window.__calls = [];
  window.onParamChange = (path, value) => window.__calls.push([path, value]);
};

export async function startBrowser() {
  return launchBrowser();
}

// Opens the document under test; from then on the page's console messages collect in
// page.consoleMessages.
export async function open(context, { width = 1400, height = 781, init = recordChanges } = {}) {
  const page = await openPage(context, await documentPath(), { width, height, init });
  const messages = [];
  page.on('console', (msg) => messages.push({ type: msg.type(), text: msg.text() }));
  page.consoleMessages = messages;
  return page;
}

export async function takeCalls(page) {
  return page.evaluate(() => window.__calls.splice(0));
}

// Centre of an element in window coordinates.
export async function centre(page, selector) {
  const box = await page.locator(selector).first().boundingBox();
  if (!box) throw new Error(`no box for ${selector}`);
  return { x: box.x + box.width / 2, y: box.y + box.height / 2, box };
}

export function tempDir(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}
