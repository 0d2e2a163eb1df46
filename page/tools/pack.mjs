// Packs the editor page into one self-unpacking HTML document.
//   node tools/pack.mjs <outfile>        (run from page/)
// The artwork is rendered from its drawings on the way (cached in page/build/art).
import { mkdirSync, readFileSync, renameSync, statSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { renderArtwork } from './art/render.mjs';
import { assetId, buildDocument, buildTemplate, sourceDir } from './bundle.mjs';

const pageDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const require = createRequire(join(pageDir, 'package.json'));

// The identifiers under which the page template runtime looks the two libraries up.
export const REACT_ID = 'React';
export const REACT_DOM_ID = 'ReactDOM';

export function collectAssets() {
  const art = renderArtwork(join(pageDir, 'build', 'art'));
  const packageDir = (name) => dirname(require.resolve(`${name}/package.json`));
  const fontDir = packageDir('@fontsource/vt323');
  const font = (subset) => readFileSync(join(fontDir, 'files', `vt323-${subset}-400-normal.woff2`));
  const list = [
    ['runtime', 'text/javascript', true, readFileSync(join(sourceDir, 'runtime', 'runtime.js'))],
    ['react', 'text/javascript', true, readFileSync(join(packageDir('react'), 'umd', 'react.production.min.js'))],
    ['react-dom', 'text/javascript', true, readFileSync(join(packageDir('react-dom'), 'umd', 'react-dom.production.min.js'))],
    ['font-vietnamese', 'font/woff2', false, font('vietnamese')],
    ['font-latin-ext', 'font/woff2', false, font('latin-ext')],
    ['font-latin', 'font/woff2', false, font('latin')],
    ['panel', 'image/png', false, art.panel],
    ['button', 'image/png', false, art.button],
    ['knob', 'image/png', false, art.knob],
  ];
  return list.map(([name, mime, compressed, bytes]) => ({ name, id: assetId(name, bytes), mime, compressed, bytes }));
}

export function packPage() {
  const assets = collectAssets();
  const ids = Object.fromEntries(assets.map((a) => [a.name, a.id]));
  return buildDocument({
    assets,
    external: [{ id: REACT_ID, uuid: ids.react }, { id: REACT_DOM_ID, uuid: ids['react-dom'] }],
    template: buildTemplate(ids),
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const out = process.argv[2];
  if (!out) {
    console.error('usage: node tools/pack.mjs <outfile>');
    process.exit(2);
  }
  const target = resolve(out);
  mkdirSync(dirname(target), { recursive: true });
  const partial = `${target}.${process.pid}.tmp`;
  writeFileSync(partial, packPage());
  renameSync(partial, target);
  console.log(`packed ${target} (${statSync(target).size} bytes)`);
}
