// The canvas is drawn at the device pixels it covers, at any window size and zoom:
// smaller than the screen no lit pixel is lost, larger every row is equally tall, and
// the browser shows the canvas as drawn. Pixels are read back at device resolution.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { WIDTH, browserSuite, canvasPicture, nativeRun, pictureDifference, runClockAtMax,
         shownAsDrawn } from './support.mjs';

const suite = browserSuite();
const native = nativeRun(23);

// A zoom of z on a window of w x h device pixels is a viewport of w / z x h / z CSS
// pixels at a device pixel ratio of z.
const zoomed = (width, height, zoom) => ({
  viewport: { width: Math.round(width / zoom), height: Math.round(height / zoom) }, deviceScaleFactor: zoom,
});

// Runs clock 23 to its end and judges the canvas: it holds the device pixels its box
// covers, its picture keeps the screen's rule, and the browser shows it as drawn.
// Returns the picture read back.
async function drawnAtDevicePixels(page) {
  await runClockAtMax(page, 23);
  const picture = await canvasPicture(page);
  assert.ok(Math.abs(picture.width - picture.rect.width * picture.ratio) <= 1 &&
            Math.abs(picture.height - picture.rect.height * picture.ratio) <= 1,
            `the canvas holds ${picture.width}x${picture.height} at ratio ${picture.ratio} ` +
            `for ${picture.rect.width}x${picture.rect.height} CSS pixels`);
  const rule = pictureDifference(native.screen, picture);
  assert.equal(rule, null, rule ?? '');
  const shown = await shownAsDrawn(page, picture);
  assert.equal(shown, null, shown ?? '');
  return picture;
}

const cases = [
  { name: "a 1366 x 768 laptop's browser window", options: zoomed(1366, 650, 1) },
  { name: 'a 1024 x 480 window at 50 % zoom', options: zoomed(1024, 480, 0.5), smaller: true },
  { name: 'a 1920 x 1080 window at 200 % zoom', options: zoomed(1920, 1080, 2), smaller: false },
  { name: 'a 1920 x 1200 window at 150 % zoom', options: zoomed(1920, 1200, 1.5), smaller: false },
  { name: 'a 1600 x 900 window at 125 % zoom', options: zoomed(1600, 900, 1.25), smaller: false },
  { name: 'a 1000 x 700 window at 175 % zoom', options: zoomed(1000, 700, 1.75), smaller: true },
  { name: 'square pixels in a 1366 x 650 window', options: zoomed(1366, 650, 1), aspect: 'square' },
];

for (const { name, options, smaller, aspect } of cases) {
  test(`${name}: every lit pixel visible, drawn at device pixels`, async () => {
    const { page, close } = await suite.open('', options);
    try {
      if (aspect) await page.getByLabel('Pixel shape').selectOption(aspect);
      const picture = await drawnAtDevicePixels(page);
      if (smaller !== undefined) {
        assert.equal(picture.width < WIDTH, smaller,
                     `the case does not test what it says: ${picture.width}x${picture.height} at ratio ${picture.ratio}`);
      }
    } finally {
      await close();
    }
  });
}

// A browser without devicePixelContentBox (Safari; Chromium with an emulated pixel
// ratio may not reach it either): observing that box throws, and no entry carries it.
function withoutDevicePixelBox() {
  const Observer = window.ResizeObserver;
  window.devicePixelBoxRefused = 0;
  window.ResizeObserver = class extends Observer {
    constructor(callback) {
      super((entries, observer) => callback(entries.map((entry) => ({
        target: entry.target, contentRect: entry.contentRect,
        contentBoxSize: entry.contentBoxSize, borderBoxSize: entry.borderBoxSize,
      })), observer));
    }

    observe(target, options) {
      if (options && options.box === 'device-pixel-content-box') {
        window.devicePixelBoxRefused++;
        throw new TypeError("The provided value 'device-pixel-content-box' is not a valid ResizeObserverBoxOptions");
      }
      return super.observe(target, options);
    }
  };
}

for (const { width, height, zoom } of [{ width: 1001, height: 733, zoom: 1.5 }, { width: 1921, height: 1081, zoom: 2 },
                                       { width: 803, height: 601, zoom: 0.9 }, { width: 1367, height: 651, zoom: 0.5 },
                                       { width: 1600, height: 900, zoom: 1.25 }, { width: 1000, height: 700, zoom: 1.75 }]) {
  test(`without devicePixelContentBox, ${width} x ${height} at ${zoom * 100} % zoom: the canvas still lands on whole device pixels`, async () => {
    const { page, close } = await suite.open('', { ...zoomed(width, height, zoom), initScript: withoutDevicePixelBox });
    try {
      assert.equal(await page.evaluate(() => window.devicePixelBoxRefused), 1, 'the page never asked for the box');
      await drawnAtDevicePixels(page);
    } finally {
      await close();
    }
  });
}

test('a resized window gets a canvas redrawn at its new size, after the run as during it', async () => {
  const { page, close } = await suite.open('', { viewport: { width: 1000, height: 700 } });
  try {
    await runClockAtMax(page, 23);
    const before = await canvasPicture(page);
    await page.setViewportSize({ width: 640, height: 520 });
    await page.waitForFunction((width) => window.linetrail.canvasSize().width !== width, before.width);
    const picture = await canvasPicture(page);
    assert.ok(picture.width < before.width, `${before.width} -> ${picture.width}`);
    const rule = pictureDifference(native.screen, picture);
    assert.equal(rule, null, rule ?? '');
  } finally {
    await close();
  }
});
