// Start-up of the self-unpacking document: the packed page itself, and small documents
// packed by the same step around fixtures that show single start-up rules.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { buildDocument, islandJson } from '../../page/tools/bundle.mjs';
import { documentPath, loadDocument, packedIslands, param, tempDir, usePage } from './support.mjs';

// Keeps every text the status pill shows, in order, whichever way it is changed.
const watchPill = () => {
  window.__pill = [];
  const note = (text) => {
    if (text && window.__pill[window.__pill.length - 1] !== text) window.__pill.push(text);
  };
  new MutationObserver((records) => {
    for (const r of records) {
      if (r.type === 'childList' && r.target.id === '__bundler_loading') {
        for (const n of r.addedNodes) note(n.textContent);
      } else if (r.type === 'characterData' && r.target.parentNode && r.target.parentNode.id === '__bundler_loading') {
        note(r.target.data);
      } else if (r.type === 'childList') {
        for (const n of r.addedNodes) if (n.id === '__bundler_loading') note(n.textContent);
      }
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
};

describe('the packed page', () => {
  const page = usePage({ init: [watchPill] });
  let islands;
  before(async () => {
    islands = await packedIslands();
  });

  test('holds the nine assets in order, the two libraries and no nested pages', () => {
    const entries = Object.entries(islands.manifest);
    assert.deepEqual(entries.map(([, a]) => [a.mime, a.compressed]), [
      ['text/javascript', true], ['text/javascript', true], ['text/javascript', true],
      ['font/woff2', false], ['font/woff2', false], ['font/woff2', false],
      ['image/png', false], ['image/png', false], ['image/png', false],
    ]);
    for (const [id] of entries) assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    assert.deepEqual(islands.ext_resources.map((r) => r.uuid), [entries[1][0], entries[2][0]]);
    assert.deepEqual(islands.page_order, []);
  });

  test('the libraries, fonts and pictures are the ones the page is drawn with', () => {
    const bytes = Object.values(islands.manifest).map((a) => {
      const raw = Buffer.from(a.data, 'base64');
      return a.compressed ? gunzipSync(raw) : raw;
    });
    assert.deepEqual(bytes.slice(1, 6).map((b) => b.length), [10751, 131835, 7932, 16372, 17936]);
    assert.match(bytes[1].toString('latin1'), /react\.production\.min\.js[\s\S]*"18\.3\.1"/);
    assert.match(bytes[2].toString('latin1'), /react-dom\.production\.min\.js[\s\S]*"18\.3\.1"/);
    for (const font of bytes.slice(3, 6)) assert.equal(font.toString('latin1', 0, 4), 'wOF2');
    // PNG header: size, 8 bits per channel, RGBA (colour type 6), not interlaced.
    const header = (png) => [png.readUInt32BE(16), png.readUInt32BE(20), png[24], png[25], png[28]];
    assert.deepEqual(bytes.slice(6).map(header), [
      [1400, 781, 8, 6, 0],
      [256, 512, 8, 6, 0],
      [256, 32768, 8, 6, 0],
    ]);
  });

  test('the template island writes every "</" as "<\\u002F"', async () => {
    const raw = readFileSync(await documentPath(), 'utf8');
    const island = /<script type="__bundler\/template">([\s\S]*?)<\/script>/.exec(raw)[1];
    assert.ok(!island.includes('</'));
    assert.ok(island.includes('<\\u002Fhtml>'));
    assert.ok(JSON.parse(island).includes('</html>'));
  });

  test('the status pill reads its three texts in order before the page replaces it', async () => {
    assert.deepEqual(await page.evaluate(() => window.__pill), ['Unpacking...', 'Unpacking 9 assets...', 'Rendering...']);
    assert.equal(await page.locator('#__bundler_loading, #__bundler_thumbnail').count(), 0);
  });

  test('window.__resources maps exactly the two libraries to object URLs', async () => {
    const { resources, blobs } = await page.evaluate(() => ({
      resources: window.__resources,
      blobs: Object.fromEntries(Object.entries(window.__resourceBlobs).map(([u, b]) => [u, b.type])),
    }));
    assert.deepEqual(Object.keys(resources).sort(), ['React', 'ReactDOM']);
    for (const url of Object.values(resources)) {
      assert.match(url, /^blob:/);
      assert.equal(blobs[url], 'text/javascript');
    }
    // Scripts and pictures become object URLs, fonts do not.
    assert.deepEqual(Object.values(blobs).sort(),
      ['image/png', 'image/png', 'image/png', 'text/javascript', 'text/javascript', 'text/javascript']);
    assert.equal(await page.evaluate(() => typeof React.createElement + typeof ReactDOM.createRoot), 'functionfunction');
  });

  test('fonts arrive as data URLs carrying the stored base64 text, and the text uses them', async () => {
    const css = await page.evaluate(() => Array.from(document.head.querySelectorAll('style'), (s) => s.textContent).join('\n'));
    const fonts = Object.values(islands.manifest).filter((a) => a.mime === 'font/woff2');
    assert.equal(fonts.length, 3);
    for (const font of fonts) assert.ok(css.includes(`url(data:font/woff2;base64,${font.data})`));
    assert.equal(await page.evaluate(() => document.fonts.check('16px VT323')), true);
    assert.match(await page.locator('.bpm').evaluate((el) => getComputedStyle(el).fontFamily), /^"?VT323"?, monospace$/);
  });

  test('the page document has the settings declared and no raw template left', async () => {
    const props = await page.evaluate(() => JSON.parse(document.querySelector('script[data-dc-script]').dataset.props));
    assert.deepEqual(props.particleDensity, {
      type: 'number', control: 'range', default: 2.5, min: 0.25, max: 6, step: 0.25, unit: '/sec', section: 'Pad',
    });
    assert.deepEqual(props.knobSensitivity, {
      type: 'number', control: 'range', default: 150, min: 60, max: 400, step: 10, unit: 'px', section: 'Controls',
    });
    assert.equal(await page.locator('x-dc').count(), 0);
    assert.equal(await page.evaluate(() => document.body.innerText.includes('{{')), false);
  });

  test('thrown errors collect as "[bundle] " lines in one error box', async () => {
    await page.evaluate(() => {
      window.onParamChange = () => {
        throw new Error('bridge is down');
      };
    });
    const quantize = page.locator(param('Global/Quantize'));
    await quantize.click();
    await quantize.click();
    const lines = await page.locator('#__bundler_err > div').allTextContents();
    assert.equal(lines.length, 2);
    for (const line of lines) assert.match(line, /^\[bundle\] Uncaught Error: bridge is down \(blob:.{1,60}:\d+\)$/);
    const box = await page.locator('#__bundler_err').evaluate((el) => {
      const s = getComputedStyle(el);
      return [s.position, s.left, s.right, s.bottom, s.zIndex, s.backgroundColor, s.color];
    });
    assert.deepEqual(box, ['fixed', '12px', '12px', '12px', '99999', 'rgb(42, 18, 21)', 'rgb(255, 138, 128)']);
    // The value was committed before the error left the handler.
    assert.equal(await page.evaluate(() => window.getParam('/Quillowmarsten/Global/Quantize')), 0);
  });
});

// ---- fixtures ------------------------------------------------------------------------------

const ID = {
  runtime: '0a0a0a0a-0000-4000-8000-000000000001',
  image: '0a0a0a0a-0000-4000-8000-000000000002',
  unused: '0a0a0a0a-0000-4000-8000-000000000003',
  plainFont: '0a0a0a0a-0000-4000-8000-000000000004',
  packedFont: '0a0a0a0a-0000-4000-8000-000000000005',
  broken: '0a0a0a0a-0000-4000-8000-000000000006',
};
const fontBytes = readFileSync(new URL('../../page/node_modules/@fontsource/vt323/files/vt323-latin-400-normal.woff2', import.meta.url));
const pngBytes = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

function fixtureTemplate() {
  return `<!DOCTYPE html><html><head data-x="1">
<script src="${ID.runtime}" integrity="sha384-deliberatelyWrong" crossorigin="anonymous"></script>
<style>
@font-face { font-family: A; src: url(${ID.plainFont}); }
@font-face { font-family: B; src: url(${ID.packedFont}); }
</style>
</head><body>
<img id="one" src="${ID.image}"><img id="two" src="${ID.image}" CrossOrigin="use-credentials">
<img id="gone" src="missing-picture.png">
<script>window.inlineRan = (window.inlineRan || 0) + 1;</script>
<script type="text/x-data">window.dataRan = true;</script>
</body></html>`;
}

function fixtureAssets() {
  return [
    { id: ID.runtime, mime: 'text/javascript', compressed: true,
      bytes: Buffer.from('window.runtimeRan = (window.runtimeRan || 0) + 1; window.sawInlineFirst = window.inlineRan === undefined && !!window.__resources;') },
    { id: ID.image, mime: 'image/png', compressed: false, bytes: pngBytes },
    { id: ID.unused, mime: 'application/octet-stream', compressed: false, bytes: Buffer.from('nobody refers to me') },
    { id: ID.plainFont, mime: 'font/woff2', compressed: false, bytes: fontBytes },
    { id: ID.packedFont, mime: 'Font/WOFF2', compressed: true, bytes: fontBytes },
  ];
}

describe('start-up rules on small fixtures', () => {
  let temp;
  before(() => {
    temp = tempDir('quillow-fixture-');
  });
  after(() => temp.remove());

  // Writes a fixture document and loads it.
  async function load(name, html, init = []) {
    const file = join(temp.dir, name);
    writeFileSync(file, html);
    return loadDocument(file, { init });
  }

  test('assets are decoded, swapped in and the page scripts run once, in order', async () => {
    const html = buildDocument({
      assets: fixtureAssets(),
      external: [{ id: 'Lib', uuid: ID.runtime }, { id: 'Nothing', uuid: 'ffffffff-0000-4000-8000-000000000000' }],
      template: fixtureTemplate(),
    });
    const page = await load('ok.html', html);
    await page.waitForFunction(() => window.inlineRan === 1 && window.runtimeRan === 1);
    const state = await page.evaluate(() => ({
      sawInlineFirst: window.sawInlineFirst,
      dataRan: window.dataRan === true,
      resources: window.__resources,
      blobTypes: Object.values(window.__resourceBlobs).map((b) => b.type).sort(),
      one: document.getElementById('one').getAttribute('src'),
      two: document.getElementById('two').getAttribute('src'),
      left: Array.from(document.querySelectorAll('[integrity], [crossorigin]'), (el) => el.outerHTML),
      css: document.querySelector('style').textContent,
      headFirst: document.head.firstElementChild.textContent,
      doctype: document.doctype && document.doctype.name,
      title: document.title,
    }));
    assert.equal(state.sawInlineFirst, true, 'the __resources script runs before the runtime');
    assert.equal(state.dataRan, false, 'a script of a data type stays data');
    assert.deepEqual(Object.keys(state.resources), ['Lib']);
    assert.match(state.resources.Lib, /^blob:/);
    assert.deepEqual(state.blobTypes, ['application/octet-stream', 'image/png', 'text/javascript'],
      'an asset referred to nowhere is decoded all the same');
    assert.match(state.one, /^blob:/);
    assert.equal(state.two, state.one, 'an id used twice is replaced everywhere');
    assert.deepEqual(state.left, [], 'integrity and crossorigin attributes are removed');
    assert.ok(state.css.includes(`url(data:font/woff2;base64,${fontBytes.toString('base64')})`), 'stored base64 kept');
    assert.ok(state.css.includes(`url(data:Font/WOFF2;base64,${fontBytes.toString('base64')})`), 'gunzipped font re-encoded');
    assert.match(state.headFirst, /^window\.__resources = \{"Lib":"blob:/);
    assert.equal(state.doctype, 'html');
    assert.equal(state.title, '');
  });

  test('a missing island, a broken manifest and a broken asset', async (t) => {
    const full = buildDocument({ assets: fixtureAssets(), external: [], template: fixtureTemplate() });

    await t.test('without the template island the pill reports missing data and the thumbnail stays', async () => {
      const html = full.replace(/<script type="__bundler\/template">[\s\S]*?<\/script>/, '');
      const page = await load('missing.html', html);
      await page.waitForFunction(() => document.getElementById('__bundler_loading').textContent !== 'Unpacking...');
      assert.equal(await page.locator('#__bundler_loading').textContent(), 'Error: missing bundle data');
      assert.equal(await page.locator('#__bundler_thumbnail svg').count(), 1);
      assert.ok(page.consoleMessages.some((m) => m.type === 'error'));
    });

    await t.test('a manifest that does not parse ends start-up with "Error unpacking: "', async () => {
      const html = full.replace(/(<script type="__bundler\/manifest">)\{/, '$1{oops');
      const page = await load('badjson.html', html);
      await page.waitForFunction(() => document.getElementById('__bundler_loading').textContent !== 'Unpacking...');
      assert.match(await page.locator('#__bundler_loading').textContent(), /^Error unpacking: \S/);
      assert.ok(page.consoleMessages.some((m) => m.type === 'error' && m.text.startsWith('Bundle unpack error:')));
    });

    await t.test('an asset that does not decode becomes empty and start-up goes on', async () => {
      const html = buildDocument({
        assets: fixtureAssets(),
        external: [],
        template: fixtureTemplate(),
      }).replace(/(<script type="__bundler\/manifest">\{)/,
        `$1"${ID.broken}":{"mime":"image/png","compressed":true,"data":"${Buffer.from('not gzip at all').toString('base64')}"},`);
      const page = await load('broken.html', html);
      await page.waitForFunction(() => window.inlineRan === 1);
      assert.ok(page.consoleMessages.some((m) => m.type === 'error' && m.text.startsWith(`Failed to decode asset ${ID.broken}:`)));
      const sizes = await page.evaluate(() => Object.values(window.__resourceBlobs).map((b) => b.size));
      assert.ok(sizes.includes(0));
    });

    await t.test('without DecompressionStream compressed assets stay compressed and say so', async () => {
      const page = await load('nostream.html', full, [() => {
        delete window.DecompressionStream;
      }]);
      await page.waitForFunction(() => window.inlineRan === 1);
      assert.ok(page.consoleMessages.some((m) => m.type === 'warning'
        && m.text === `DecompressionStream not available, asset ${ID.runtime} may not render`));
      assert.equal(await page.evaluate(() => window.runtimeRan), undefined);
    });
  });

  test('a resource that fails to load only warns; a thrown error adds box lines', async () => {
    const html = buildDocument({ assets: fixtureAssets(), external: [], template: fixtureTemplate() });
    const page = await load('errors.html', html);
    await page.waitForFunction(() => window.inlineRan === 1);
    await page.waitForFunction(() => document.getElementById('gone').complete);
    assert.ok(page.consoleMessages.some((m) => m.type === 'warning' && /^\[bundle\] resource failed to load: IMG .*missing-picture\.png$/.test(m.text)));
    assert.equal(await page.locator('#__bundler_err').count(), 0);
    await page.evaluate(() => setTimeout(() => { throw new TypeError('first'); }));
    await page.evaluate(() => setTimeout(() => { throw new Error('second'); }));
    await page.waitForFunction(() => document.querySelectorAll('#__bundler_err > div').length === 2);
    const lines = await page.locator('#__bundler_err > div').allTextContents();
    assert.match(lines[0], /^\[bundle\] Uncaught TypeError: first/);
    assert.match(lines[1], /^\[bundle\] Uncaught Error: second/);
  });
});

test('data-island JSON never closes its script element or opens a comment in it', () => {
  const text = '<script>a</script><!-- <script> --></body></html>';
  const json = islandJson(text);
  assert.ok(!json.includes('</') && !json.includes('<!--'));
  assert.equal(JSON.parse(json), text);
});
