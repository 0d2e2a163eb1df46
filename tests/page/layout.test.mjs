// Layout of the panel at two window sizes, the starting display, and how values are drawn.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, param, setParam, usePage, P } from './support.mjs';

const LANES = ['1-32', '1-16', '1-8T', '1-8', '1-4T', '1-4', '1-4D', '1-2', '1-1'];
const GLOBAL_KNOBS = [
  ['MIX', 'Global/Mix', 836, 402],
  ['XY FADE', 'Global/Fade', 962, 402],
  ['REVERSE PROB', 'Global/Reverse_Prob', 1088, 402],
  ['REARR PROB', 'Global/Rearrange_Prob', 1214, 402],
  ['SLOW PROB', 'Global/Slow_Prob', 962, 548],
  ['SLOW AMT', 'Global/Slow_Amount', 1088, 548],
  ['STOP PROB', 'Global/Stop_Prob', 1214, 548],
];
const byText = (text) => `.panel >> text="${text}"`;

// [what, selector, left, top, width, height]: outer boxes in panel pixels (a 1-pixel border
// adds 2 to the content size); a null height is not checked (text lines).
const BOXES = [
  ['group TRANSPORT', '.group >> nth=0', 440, 64, 892, 98],
  ['group LANES', '.group >> nth=1', 440, 178, 892, 178],
  ['group PAD', '.group >> nth=2', 440, 375, 332, 342],
  ['group GLOBAL', '.group >> nth=3', 800, 375, 532, 342],
  ['caption TRANSPORT', byText('TRANSPORT // CLOCK'), 452, 57, null, null],
  ['caption LANES', byText('REPEAT LANES // PROB + TRIG'), 452, 171, null, null],
  ['caption PAD', byText('PAD // X:INTERVAL Y:RESLICE'), 452, 368, null, null],
  ['caption GLOBAL', byText('GLOBAL ENGINE'), 812, 368, null, null],
  ['title', byText('QUILLOWMARSTEN'), 44, 6, 330, null],
  ['footer', byText('TESSALINE AUDIO WORKS'), 390, 736, 980, null],
  ['BPM caption', byText('BPM · HOST'), 460, 82, 120, null],
  ['GRANULARITY caption', byText('GRANULARITY'), 625, 82, 226, null],
  ['QUANTIZE caption', byText('QUANTIZE'), 930, 82, 80, null],
  ['SLOW caption', byText('SLOW'), 1060, 82, 76, null],
  ['STOP caption', byText('STOP'), 1170, 82, 76, null],
  ['HOLD X-Y caption', byText('HOLD X-Y'), 836, 548, 84, null],
  ['BPM readout', param('Global/BPM'), 460, 96, 122, 46],
  ...[2, 4, 8, 16, 32].map((v, i) => [`Granularity ${v}`, `[data-value="${v}"]`, 625 + 47 * i, 96, 43, 44]),
  ['Quantize', param('Global/Quantize'), 950, 96, 40, 40],
  ['Slow', param('Global/Slow'), 1078, 96, 40, 40],
  ['Stop', param('Global/Stop'), 1188, 96, 40, 40],
  ['Stop Mode', param('Global/Stop_Mode'), 1244, 96, 66, 42],
  ['CUT half', byText('CUT'), 1244, 96, 66, 20],
  ['BRAKE half', byText('BRAKE'), 1244, 118, 66, 20],
  ...LANES.flatMap((lane, i) => {
    const left = 460 + 98 * i;
    return [
      [`lane ${lane} column`, `.lane >> nth=${i}`, left, 190, 60, 158],
      [`lane ${lane} label`, `.lane >> nth=${i} >> .lane-label`, left, 190, 60, null],
      [`lane ${lane} knob`, param(`${lane}/Prob`), left + 4, 206, 52, 52],
      [`lane ${lane} value`, `.lane >> nth=${i} >> .lane-val`, left, 259, 60, null],
      [`lane ${lane} trig`, param(`${lane}/Trig`), left, 278, 60, 60],
    ];
  }),
  ['pad', '.pad', 461, 398, 290, 290],
  ['pad marker', '.pad-marker', 462 + 144 - 7, 399 + 288 - 7, 14, 14],
  ['particle canvas', '.pad-particles', 462, 399, 288, 288],
  ['pad readout', '.pad-readout', 461, 692, 288, null],
  ['Hold', param('Pad/Hold'), 846, 566, 64, 64],
  ...GLOBAL_KNOBS.flatMap(([label, path, left, top], i) => [
    [`${label} block`, `.gknob >> nth=${i}`, left, top, 84, 132],
    [`${label} caption`, `.gknob >> nth=${i} >> .gknob-caption`, left, top, 84, null],
    [`${label} knob`, param(path), left + 6, top + 16, 72, 72],
    [`${label} value`, `.gknob >> nth=${i} >> .gknob-val`, left, top + 94, 84, null],
  ]),
];

