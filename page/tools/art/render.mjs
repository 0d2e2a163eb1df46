// Renders the three pictures of the page from their vector drawings into PNG files.
// Results are kept in a cache folder keyed by a hash of the drawing code, so packing again
// without changes to the drawings does not render again.
import { Resvg } from '@resvg/resvg-js';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { buttonSvg, BUTTON_SIZE } from './button.mjs';
import { knobSvg, KNOB_FRAMES, KNOB_SIZE } from './knob.mjs';
import { panelSvg, PANEL_HEIGHT, PANEL_WIDTH } from './panel.mjs';
import { encodePng, unpremultiply } from './png.mjs';

const here = dirname(fileURLToPath(import.meta.url));

// Renders with anti-aliasing at the final size.
function renderSmooth(svg, width, height) {
  const image = new Resvg(svg, { fitTo: { mode: 'width', value: width } }).render();
  if (image.width !== width || image.height !== height) {
    throw new Error(`rendered ${image.width}x${image.height}, expected ${width}x${height}`);
  }
  return unpremultiply(image.pixels);
}

// Renders with crisp edges at k times the size and averages k x k blocks: a coarse
// anti-aliasing whose few edge shades compress far better than the renderer's own.
function renderSupersampled(svg, width, height, k) {
  const crisp = svg.replace('<svg ', '<svg shape-rendering="crispEdges" ');
  const image = new Resvg(crisp, { fitTo: { mode: 'width', value: width * k } }).render();
  if (image.width !== width * k || image.height !== height * k) {
    throw new Error(`rendered ${image.width}x${image.height}, expected ${width * k}x${height * k}`);
  }
  const src = image.pixels;
  const out = Buffer.alloc(width * height * 4);
  const srcStride = width * k * 4;
  const area = k * k;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      for (let c = 0; c < 4; c++) {
        let sum = 0;
        for (let dy = 0; dy < k; dy++) {
          const row = (y * k + dy) * srcStride + x * k * 4 + c;
          for (let dx = 0; dx < k; dx++) sum += src[row + dx * 4];
        }
        out[(y * width + x) * 4 + c] = Math.round(sum / area);
      }
    }
  }
  return unpremultiply(out);
}

export const ARTWORK = {
  panel: {
    file: 'panel.png',
    width: PANEL_WIDTH,
    height: PANEL_HEIGHT,
    render: () => renderSmooth(panelSvg(), PANEL_WIDTH, PANEL_HEIGHT),
  },
  button: {
    file: 'button.png',
    width: BUTTON_SIZE,
    height: BUTTON_SIZE * 2,
    render: () => renderSmooth(buttonSvg(), BUTTON_SIZE, BUTTON_SIZE * 2),
  },
  knob: {
    file: 'knob.png',
    width: KNOB_SIZE,
    height: KNOB_SIZE * KNOB_FRAMES,
    render: () => renderSupersampled(knobSvg(), KNOB_SIZE, KNOB_SIZE * KNOB_FRAMES, 2),
  },
};

function drawingHash() {
  const hash = createHash('sha256');
  for (const name of readdirSync(here).sort()) {
    if (name.endsWith('.mjs')) hash.update(name).update(readFileSync(join(here, name)));
  }
  return hash.digest('hex').slice(0, 16);
}

// Returns { panel, button, knob } as PNG bytes, rendering what the cache lacks.
export function renderArtwork(cacheDir) {
  const key = drawingHash();
  const dir = join(cacheDir, key);
  mkdirSync(dir, { recursive: true });
  for (const stale of readdirSync(cacheDir)) {
    if (stale !== key) rmSync(join(cacheDir, stale), { recursive: true, force: true });
  }
  const out = {};
  for (const [name, art] of Object.entries(ARTWORK)) {
    const path = join(dir, art.file);
    if (!existsSync(path)) {
      const png = encodePng(art.width, art.height, art.render());
      const partial = `${path}.${process.pid}.tmp`;
      writeFileSync(partial, png);
      renameSync(partial, path);
    }
    out[name] = readFileSync(path);
  }
  return out;
}
