// The canvas is drawn at the device pixels it covers, at any window size and zoom:
// smaller than the screen no lit pixel is lost, larger every row is equally tall, and
// the browser shows the canvas as drawn. Pixels are read back at device resolution.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { WIDTH, canvasPicture, launchBrowser, nativeRun, openPage, pictureDifference,
         runClockAtMax, servePage, shownAsDrawn } from './support.mjs';

let browser;
let server;
const native = nativeRun(23);

before(async () => {
  [browser, server] = await Promise.all([launchBrowser(), servePage()]);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// A zoom of z on a window of w x h device pixels is a viewport of w / z x h / z CSS
// pixels at a device pixel ratio of z.
const zoomed = (width, height, zoom) => ({
  viewport: { width: Math.round(width / zoom), height: Math.round(height / zoom) }, deviceScaleFactor: zoom,
});

const cases = [
  { name: "a 1366 x 768 laptop's browser window", options: zoomed(1366, 650, 1) },
  { name: 'a 1024 x 480 window at 50 % zoom', options: zoomed(1024, 480, 0.5), smaller: true },
  { name: 'a 1920 x 1080 window at 200 % zoom', options: zoomed(1920, 1080, 2), smaller: false },
  { name: 'a 1920 x 1200 window at 150 % zoom', options: zoomed(1920, 1200, 1.5), smaller: false },
  { name: 'square pixels in a 1366 x 650 window', options: zoomed(1366, 650, 1), aspect: 'square' },
];

for (const { name, options, smaller, aspect } of cases) {
  test(`${name}: every lit pixel visible, drawn at device pixels`, async () => {
    const context = await browser.newContext(options);
    try {
      const page = await context.newPage();
      await openPage(page, server.url);
      if (aspect) await page.getByLabel('Pixel shape').selectOption(aspect);
      await runClockAtMax(page, 23);
      const picture = await canvasPicture(page);
      const where = `${picture.width}x${picture.height} at ratio ${picture.ratio}`;
      if (smaller !== undefined) {
        assert.equal(picture.width < WIDTH, smaller, `the case does not test what it says: ${where}`);
      }
      assert.ok(Math.abs(picture.width - picture.rect.width * picture.ratio) <= 1 &&
                Math.abs(picture.height - picture.rect.height * picture.ratio) <= 1,
                `the canvas holds ${where} for ${picture.rect.width}x${picture.rect.height} CSS pixels`);
      const rule = pictureDifference(native.screen, picture);
      assert.equal(rule, null, rule ?? '');
      const shown = await shownAsDrawn(page, picture);
      assert.equal(shown, null, shown ?? '');
    } finally {
      await context.close();
    }
  });
}

test('a resized window gets a canvas redrawn at its new size, after the run as during it', async () => {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  try {
    const page = await context.newPage();
    await openPage(page, server.url);
    await runClockAtMax(page, 23);
    const before = await canvasPicture(page);
    await page.setViewportSize({ width: 640, height: 520 });
    await page.waitForFunction((width) => document.getElementById('screen').width !== width, before.width);
    const picture = await canvasPicture(page);
    assert.ok(picture.width < before.width, `${before.width} -> ${picture.width}`);
    const rule = pictureDifference(native.screen, picture);
    assert.equal(rule, null, rule ?? '');
  } finally {
    await context.close();
  }
});