// [window width, height, scale, panel left and top on screen]
const WINDOWS = [
  [1400, 781, 1, 0, 0],
  [700, 391, 0.5, 0, 0.25],
];

describe('layout', () => {
  for (const [width, height, scale, ox, oy] of WINDOWS) {
    test(`at ${width} x ${height} the panel is scaled by ${scale} and every box sits where it belongs`, async () => {
      const page = await openPage({ width, height });
      const panel = await page.locator('.panel').boundingBox();
      assert.deepEqual([panel.x, panel.y, panel.width, panel.height], [ox, oy, 1400 * scale, 781 * scale]);
      const wrong = [];
      for (const [what, selector, left, top, w, h] of BOXES) {
        const box = await page.locator(selector).boundingBox();
        const want = { x: ox + left * scale, y: oy + top * scale, width: w === null ? null : w * scale, height: h === null ? null : h * scale };
        for (const key of ['x', 'y', 'width', 'height']) {
          if (want[key] !== null && Math.abs(box[key] - want[key]) > 0.02) wrong.push(`${what}: ${key} ${box[key]} != ${want[key]}`);
        }
      }
      assert.deepEqual(wrong, []);
      await page.close();
    });
  }

  test('a window wider than the panel shows equal bands left and right, and resizing rescales', async () => {
    const page = await openPage({ width: 1000, height: 390 });
    let panel = await page.locator('.panel').boundingBox();
    const scale = 390 / 781;
    assert.ok(Math.abs(panel.height - 781 * scale) < 0.02);
    assert.ok(Math.abs(panel.x - (1000 - panel.width - panel.x)) < 0.02, 'bands of equal width');
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(8, 22, 28)');
    await page.setViewportSize({ width: 1400, height: 781 });
    await page.waitForFunction(() => document.querySelector('.panel').getBoundingClientRect().width === 1400);
    panel = await page.locator('.panel').boundingBox();
    assert.deepEqual([panel.x, panel.y], [0, 0]);
    await page.close();
  });
});

