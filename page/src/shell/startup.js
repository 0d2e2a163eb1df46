// Start-up of the self-unpacking document: decodes the assets of the manifest island into
// object URLs (fonts into data URLs), points the page template at them, swaps the page in
// for this document's root element and runs the page's scripts in order.
(() => {
  'use strict';

  const FONT_MIME = /^(?:(?:font\/|application\/font-|application\/x-font-)[^\s\/;,]+|application\/vnd\.ms-fontobject)$/i;
  const RUNNABLE_SCRIPT_TYPES = new Set(['', 'text/javascript', 'application/javascript', 'text/ecmascript',
    'application/ecmascript', 'application/x-javascript', 'text/jscript', 'module', 'importmap']);

  // ---- error sink: collects script errors in a box at the bottom of the window ------------

  function errorBox() {
    let box = document.getElementById('__bundler_err');
    if (box) return box;
    box = document.createElement('div');
    box.id = '__bundler_err';
    box.style.cssText = 'position:fixed;left:12px;right:12px;bottom:12px;z-index:99999;'
      + 'font:12px/1.4 ui-monospace,SFMono-Regular,Menlo,Consolas,monospace;background:#2a1215;color:#ff8a80;'
      + 'border:1px solid #5c2b2e;border-radius:8px;padding:10px 14px;white-space:pre-wrap;'
      + 'overflow-wrap:anywhere;max-height:40vh;overflow:auto;box-sizing:border-box;margin:0;';
    (document.body || document.documentElement).appendChild(box);
    return box;
  }

  function onError(event) {
    const target = event.target;
    const isElement = target && target !== window && target.nodeType === Node.ELEMENT_NODE;
    if (isElement && !event.message && !event.error) {
      console.warn('[bundle] resource failed to load:', target.tagName, target.src || target.href || '');
      return;
    }
    let line = '[bundle] ' + (event.message || (event.error && event.error.message) || event.type);
    if (event.filename) line += ' (' + String(event.filename).slice(0, 60) + ':' + event.lineno + ')';
    const entry = document.createElement('div');
    entry.textContent = line;
    errorBox().appendChild(entry);
  }

  // ---- asset decoding ----------------------------------------------------------------------

  function base64ToBytes(text) {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  function bytesToBase64(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  async function gunzip(bytes) {
    const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip')).getReader();
    const chunks = [];
    let length = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      length += value.length;
    }
    const out = new Uint8Array(length);
    let offset = 0;
    for (const chunk of chunks) {
      out.set(chunk, offset);
      offset += chunk.length;
    }
    return out;
  }

  // Resolves to the asset's URL; object URLs are recorded with their Blob in `blobs`.
  async function decodeAsset(id, entry, blobs) {
    const mime = String(entry && entry.mime || 'application/octet-stream');
    const objectUrl = (blob) => {
      const url = URL.createObjectURL(blob);
      blobs[url] = blob;
      return url;
    };
    try {
      const data = String(entry.data);
      const isFont = FONT_MIME.test(mime);
      // An uncompressed font keeps its stored base64 text: nothing to decode.
      if (isFont && entry.compressed !== true) return 'data:' + mime + ';base64,' + data;
      let bytes = base64ToBytes(data);
      if (entry.compressed === true) {
        if (typeof DecompressionStream === 'function') {
          bytes = await gunzip(bytes);
        } else {
          console.warn('DecompressionStream not available, asset ' + id + ' may not render');
        }
      }
      if (isFont) return 'data:' + mime + ';base64,' + bytesToBase64(bytes);
      return objectUrl(new Blob([bytes], { type: mime }));
    } catch (err) {
      console.error('Failed to decode asset ' + id + ':', err);
      return objectUrl(new Blob([], { type: mime }));
    }
  }

  function island(type) {
    return document.querySelector('script[type="' + type + '"]');
  }

  // ---- unpacking ---------------------------------------------------------------------------

  async function runScriptsInOrder() {
    for (const old of Array.from(document.querySelectorAll('script'))) {
      const type = (old.getAttribute('type') || '').trim().toLowerCase().split(';')[0].trim();
      if (!RUNNABLE_SCRIPT_TYPES.has(type)) continue;
      const script = document.createElement('script');
      for (const attr of Array.from(old.attributes)) script.setAttribute(attr.name, attr.value);
      script.textContent = old.textContent;
      const loaded = script.hasAttribute('src')
        ? new Promise((resolve) => {
          script.addEventListener('load', resolve, { once: true });
          script.addEventListener('error', resolve, { once: true });
        })
        : null;
      old.replaceWith(script);
      if (loaded) await loaded;
    }
  }

  async function unpack(setPill) {
    const manifestIsland = island('__bundler/manifest');
    const templateIsland = island('__bundler/template');
    if (!manifestIsland || !templateIsland) {
      setPill('Error: missing bundle data');
      console.error('[bundle] missing bundle data: manifest or template island not found');
      return;
    }
    const manifest = JSON.parse(manifestIsland.textContent);
    let template = JSON.parse(templateIsland.textContent);
    if (typeof template !== 'string') throw new Error('template island does not hold a string');
    const orderIsland = island('__bundler/page_order');
    const pageOrder = orderIsland ? JSON.parse(orderIsland.textContent) : [];
    if (!Array.isArray(pageOrder)) throw new Error('page order island does not hold a list');

    const ids = Object.keys(manifest);
    setPill('Unpacking ' + ids.length + ' assets...');
    const blobs = {};
    const urls = {};
    await Promise.all(ids.map(async (id) => {
      urls[id] = await decodeAsset(id, manifest[id], blobs);
    }));

    const extIsland = island('__bundler/ext_resources');
    const external = extIsland ? JSON.parse(extIsland.textContent) : [];
    const resources = {};
    for (const item of Array.isArray(external) ? external : []) {
      if (item && typeof item.id === 'string' && Object.prototype.hasOwnProperty.call(urls, item.uuid)) {
        resources[item.id] = urls[item.uuid];
      }
    }
    window.__resourceBlobs = blobs;
    setPill('Rendering...');

    for (const id of ids) template = template.split(id).join(urls[id]);
    template = template.replace(/\s+(?:integrity|crossorigin)\s*=\s*"[^"]*"/gi, '');
    const resourcesJson = JSON.stringify(resources).replace(/<\//g, '<\\/');
    template = template.replace(/<head(?=[\s>\/])[^>]*>/i,
      (tag) => tag + '<script>window.__resources = ' + resourcesJson + ';</' + 'script>');

    const page = new DOMParser().parseFromString(template, 'text/html');
    document.replaceChild(page.documentElement, document.documentElement);
    await runScriptsInOrder();
  }

  function start() {
    const pill = document.getElementById('__bundler_loading');
    const setPill = (text) => {
      if (pill) pill.textContent = text;
    };
    unpack(setPill).catch((err) => {
      setPill('Error unpacking: ' + (err && err.message));
      console.error('Bundle unpack error:', err);
    });
  }

  window.addEventListener('error', onError, true);
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
  else start();
})();
