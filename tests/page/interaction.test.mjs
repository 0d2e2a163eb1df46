// The page's controls driven with real pointer, wheel and click input, and the page's side of
// the contract with the editor (setParam, getParam, onParamChange).
import { beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { centre, getParam, param, setParam, setParams, takeChanges, usePage, P } from './support.mjs';

const close = (a, b) => Math.abs(a - b) < 1e-9;

describe('controls at the default size', () => {
  const page = usePage();
  beforeEach(async () => {
    await page.mouse.up().catch(() => {});
    await page.keyboard.up('Shift');
    await setParams(page, [['Global/Mix', 1], ['Global/Fade', 0.3], ['1-8/Prob', 0], ['Pad/Hold', 0], ['Global/Quantize', 0],
      ['Global/Stop_Mode', 1], ['Global/Granularity', 16], ['Pad/X', 0.5], ['Pad/Y', 0]]);
    await takeChanges(page);
  });

  const get = (path) => getParam(page, path);

  test('wheel steps: one step per event, Shift for fine steps', async () => {
    const { x, y } = await centre(page, param('Global/Fade'));
    await page.mouse.move(x, y);
    await page.mouse.wheel(0, -120);
    await page.mouse.wheel(0, 3);
    await page.keyboard.down('Shift');
    await page.mouse.wheel(0, -1000);
    await page.keyboard.up('Shift');
    await page.waitForFunction(() => window.__changes.length === 3);
    const values = (await takeChanges(page)).map(([p, v]) => (assert.equal(p, `${P}Global/Fade`), v));
    const want = [0.31, 0.3, 0.3025];
    assert.ok(values.every((v, i) => close(v, want[i])), `${values} vs ${want}`);

    // At the top a step up still reports the (clamped) value.
    const mix = await centre(page, param('Global/Mix'));
    await page.mouse.move(mix.x, mix.y);
    await page.mouse.wheel(0, -100);
    await page.waitForFunction(() => window.__changes.length === 1);
    assert.deepEqual(await takeChanges(page), [[`${P}Global/Mix`, 1]]);
  });

  // [what, the wheel event's fields, the reported XY FADE after one event from 0.3]. With Shift
  // held, GTK, macOS and Chromium turn a vertical wheel into a horizontal one.
  const WHEEL_DELTAS = [
    ['a vertical delta of 0 steps down', { deltaX: 0, deltaY: 0 }, 0.29],
    ['without Shift a horizontal delta does not count', { deltaX: -50, deltaY: 0 }, 0.29],
    ['Shift and no vertical delta: the horizontal delta, up', { deltaX: -50, deltaY: 0, shiftKey: true }, 0.3025],
    ['Shift and no vertical delta: the horizontal delta, down', { deltaX: 50, deltaY: 0, shiftKey: true }, 0.2975],
    ['Shift and both deltas 0 steps down', { deltaX: 0, deltaY: 0, shiftKey: true }, 0.2975],
    ['Shift and a vertical delta: the vertical delta', { deltaX: -50, deltaY: 40, shiftKey: true }, 0.2975],
  ];

  test('wheel direction: the vertical delta, with Shift the horizontal one when there is no vertical', async () => {
    for (const [what, fields, want] of WHEEL_DELTAS) {
      await setParam(page, 'Global/Fade', 0.3);
      await page.locator(param('Global/Fade')).dispatchEvent('wheel', fields);
      const changes = await takeChanges(page);
      assert.equal(changes.length, 1, what);
      assert.equal(changes[0][0], `${P}Global/Fade`, what);
      assert.ok(close(changes[0][1], want), `${what}: ${changes[0][1]} vs ${want}`);
    }
  });

  test('double click resets a knob to its default and reports it', async () => {
    const CASES = [['Global/Mix', 0.2, 1], ['Global/Fade', 0.9, 0.3], ['Global/Slow_Amount', 0.1, 0.885], ['1-8/Prob', 0.7, 0]];
    for (const [path, start, def] of CASES) {
      await setParam(page, path, start);
      await page.locator(param(path)).dblclick();
      assert.deepEqual(await takeChanges(page), [[P + path, def]], path);
      assert.equal(await get(path), def);
    }
  });

  test('a knob drag follows the pointer from the press, with Shift scaling the whole displacement', async () => {
    const knob = param('1-8/Prob');
    const { x, y } = await centre(page, knob);
    await page.mouse.move(x, y);
    await page.mouse.down();
    // Moves anywhere in the page count, also far outside the knob.
    await page.mouse.move(x + 300, y - 75);
    await page.mouse.move(x + 300, y - 150);
    await page.mouse.move(x, y - 230); // past the top: clamped
    await page.mouse.move(x, y - 140); // still above the press by 140: 140 / 150
    await page.keyboard.down('Shift');
    await page.mouse.move(x, y - 141); // Shift now: the whole displacement a tenth
    await page.keyboard.up('Shift');
    await page.mouse.up();
    await page.mouse.move(x, y - 10); // after the release nothing follows
    const calls = await takeChanges(page);
    assert.ok(calls.every(([p]) => p === `${P}1-8/Prob`));
    const want = [0.5, 1, 1, 140 / 150, (141 / 150) * 0.1];
    assert.equal(calls.length, want.length);
    calls.forEach(([, v], i) => assert.ok(close(v, want[i]), `move ${i}: ${v} vs ${want[i]}`));
  });

  test('a drag holding Shift from the start needs ten times the distance', async () => {
    const knob = param('1-8/Prob');
    const { x, y } = await centre(page, knob);
    await page.keyboard.down('Shift');
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 150);
    await page.mouse.up();
    await page.keyboard.up('Shift');
    const calls = await takeChanges(page);
    assert.equal(calls.length, 1);
    assert.ok(close(calls[0][1], 0.1));
  });

  test('momentary buttons: 1 on press with the pointer captured, 0 on release wherever it happens', async () => {
    for (const path of ['Global/Slow', 'Global/Stop', '1-1/Trig', '1-32/Trig']) {
      const button = param(path);
      const { x, y } = await centre(page, button);
      await page.mouse.move(x, y);
      await page.mouse.down();
      assert.equal(await page.locator(button).evaluate((el) => el.hasPointerCapture(1)), true, path);
      assert.equal(await get(path), 1);
      // Released over the pad: the capture keeps the pad from seeing the release.
      const pad = await centre(page, '.pad');
      await page.mouse.move(pad.x, pad.y);
      await page.mouse.up();
      assert.deepEqual(await takeChanges(page), [[P + path, 1], [P + path, 0]], path);
    }
    // Any button presses, and an extra cancel still reports 0.
    const { x, y } = await centre(page, param('Global/Stop'));
    await page.mouse.move(x, y);
    await page.mouse.down({ button: 'right' });
    await page.mouse.up({ button: 'right' });
    await page.locator(param('Global/Stop')).dispatchEvent('pointercancel', { pointerId: 1 });
    assert.deepEqual(await takeChanges(page), [[`${P}Global/Stop`, 1], [`${P}Global/Stop`, 0], [`${P}Global/Stop`, 0]]);
  });

  test('toggles flip on each click, either half of the Stop Mode switch', async () => {
    await page.locator(param('Global/Quantize')).click();
    await page.locator(param('Global/Quantize')).click();
    await page.locator(param('Pad/Hold')).click();
    await page.locator('.stop-mode').click({ position: { x: 33, y: 10 } });
    await page.locator('.stop-mode').click({ position: { x: 33, y: 30 } });
    assert.deepEqual(await takeChanges(page), [
      [`${P}Global/Quantize`, 1], [`${P}Global/Quantize`, 0], [`${P}Pad/Hold`, 1],
      [`${P}Global/Stop_Mode`, 0], [`${P}Global/Stop_Mode`, 1],
    ]);
  });

  test('Granularity cells report their number, the lit one again', async () => {
    for (const v of [2, 32, 8, 8, 16]) await page.locator(`[data-value="${v}"]`).click();
    assert.deepEqual((await takeChanges(page)).map(([p, v]) => (assert.equal(p, `${P}Global/Granularity`), v)), [2, 32, 8, 8, 16]);
  });

  test('the pad reports X, Y, Touch 1 on press, X, Y per move, Touch 0 on release outside', async () => {
    const pad = await page.locator('.pad').boundingBox();
    await page.mouse.move(pad.x, pad.y);
    await page.mouse.down();
    await page.mouse.move(pad.x + pad.width / 2, pad.y + pad.height / 2);
    await page.mouse.move(pad.x + pad.width + 80, pad.y + pad.height + 80); // beyond the corner: limited
    await page.mouse.move(pad.x + 400, pad.y - 300); // outside, far away: still captured
    await page.mouse.up();
    const X = `${P}Pad/X`;
    const Y = `${P}Pad/Y`;
    const T = `${P}Pad/Touch`;
    assert.deepEqual(await takeChanges(page), [
      [X, 0], [Y, 1], [T, 1],
      [X, 0.5], [Y, 0.5],
      [X, 1], [Y, 0],
      [X, 1], [Y, 1],
      [T, 0],
    ]);
    // After the release the pad ignores moves; X and Y keep their values.
    await page.mouse.move(pad.x + 10, pad.y + 10);
    assert.deepEqual(await takeChanges(page), []);
    assert.deepEqual([await get('Pad/X'), await get('Pad/Y'), await get('Pad/Touch')], [1, 1, 0]);
  });

  test('the browser context menu is cancelled on the page', async () => {
    const cancelled = await page.evaluate(() => !document.body.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })));
    assert.equal(cancelled, true);
  });
});

