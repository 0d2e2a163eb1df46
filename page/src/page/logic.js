// The page's logic: one value per host parameter, keyed by parameter path, in the
// parameter's own units. The editor sets values through window.setParam; every change the
// user makes goes out through window.onParamChange when the editor's bridge defines it.

// Sizes in panel pixels of the panel and of the X/Y pad (its particle canvas too), and the
// number of frames in the knob filmstrip.
const PANEL_WIDTH = 1400;
const PANEL_HEIGHT = 781;
const PAD_SIZE = 288;
const KNOB_FRAMES = 128;

class Component extends DCLogic {
  constructor(props) {
    super(props);
    const prefix = '/Quillowmarsten/';
    this.laneIds = ['1-32', '1-16', '1-8T', '1-8', '1-4T', '1-4', '1-4D', '1-2', '1-1'];
    this.lanes = this.laneIds.map((id, i) => ({
      label: id.replace('-', '/'),
      left: 460 + 98 * i,
      probPath: prefix + id + '/Prob',
      trigPath: prefix + id + '/Trig',
    }));
    this.defs = {};
    const define = (name, kind, min, max, def) => {
      this.defs[prefix + name] = { min, max, def, kind };
    };
    define('Global/BPM', 'readout', 20, 300, 120);
    define('Global/Quantize', 'toggle', 0, 1, 0);
    define('Global/Reverse_Prob', 'knob', 0, 1, 0);
    define('Global/Mix', 'knob', 0, 1, 1);
    define('Global/Rearrange_Prob', 'knob', 0, 1, 0);
    define('Global/Granularity', 'menu', 2, 32, 16);
    define('Global/Slow_Prob', 'knob', 0, 1, 0);
    define('Global/Slow_Amount', 'knob', 0, 1, 0.885);
    define('Global/Stop_Prob', 'knob', 0, 1, 0);
    define('Global/Slow', 'momentary', 0, 1, 0);
    define('Global/Stop', 'momentary', 0, 1, 0);
    define('Global/Fade', 'knob', 0, 1, 0.3);
    for (const id of this.laneIds) {
      define(id + '/Prob', 'knob', 0, 1, 0);
      define(id + '/Trig', 'momentary', 0, 1, 0);
    }
    define('Pad/X', 'knob', 0, 1, 0.5);
    define('Pad/Y', 'knob', 0, 1, 0);
    define('Pad/Touch', 'momentary', 0, 1, 0);
    define('Pad/Hold', 'toggle', 0, 1, 0);
    define('Global/Stop_Mode', 'toggle', 0, 1, 1);

    this.paths = {
      bpm: prefix + 'Global/BPM',
      quantize: prefix + 'Global/Quantize',
      granularity: prefix + 'Global/Granularity',
      slow: prefix + 'Global/Slow',
      stop: prefix + 'Global/Stop',
      stopMode: prefix + 'Global/Stop_Mode',
      padX: prefix + 'Pad/X',
      padY: prefix + 'Pad/Y',
      touch: prefix + 'Pad/Touch',
      hold: prefix + 'Pad/Hold',
    };
    this.globalKnobs = [
      { label: 'MIX', path: prefix + 'Global/Mix', left: 836, top: 402 },
      { label: 'XY FADE', path: prefix + 'Global/Fade', left: 962, top: 402 },
      {
        label: 'REVERSE PROB', path: prefix + 'Global/Reverse_Prob', left: 1088, top: 402,
        tip: 'chance per slice (Granularity) that the slice you just heard plays backwards \u2014 after Slow/Stop; a stopped slice never reverses',
      },
      { label: 'REARR PROB', path: prefix + 'Global/Rearrange_Prob', left: 1214, top: 402 },
      { label: 'SLOW PROB', path: prefix + 'Global/Slow_Prob', left: 962, top: 548 },
      { label: 'SLOW AMT', path: prefix + 'Global/Slow_Amount', left: 1088, top: 548 },
      { label: 'STOP PROB', path: prefix + 'Global/Stop_Prob', left: 1214, top: 548 },
    ];
    this.granularityOptions = [2, 4, 8, 16, 32];
    this.particleColours = ['#c87a3c', '#e0a860', '#d98a45', '#f0c080'];

    const vals = {};
    for (const [path, entry] of Object.entries(this.defs)) vals[path] = entry.def;
    // The first render already has the window's scale, so mounting needs no second render.
    this.state = { vals, scale: this.fitScale() };

    this.particles = [];
    this.held = false;
    this.heldPos = null;
    this.raf = null;
    this.emitAcc = 0;
    this.drag = null;
    this.padCanvasRef = React.createRef();

    for (const name of ['knobDown', 'knobReset', 'knobWheel', 'btnDown', 'btnUp', 'quantClick', 'holdClick',
      'stopModeClick', 'granClick', 'padDown', 'padMove', 'padUp', 'drawParticles', 'updateScale']) {
      this[name] = this[name].bind(this);
    }
    document.addEventListener('contextmenu', (e) => e.preventDefault());
  }