describe('display of values', () => {
  const page = usePage();
  const frameOf = async (selector) => {
    const el = page.locator(selector);
    const [y, width] = await el.evaluate((e) => [parseFloat(getComputedStyle(e).backgroundPositionY), e.offsetWidth]);
    return -y / width + 0;
  };
  const colour = (selector) => page.locator(selector).evaluate((e) => getComputedStyle(e).color);
  const fill = (selector) => page.locator(selector).evaluate((e) => getComputedStyle(e).backgroundColor);
  const LIT = ['rgba(200, 122, 60, 0.85)', 'rgb(10, 26, 32)'];
  const UNLIT = ['rgba(8, 24, 32, 0.6)', 'rgb(143, 176, 181)'];

  test('the starting display', async () => {
    assert.equal(await page.locator(param('Global/BPM')).textContent(), '120');
    for (const v of [2, 4, 8, 16, 32]) {
      const cell = `[data-value="${v}"]`;
      assert.deepEqual([await fill(cell), await colour(cell)], v === 16 ? LIT : UNLIT, `cell ${v}`);
    }
    assert.deepEqual([await fill(byText('BRAKE')), await colour(byText('BRAKE'))], LIT);
    assert.deepEqual([await fill(byText('CUT')), await colour(byText('CUT'))], UNLIT);
    for (const path of ['Global/Quantize', 'Global/Slow', 'Global/Stop', 'Pad/Hold', ...LANES.map((l) => `${l}/Trig`)]) {
      assert.equal(await frameOf(param(path)), 0, path);
      assert.equal(await colour(`${param(path)} >> .btn-label`), 'rgb(143, 176, 181)', path);
    }
    const expected = { 'Global/Mix': [127, '1.00'], 'Global/Fade': [38, '0.30'], 'Global/Slow_Amount': [112, '0.89'] };
    for (const [, path] of GLOBAL_KNOBS) {
      const [frame, text] = expected[path] || [0, '0.00'];
      assert.equal(await frameOf(param(path)), frame, path);
      assert.equal(await page.locator(`.gknob:has(${param(path)}) >> .gknob-val`).textContent(), text, path);
    }
    for (const [i, lane] of LANES.entries()) {
      assert.equal(await frameOf(param(`${lane}/Prob`)), 0);
      assert.equal(await page.locator(`.lane >> nth=${i} >> .lane-val`).textContent(), '0.00');
      assert.equal(await page.locator(`.lane >> nth=${i} >> .lane-label`).textContent(), lane.replace('-', '/'));
    }
    assert.deepEqual(await page.locator('.pad-readout span').allTextContents(), ['X 0.50', 'Y 0.00', 'T 0']);
  });

  // [path, value, selector, what to read, expected]
  const CASES = [
    ['1-4/Prob', 0.5, param('1-4/Prob'), 'frame', 64],
    ['1-4/Prob', 1, param('1-4/Prob'), 'frame', 127],
    ['1-4/Prob', 0.004, param('1-4/Prob'), 'frame', 1],
    ['Global/Mix', 0.885, '.gknob >> nth=0 >> .gknob-val', 'text', '0.89'],
    ['Global/BPM', 119.5, param('Global/BPM'), 'text', '120'],
    ['Global/BPM', 20, param('Global/BPM'), 'text', '20'],
    ['Global/Granularity', 4, '[data-value="4"]', 'fill', LIT[0]],
    ['Global/Granularity', 4, '[data-value="16"]', 'fill', UNLIT[0]],
    ['Global/Stop_Mode', 0, byText('CUT'), 'fill', LIT[0]],
    ['Global/Stop_Mode', 0, byText('BRAKE'), 'colour', UNLIT[1]],
    ['Global/Quantize', 1, param('Global/Quantize'), 'frame', 1],
    ['Global/Quantize', 1, `${param('Global/Quantize')} >> .btn-label`, 'colour', 'rgb(240, 192, 128)'],
    ['1-1/Trig', 1, param('1-1/Trig'), 'frame', 1],
    ['Pad/Hold', 1, '.pad-readout span >> nth=2', 'text', 'T 1'],
    ['Pad/Hold', 1, '.pad-readout span >> nth=2', 'colour', 'rgb(240, 192, 128)'],
    ['Pad/X', 0.25, '.pad-readout span >> nth=0', 'text', 'X 0.25'],
    ['Pad/Y', 0.75, '.pad-marker', 'centre', [462 + 72, 399 + 72]],
  ];

  test('each control draws a value set from outside', async () => {
    for (const [path, value, selector, read, want] of CASES) {
      await setParam(page, path, value);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
      let got;
      if (read === 'frame') got = await frameOf(selector);
      else if (read === 'text') got = await page.locator(selector).textContent();
      else if (read === 'fill') got = await fill(selector);
      else if (read === 'colour') got = await colour(selector);
      else {
        const b = await page.locator(selector).boundingBox();
        got = [b.x + b.width / 2, b.y + b.height / 2];
      }
      assert.deepEqual(got, want, `${path} = ${value}: ${read} of ${selector}`);
    }
  });

  test('tooltips: exactly three elements carry one, word for word', async () => {
    const tips = await page.evaluate(() => Array.from(document.querySelectorAll('.panel [title]'),
      (el) => [el.dataset.param, el.title]));
    assert.deepEqual(tips, [
      [`${P}Global/Quantize`, 'QUANTIZE: each lane button waits for the next boundary of its own interval (1/8 → next eighth, 1/1 → next bar). Pad touch, Hold and pad zone changes quantize to the 16th.'],
      [`${P}Global/Stop_Mode`, 'BRAKE = quick tape stop sized by the slice (Granularity) · CUT = silence'],
      [`${P}Global/Reverse_Prob`, 'chance per slice (Granularity) that the slice you just heard plays backwards — after Slow/Stop; a stopped slice never reverses'],
    ]);
  });

  test('pointer shapes and what lets the pointer through', async () => {
    const cursor = (selector) => page.locator(selector).first().evaluate((e) => getComputedStyle(e).cursor);
    const through = (selector) => page.locator(selector).first().evaluate((e) => getComputedStyle(e).pointerEvents);
    assert.equal(await cursor(param('Global/Mix')), 'ns-resize');
    assert.equal(await cursor(param('1-8/Trig')), 'pointer');
    assert.equal(await cursor('[data-value="8"]'), 'pointer');
    assert.equal(await cursor(param('Global/Stop_Mode')), 'pointer');
    assert.equal(await cursor('.pad'), 'crosshair');
    for (const selector of ['.btn-label', '.stop-mode-half', '.pad-marker', '.pad-particles']) {
      assert.equal(await through(selector), 'none', selector);
    }
    for (const selector of [param('Global/Mix'), param('Global/Slow'), param('1-1/Trig'), '.pad']) {
      assert.equal(await page.locator(selector).evaluate((e) => getComputedStyle(e).touchAction), 'none', selector);
    }
  });
});