describe('knob drag at half scale', () => {
  const page = usePage({ width: 700, height: 391 });

  test('150 panel pixels take a knob through its whole range at any scale', async () => {
    const { x, y } = await centre(page, param('1-4D/Prob'));
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 75); // 150 panel pixels at scale 0.5
    await page.mouse.move(x, y - 30);
    await page.mouse.up();
    assert.deepEqual(await takeChanges(page), [[`${P}1-4D/Prob`, 1], [`${P}1-4D/Prob`, 30 / 75]]);
  });
});

describe('setParam and getParam', () => {
  const page = usePage();

  // [path, value sent, value held]
  const CASES = [
    ['Global/Granularity', 12, 8],
    ['Global/Granularity', 3, 2],
    ['Global/Granularity', 6, 4],
    ['Global/Granularity', 24, 16],
    ['Global/Granularity', 0, 2],
    ['Global/Granularity', 100, 32],
    ['Global/Granularity', '16', 16],
    ['Global/Granularity', 'sixteen', 2],
    ['Global/BPM', 45, 45],
    ['Global/BPM', 10, 20],
    ['Global/BPM', 350, 300],
    ['Global/BPM', null, 20],
    ['Global/Quantize', 0.5, 1],
    ['Global/Quantize', 0.49, 0],
    ['Global/Stop_Mode', true, 1],
    ['Pad/Touch', 7, 1],
    ['Global/Mix', -0.5, 0],
    ['Global/Mix', 0.12345, 0.12345],
    ['1-2/Prob', 2, 1],
    ['1-2/Prob', Number.NaN, 0],
  ];

  test('values are clamped, rounded to options and readable at once', async () => {
    const results = await page.evaluate((cases) => cases.map(([p, v]) => {
      window.setParam('/Quillowmarsten/' + p, v);
      return window.getParam('/Quillowmarsten/' + p);
    }), CASES.map(([p, v]) => [p, v]));
    assert.deepEqual(results, CASES.map(([, , held]) => held));
    assert.deepEqual(await takeChanges(page), [], 'setParam never reports through onParamChange');
    // The panel follows at the next render.
    await page.waitForFunction(() => document.querySelector('[data-param="/Quillowmarsten/Global/BPM"]').textContent === '20');
  });

  test('an unknown path warns and changes nothing', async () => {
    const held = () => Promise.all(['Global/Mix', 'Global/BPM'].map((path) => getParam(page, path)));
    const before = await held();
    const result = await page.evaluate(() => [
      window.setParam('/Quillowmarsten/Global/Nope', 1),
      window.setParam('__proto__', 1),
      window.setParam('/Quillowmarsten/Host/Beat_Phase', 3),
      window.getParam('/Quillowmarsten/Global/Nope'),
      window.getParam('constructor'),
    ]);
    assert.deepEqual(result, [undefined, undefined, undefined, undefined, undefined]);
    const warnings = () => page.consoleMessages.filter((m) => m.type === 'warning').map((m) => m.text);
    for (let i = 0; i < 50 && warnings().length < 3; i++) await page.waitForTimeout(20);
    assert.deepEqual(warnings(), [
      'setParam: unknown param /Quillowmarsten/Global/Nope',
      'setParam: unknown param __proto__',
      'setParam: unknown param /Quillowmarsten/Host/Beat_Phase',
    ]);
    assert.deepEqual(await held(), before);
    assert.deepEqual(await takeChanges(page), []);
  });

  test('without a bridge, changes stay on the page', async () => {
    await page.evaluate(() => {
      delete window.onParamChange;
    });
    await page.locator(param('Global/Quantize')).click();
    assert.equal(await getParam(page, 'Global/Quantize'), 1);
  });
});