  componentDidMount() {
    window.addEventListener('resize', this.updateScale);
    window.setParam = (path, value) => {
      if (!this.has(path)) {
        console.warn('setParam: unknown param ' + path);
        return;
      }
      this.commit(path, value, false);
    };
    window.getParam = (path) => (this.has(path) ? this.state.vals[path] : undefined);
  }

  componentWillUnmount() {
    window.removeEventListener('resize', this.updateScale);
    this.endDrag();
    if (this.raf !== null) cancelAnimationFrame(this.raf);
    this.raf = null;
  }

  fitScale() {
    return Math.min(window.innerWidth / PANEL_WIDTH, window.innerHeight / PANEL_HEIGHT);
  }

  updateScale() {
    this.setState({ scale: this.fitScale() });
  }

  has(path) {
    return typeof path === 'string' && Object.prototype.hasOwnProperty.call(this.defs, path);
  }

  clamp(path, v) {
    const entry = this.defs[path];
    let n;
    try {
      n = Number(v);
    } catch (e) {
      n = 0;
    }
    if (Number.isNaN(n)) n = 0;
    n = Math.min(entry.max, Math.max(entry.min, n));
    if (entry.kind === 'menu') {
      let best = this.granularityOptions[0];
      for (const option of this.granularityOptions) {
        if (Math.abs(option - n) < Math.abs(best - n)) best = option;
      }
      n = best;
    } else if (entry.kind === 'toggle' || entry.kind === 'momentary') {
      n = n >= 0.5 ? 1 : 0;
    }
    return n;
  }

  commit(path, v, user) {
    const value = this.clamp(path, v);
    this.setState((s) => ({ vals: Object.assign({}, s.vals, { [path]: value }) }));
    if (user && typeof window.onParamChange === 'function') window.onParamChange(path, value);
  }

  // ---- knobs ---------------------------------------------------------------------------

  knobDown(e) {
    e.preventDefault();
    const path = e.currentTarget.dataset.param;
    this.endDrag();
    const entry = this.defs[path];
    const pressY = e.clientY;
    const pressValue = this.state.vals[path];
    const sens = this.props.knobSensitivity * this.state.scale;
    const move = (ev) => {
      const k = ev.shiftKey ? 0.1 : 1;
      this.commit(path, pressValue + ((pressY - ev.clientY) / sens) * (entry.max - entry.min) * k, true);
    };
    const up = () => this.endDrag();
    this.drag = { move, up };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  }

  endDrag() {
    if (!this.drag) return;
    window.removeEventListener('pointermove', this.drag.move);
    window.removeEventListener('pointerup', this.drag.up);
    this.drag = null;
  }

  knobReset(e) {
    const path = e.currentTarget.dataset.param;
    this.commit(path, this.defs[path].def, true);
  }

  knobWheel(e) {
    const path = e.currentTarget.dataset.param;
    const entry = this.defs[path];
    const step = (entry.max - entry.min) / (e.shiftKey ? 400 : 100);
    // With Shift held the browser turns a vertical wheel into a horizontal one; a wheel with
    // no delta at all still steps down.
    const delta = e.deltaY === 0 && e.shiftKey ? e.deltaX : e.deltaY;
    const current = this.state.vals[path];
    this.commit(path, delta < 0 ? current + step : current - step, true);
  }

  // ---- buttons, toggles and the Granularity cells ----------------------------------------

  // Presses on a momentary button or the pad capture the pointer, so that the release arrives
  // at the control wherever it happens.
  capture(e) {
    e.preventDefault();
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch (err) {
      // A pointer that is already gone cannot be captured; the press still counts.
    }
  }

  btnDown(e) {
    this.capture(e);
    this.commit(e.currentTarget.dataset.param, 1, true);
  }

  btnUp(e) {
    this.commit(e.currentTarget.dataset.param, 0, true);
  }

  toggle(e) {
    const path = e.currentTarget.dataset.param;
    this.commit(path, this.state.vals[path] !== 0 ? 0 : 1, true);
  }

  quantClick(e) {
    this.toggle(e);
  }

  holdClick(e) {
    this.toggle(e);
  }

  stopModeClick(e) {
    this.toggle(e);
  }

  granClick(e) {
    this.commit(this.paths.granularity, Number(e.currentTarget.dataset.value), true);
  }

  // ---- X/Y pad and its particles ------------------------------------------------------

  padDown(e) {
    this.capture(e);
    this.held = true;
    this.padApply(e);
    this.commit(e.currentTarget.dataset.paramTouch, 1, true);
    this.startLoop();
  }

  padApply(e) {
    const pad = e.currentTarget;
    const rect = pad.getBoundingClientRect();
    const unit = (v) => Math.min(1, Math.max(0, v));
    const x = unit((e.clientX - rect.left) / rect.width);
    const y = unit((e.clientY - rect.top) / rect.height);
    this.heldPos = { x: x * PAD_SIZE, y: y * PAD_SIZE };
    this.commit(pad.dataset.paramX, x, true);
    this.commit(pad.dataset.paramY, 1 - y, true);
  }

  padMove(e) {
    if (this.held) this.padApply(e);
  }

  padUp(e) {
    this.held = false;
    this.commit(e.currentTarget.dataset.paramTouch, 0, true);
  }

