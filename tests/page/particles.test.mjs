// The pad's particle loop runs only while the pad is held or particles remain: an idle page
// requests no animation frames.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage } from './support.mjs';

// Counts animation-frame requests made by the page.
const countFrameRequests = () => {
  window.__frameRequests = 0;
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    window.__frameRequests += 1;
    return request(callback);
  };
};

const page = usePage({ init: [countFrameRequests] });

const frameRequests = () => page.evaluate(() => window.__frameRequests);
const canvasIsEmpty = () => page.locator('.pad-particles').evaluate((canvas) => {
  const data = canvas.getContext('2d').getImageData(0, 0, 288, 288).data;
  for (let i = 3; i < data.length; i += 4) if (data[i] !== 0) return false;
  return true;
});

// Waits until no frame has been requested for a while; returns how long that took.
async function settle(limitMs) {
  const start = Date.now();
  let last = await frameRequests();
  let quietSince = Date.now();
  while (Date.now() - start < limitMs) {
    await page.waitForTimeout(100);
    const now = await frameRequests();
    if (now !== last) {
      last = now;
      quietSince = Date.now();
    } else if (Date.now() - quietSince >= 400) {
      return Date.now() - start;
    }
  }
  throw new Error(`animation frames still requested after ${limitMs} ms`);
}

test('an idle page requests no animation frames', async () => {
  const before = await frameRequests();
  await page.waitForTimeout(500);
  assert.equal(await frameRequests(), before);
});

test('a short tap runs the loop only until it sees the pad released with nothing to draw', async () => {
  const pad = await page.locator('.pad').boundingBox();
  const before = await frameRequests();
  await page.mouse.move(pad.x + 100, pad.y + 100);
  await page.mouse.down();
  await page.mouse.up();
  await settle(2000);
  const used = (await frameRequests()) - before;
  assert.ok(used >= 1 && used <= 10, `${used} frames for a tap`);
  assert.equal(await canvasIsEmpty(), true);
});

test('holding the pad emits particles that outlive the press, then the loop stops', async () => {
  const pad = await page.locator('.pad').boundingBox();
  await page.mouse.move(pad.x + 150, pad.y + 150);
  await page.mouse.down();
  await page.waitForTimeout(1200); // about three particles at the default density
  const whileHeld = await frameRequests();
  await page.waitForTimeout(200);
  assert.ok((await frameRequests()) > whileHeld, 'frames keep coming while the pad is held');
  assert.equal(await canvasIsEmpty(), false, 'particles are drawn');
  await page.mouse.up();
  const released = await frameRequests();
  await page.waitForTimeout(300);
  assert.ok((await frameRequests()) > released, 'remaining particles keep the loop going after the release');
  await settle(8000);
  assert.equal(await canvasIsEmpty(), true, 'the last frame leaves the canvas clear');
  const idle = await frameRequests();
  await page.waitForTimeout(500);
  assert.equal(await frameRequests(), idle);
});
