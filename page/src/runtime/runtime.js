// Page template runtime.
//
// Renders the page template held inside <x-dc> through React against the page's logic
// class (the <script type="text/x-dc" data-dc-script> element). What it offers:
//   - loads React, then ReactDOM, from the URLs window.__resources holds for them;
//   - {{ name }} / {{ name.field }} holes in text and attribute values;
//   - <sc-for list="{{ items }}" as="item"> repeats its children once per item;
//   - <helmet> places its children in the document head (one element each, kept updated);
//   - sc-camel-on-<event> attributes attach a hole's function as an event handler;
//   - ref="{{ someRef }}" hands the element to a React ref object;
//   - DCLogic, the logic base class, whose setState merges at once and re-renders.
(() => {
  'use strict';

  const RESOURCE_IDS = ['React', 'ReactDOM'];
  const HOLE = /\{\{\s*([A-Za-z_$][\w$]*(?:\.[A-Za-z_$][\w$]*)*)\s*\}\}/g;
  const SINGLE_HOLE = /^\s*\{\{\s*([A-Za-z_$][\w$]*(?:\.[A-Za-z_$][\w$]*)*)\s*\}\}\s*$/;
  const EVENT_PREFIX = 'sc-camel-on-';
  const ATTRIBUTE_PROPS = {
    class: 'className',
    for: 'htmlFor',
    tabindex: 'tabIndex',
    readonly: 'readOnly',
    maxlength: 'maxLength',
    colspan: 'colSpan',
    rowspan: 'rowSpan',
    contenteditable: 'contentEditable',
    crossorigin: 'crossOrigin',
    srcset: 'srcSet',
    autocomplete: 'autoComplete',
    'http-equiv': 'httpEquiv',
    'accept-charset': 'acceptCharset',
  };
  const VOID_TAGS = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta',
    'source', 'track', 'wbr']);

  // The raw template must never show: one style rule hides it now and whenever it is parsed later.
  const hideStyle = document.createElement('style');
  hideStyle.textContent = 'x-dc{display:none!important}';
  document.head.appendChild(hideStyle);

  // ---- template compilation ------------------------------------------------------------

  // Splits a text into constant strings and hole paths; a text without holes stays a string.
  function parseText(text) {
    const parts = [];
    let last = 0;
    let hasHole = false;
    text.replace(HOLE, (match, path, offset) => {
      if (offset > last) parts.push(text.slice(last, offset));
      parts.push({ path: path.split('.') });
      last = offset + match.length;
      hasHole = true;
      return match;
    });
    if (!hasHole) return text;
    if (last < text.length) parts.push(text.slice(last));
    return parts;
  }

  function compileAttribute(name, value) {
    const single = SINGLE_HOLE.exec(value);
    if (single) return { name, hole: single[1].split('.') };
    return { name, text: parseText(value) };
  }

  function compileNodes(nodeList, helmets) {
    const out = [];
    for (const node of nodeList) {
      const compiled = compileNode(node, helmets);
      if (compiled) out.push(compiled);
    }
    return out;
  }

  function compileNode(node, helmets) {
    if (node.nodeType === Node.TEXT_NODE) {
      const text = node.nodeValue;
      if (/^\s*$/.test(text) && /[\r\n]/.test(text)) return null; // indentation between tags
      return { kind: 'text', text: parseText(text) };
    }
    if (node.nodeType !== Node.ELEMENT_NODE) return null;
    const tag = node.localName;
    if (tag === 'sc-for') {
      const list = SINGLE_HOLE.exec(node.getAttribute('list') || '');
      return {
        kind: 'for',
        list: list ? list[1].split('.') : null,
        as: node.getAttribute('as') || 'item',
        children: compileNodes(node.childNodes, helmets),
      };
    }
    if (tag === 'helmet') {
      const children = [];
      for (const child of node.children) {
        children.push({
          tag: child.localName,
          attrs: Array.from(child.attributes, (a) => compileAttribute(a.name, a.value)),
          text: parseText(child.textContent),
        });
      }
      helmets.push(children);
      return null;
    }
    const source = tag === 'template' ? node.content.childNodes : node.childNodes;
    return {
      kind: 'element',
      tag,
      attrs: Array.from(node.attributes, (a) => compileAttribute(a.name, a.value)),
      children: VOID_TAGS.has(tag) ? [] : compileNodes(source, helmets),
    };
  }

  // ---- rendering -----------------------------------------------------------------------

  function lookup(scope, path) {
    let value = scope[path[0]];
    for (let i = 1; i < path.length; i++) {
      if (value === null || value === undefined) return undefined;
      value = value[path[i]];
    }
    return value;
  }

  function asText(value) {
    if (value === undefined || value === null || typeof value === 'boolean') return '';
    return String(value);
  }

  function joinText(parts, scope) {
    if (typeof parts === 'string') return parts;
    let out = '';
    for (const part of parts) out += typeof part === 'string' ? part : asText(lookup(scope, part.path));
    return out;
  }

  function attributeValue(attr, scope) {
    return attr.hole ? lookup(scope, attr.hole) : joinText(attr.text, scope);
  }

  function camelCase(name) {
    return name.replace(/-([a-z])/g, (m, c) => c.toUpperCase());
  }

  function styleObject(text) {
    const style = {};
    for (const declaration of String(text).split(';')) {
      const colon = declaration.indexOf(':');
      if (colon < 0) continue;
      const property = declaration.slice(0, colon).trim();
      const value = declaration.slice(colon + 1).trim();
      if (!property || !value) continue;
      style[property.startsWith('--') ? property : camelCase(property)] = value;
    }
    return style;
  }

  function elementProps(node, scope, key) {
    const props = { key };
    for (const attr of node.attrs) {
      const value = attributeValue(attr, scope);
      const name = attr.name;
      if (name.startsWith(EVENT_PREFIX)) {
        if (typeof value === 'function') props['on' + camelCase('-' + name.slice(EVENT_PREFIX.length))] = value;
      } else if (name === 'style') {
        if (value && typeof value === 'object') props.style = value;
        else if (typeof value === 'string') props.style = styleObject(value);
      } else if (name === 'ref') {
        if (value && (typeof value === 'object' || typeof value === 'function')) props.ref = value;
      } else if (value !== undefined && value !== null) {
        props[ATTRIBUTE_PROPS[name] || name] = value;
      }
    }
    return props;
  }

  function renderNode(React, node, scope, key) {
    if (node.kind === 'text') return joinText(node.text, scope);
    if (node.kind === 'for') {
      const list = node.list ? lookup(scope, node.list) : undefined;
      if (!Array.isArray(list)) return null;
      return React.createElement(React.Fragment, { key }, list.map((item, index) => {
        const itemScope = Object.create(scope);
        itemScope[node.as] = item;
        return React.createElement(React.Fragment, { key: index },
          node.children.map((child, i) => renderNode(React, child, itemScope, i)));
      }));
    }
    const children = node.children.map((child, i) => renderNode(React, child, scope, i));
    return React.createElement(node.tag, elementProps(node, scope, key), ...children);
  }

  // Keeps one head element per helmet child and brings it up to date after each render.
  function syncHelmets(helmets, scope, owned) {
    helmets.forEach((children, h) => {
      children.forEach((child, c) => {
        const key = h + ':' + c;
        let el = owned.get(key);
        if (!el) {
          el = document.createElement(child.tag);
          document.head.appendChild(el);
          owned.set(key, el);
        }
        for (const attr of child.attrs) {
          const value = attributeValue(attr, scope);
          if (value === undefined || value === null || typeof value === 'function') el.removeAttribute(attr.name);
          else if (el.getAttribute(attr.name) !== String(value)) el.setAttribute(attr.name, String(value));
        }
        const text = joinText(child.text, scope);
        if (el.textContent !== text) el.textContent = text;
      });
    });
  }

  // ---- logic base class ----------------------------------------------------------------

  class DCLogic {
    constructor(props) {
      this.props = props;
      this.state = {};
      this.__host = null;
      this.__waiting = [];
    }

    // Merges the patch into state at once, so state holds it when this returns; the page
    // renders again afterwards and the callback runs once that render is on screen.
    setState(update, callback) {
      const patch = typeof update === 'function' ? update(this.state, this.props) : update;
      if (patch !== null && patch !== undefined) this.state = Object.assign({}, this.state, patch);
      if (this.__host) this.__host.refresh(callback);
      else if (typeof callback === 'function') this.__waiting.push(callback);
    }

    componentDidMount() {}

    componentWillUnmount() {}

    renderVals() {
      return {};
    }
  }

  // ---- boot ----------------------------------------------------------------------------

  function loadScript(url) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = url;
      script.async = false;
      script.onload = () => resolve();
      script.onerror = () => reject(new Error('could not load ' + url.slice(0, 60)));
      document.head.appendChild(script);
    });
  }

  async function loadLibraries() {
    for (const id of RESOURCE_IDS) {
      if (typeof window.__resources[id] !== 'string') throw new Error('no resource for ' + id);
      await loadScript(window.__resources[id]);
    }
  }

  function documentReady() {
    if (document.readyState !== 'loading') return Promise.resolve();
    return new Promise((resolve) => document.addEventListener('DOMContentLoaded', () => resolve(), { once: true }));
  }

  function settingDefaults(declared) {
    const props = {};
    for (const [name, setting] of Object.entries(declared)) props[name] = setting.default;
    return props;
  }

  function boot() {
    const React = window.React;
    const ReactDOM = window.ReactDOM;
    const raw = document.querySelector('x-dc');
    const logicScript = document.querySelector('script[data-dc-script]');
    const props = settingDefaults(JSON.parse(logicScript.getAttribute('data-props')));

    const helmets = [];
    const template = compileNodes(raw.childNodes, helmets);
    const Logic = new Function('DCLogic', 'React', logicScript.textContent + '\n;return Component;')(DCLogic, React);

    class Page extends React.Component {
      constructor(hostProps) {
        super(hostProps);
        this.state = { renders: 0 };
        this.logic = new Logic(Object.assign({}, props));
        this.helmetElements = new Map();
      }

      refresh(callback) {
        this.setState((s) => ({ renders: s.renders + 1 }), typeof callback === 'function' ? callback : undefined);
      }

      scope() {
        return Object.assign({}, this.logic.props, this.logic.renderVals());
      }

      componentDidMount() {
        syncHelmets(helmets, this.lastScope, this.helmetElements);
        this.logic.__host = this;
        const waiting = this.logic.__waiting.splice(0);
        for (const callback of waiting) callback();
        this.logic.componentDidMount();
      }

      componentDidUpdate() {
        syncHelmets(helmets, this.lastScope, this.helmetElements);
      }

      componentWillUnmount() {
        this.logic.__host = null;
        this.logic.componentWillUnmount();
      }

      render() {
        const scope = this.scope();
        this.lastScope = scope;
        return React.createElement(React.Fragment, null,
          template.map((node, i) => renderNode(React, node, scope, i)));
      }
    }

    const container = document.createElement('div');
    container.id = 'dc-root';
    raw.replaceWith(container);
    const fullHeight = document.createElement('style');
    fullHeight.textContent = 'html,body,#dc-root{height:100%;margin:0}';
    document.head.appendChild(fullHeight);
    ReactDOM.createRoot(container).render(React.createElement(Page));
  }

  loadLibraries()
    .then(documentReady)
    .then(boot)
    .catch((err) => console.error('Page runtime: could not start the page:', err));
})();