  startLoop() {
    if (this.raf === null) this.raf = requestAnimationFrame(this.drawParticles);
  }

  // One animation frame of the particle loop.
  drawParticles() {
    this.raf = null;
    const canvas = this.padCanvasRef.current;
    if (!canvas) return;
    const ctx = canvas.getContext('2d');
    ctx.clearRect(0, 0, PAD_SIZE, PAD_SIZE);
    if (this.held && this.heldPos) {
      this.emitAcc += this.props.particleDensity / 60;
      while (this.emitAcc >= 1) {
        this.emitAcc -= 1;
        const a = 2 * Math.PI * Math.random();
        const speed = 0.35 + 0.5 * Math.random();
        this.particles.push({
          x: this.heldPos.x,
          y: this.heldPos.y,
          vx: Math.cos(a) * speed,
          vy: Math.sin(a) * speed,
          life: 1,
          decay: 0.0035 + 0.0035 * Math.random(),
          size: 14 + 16 * Math.random(),
          colour: this.particleColours[Math.floor(this.particleColours.length * Math.random())],
        });
      }
    }
    this.particles = this.particles.filter((p) => p.life > 0);
    for (const p of this.particles) {
      p.x += p.vx;
      p.y += p.vy;
      p.vx *= 0.995;
      p.vy *= 0.995;
      p.life -= p.decay;
      const side = p.size * p.life + 1;
      ctx.globalAlpha = Math.max(0, p.life) * (p.life > 0.95 ? 0.85 : 0.5);
      ctx.fillStyle = p.colour;
      ctx.fillRect(p.x - side / 2, p.y - side / 2, side, side);
    }
    ctx.globalAlpha = 1;
    if (this.particles.length > 0 || this.held) this.raf = requestAnimationFrame(this.drawParticles);
  }

  // ---- display values ------------------------------------------------------------------

  renderVals() {
    const vals = this.state.vals;
    // A knob of width w shows filmstrip frame n at the vertical offset -n * w, a sprite button
    // its frame 1 at -w.
    const knobBgY = (path, width) => {
      const entry = this.defs[path];
      return -Math.floor(((vals[path] - entry.min) / (entry.max - entry.min)) * (KNOB_FRAMES - 1) + 0.5) * width;
    };
    const on = (path) => vals[path] === 1;
    const buttonBgY = (path, width) => (on(path) ? -width : 0);
    const labelColour = (lit) => (lit ? '#f0c080' : '#8fb0b5');
    const cellColours = (lit) => (lit
      ? { bg: 'rgba(200,122,60,0.85)', tc: '#0a1a20' }
      : { bg: 'rgba(8,24,32,0.6)', tc: '#8fb0b5' });
    const p = this.paths;
    const brake = cellColours(on(p.stopMode));
    const cut = cellColours(!on(p.stopMode));
    const touched = on(p.touch) || on(p.hold);

    return {
      scale: this.state.scale,
      bpmText: String(Math.floor(vals[p.bpm] + 0.5)),
      lanes: this.lanes.map((lane) => Object.assign({
        bgY: knobBgY(lane.probPath, 52),
        val: vals[lane.probPath].toFixed(2),
        trigBgY: buttonBgY(lane.trigPath, 60),
        trigTc: labelColour(on(lane.trigPath)),
      }, lane)),
      gknobs: this.globalKnobs.map((k) => ({
        label: k.label,
        path: k.path,
        tip: k.tip,
        def: this.defs[k.path].def,
        left: k.left,
        top: k.top,
        bgY: knobBgY(k.path, 72),
        val: vals[k.path].toFixed(2),
      })),
      granOpts: this.granularityOptions.map((v) => Object.assign({ v }, cellColours(vals[p.granularity] === v))),
      quantBgY: buttonBgY(p.quantize, 40),
      quantTc: labelColour(on(p.quantize)),
      slowBgY: buttonBgY(p.slow, 40),
      slowTc: labelColour(on(p.slow)),
      stopBgY: buttonBgY(p.stop, 40),
      stopTc: labelColour(on(p.stop)),
      holdBgY: buttonBgY(p.hold, 64),
      holdTc: labelColour(on(p.hold)),
      smCutBg: cut.bg,
      smCutTc: cut.tc,
      smBrkBg: brake.bg,
      smBrkTc: brake.tc,
      padMx: vals[p.padX] * PAD_SIZE,
      padMy: (1 - vals[p.padY]) * PAD_SIZE,
      padXText: vals[p.padX].toFixed(2),
      padYText: vals[p.padY].toFixed(2),
      padTText: touched ? '1' : '0',
      padTTc: touched ? '#f0c080' : '#e8d9b8',
      padCanvasRef: this.padCanvasRef,
      knobDown: this.knobDown,
      knobReset: this.knobReset,
      knobWheel: this.knobWheel,
      btnDown: this.btnDown,
      btnUp: this.btnUp,
      quantClick: this.quantClick,
      holdClick: this.holdClick,
      stopModeClick: this.stopModeClick,
      granClick: this.granClick,
      padDown: this.padDown,
      padMove: this.padMove,
      padUp: this.padUp,
    };
  }
}
