// Writes the self-unpacking document: the outer page with its thumbnail, status pill and
// start-up script, followed by the data islands (asset manifest, external resources, page
// order and the page template as one JSON string).
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const here = dirname(fileURLToPath(import.meta.url));
export const sourceDir = join(here, '..', 'src');

// An asset id in the 8-4-4-4-12 shape, derived from the asset's name and bytes so that the
// same sources always pack to the same document.
export function assetId(name, bytes) {
  const hex = createHash('sha256').update(name).update('\0').update(bytes).digest('hex');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20, 32)}`;
}

// Text placed inside a <script> element must neither close it nor open a comment that
// would change how the browser looks for its end.
function scriptSafe(text, what) {
  if (/<\/script/i.test(text) || text.includes('<!--')) {
    throw new Error(`${what} cannot be placed inside a script element`);
  }
  return text;
}

// JSON for a data island: every "</" becomes "<\u002F" (and "<!--" "<\u0021--"), which JSON
// reads back unchanged.
export function islandJson(value) {
  return JSON.stringify(value).replace(/<\//g, '<\\u002F').replace(/<!--/g, '<\\u0021--');
}

/**
 * assets: [{ id, mime, compressed, bytes }] in manifest order;
 * external: [{ id, uuid }]; template: the page document as text.
 * Returns the outer document as a string.
 */
export function buildDocument({ assets, external, template, pageOrder = [] }) {
  const shellText = readFileSync(join(sourceDir, 'shell', 'shell.html'), 'utf8');
  const startupText = readFileSync(join(sourceDir, 'shell', 'startup.js'), 'utf8');
  const manifest = {};
  for (const asset of assets) {
    const bytes = asset.compressed ? gzipSync(asset.bytes, { level: 9 }) : asset.bytes;
    manifest[asset.id] = { mime: asset.mime, compressed: asset.compressed, data: Buffer.from(bytes).toString('base64') };
  }
  const islands = [
    ['__bundler/manifest', islandJson(manifest)],
    ['__bundler/ext_resources', islandJson(external)],
    ['__bundler/page_order', islandJson(pageOrder)],
    ['__bundler/template', islandJson(template)],
  ].map(([type, json]) => `<script type="${type}">${json}</script>`).join('\n');
  return shellText
    .replace('@startup', () => scriptSafe(startupText.trim(), 'the start-up script'))
    .replace('@islands', () => islands);
}

function escapeAttribute(text) {
  return text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/**
 * Puts the page document together from its sources: the template with the style sheet and
 * the logic script included, the settings declared in data-props, and every @asset(name)
 * replaced by that asset's id.
 */
export function buildTemplate(ids) {
  const pageDir = join(sourceDir, 'page');
  const read = (name) => readFileSync(join(pageDir, name), 'utf8');
  const settings = JSON.stringify(JSON.parse(read('settings.json')));
  let text = read('page.html')
    .replace(/@include\(([\w.-]+)\)/g, (m, name) => read(name).trim())
    .replace('@props', () => escapeAttribute(settings));
  text = text.replace(/@asset\(([\w-]+)\)/g, (m, name) => {
    if (!ids[name]) throw new Error(`unknown asset ${name} in the page template`);
    return ids[name];
  });
  const leftover = /@(include|asset)\(/.exec(text);
  if (leftover) throw new Error(`unresolved ${leftover[0]} in the page template`);
  return text;
}
