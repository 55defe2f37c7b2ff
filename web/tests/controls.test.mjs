// The page's controls, used as a person would: by pointer, by keyboard alone, and
// on a phone-sized screen.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { PNG } from 'pngjs';
import { HEIGHT, PHOSPHOR_COLOURS, WIDTH, fnv1a64, launchBrowser, nativeRun, openPage, pngBits,
         runClockAtMax, screenDifference, servePage, waitForExit } from './support.mjs';

let browser;
let server;

before(async () => {
  [browser, server] = await Promise.all([launchBrowser(), servePage()]);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function freshPage(options = {}) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 700 }, ...options });
  const page = await context.newPage();
  const errors = await openPage(page, server.url);
  return { page, errors, close: () => context.close() };
}

// Distinct colours on the canvas, as '#rrggbb'.
async function canvasColours(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const seen = new Set();
    for (let i = 0; i < data.length; i += 4) {
      seen.add('#' + [data[i], data[i + 1], data[i + 2]].map((v) => v.toString(16).padStart(2, '0')).join(''));
    }
    return [...seen].sort();
  });
}

const hex = (rgb) => '#' + rgb.map((v) => v.toString(16).padStart(2, '0')).join('');

describe('controls', () => {
  test('the page starts by itself on the browser clock at the paced default and says so', async () => {
    const { page, errors, close } = await freshPage();
    try {
      await page.waitForFunction(() => window.linetrail.steps() > 0);
      assert.equal(await page.getByLabel('Speed').inputValue(), '50');
      assert.equal(await page.evaluate(() => window.linetrail.state()), 'running');
      assert.match(await page.getByRole('status').textContent(), /browser's clock/);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test('a speed is an upper bound on the pace, and max runs to the end', async () => {
    const { page, close } = await freshPage();
    try {
      await page.getByLabel('Speed').selectOption('10');
      await page.getByLabel('Fixed clock or seed').fill('11');
      await page.getByRole('button', { name: 'Restart' }).click();
      await page.waitForFunction(() => window.linetrail.runsStarted() === 2 && window.linetrail.steps() > 0);
      const start = await page.evaluate(() => [performance.now(), window.linetrail.steps()]);
      await page.waitForTimeout(700);
      const end = await page.evaluate(() => [performance.now(), window.linetrail.steps()]);
      // Paced steps may catch up on a late schedule by at most a quarter second's worth.
      const allowed = ((end[0] - start[0]) / 1000) * 10 + 1 + 0.25 * 10;
      assert.ok(end[1] - start[1] <= allowed, `${end[1] - start[1]} steps in ${end[0] - start[0]} ms at 10 a second`);
      assert.equal(await page.evaluate(() => window.linetrail.state()), 'running');

      await page.getByLabel('Speed').selectOption('max');
      await waitForExit(page, 2);
      const native = nativeRun(11);
      assert.equal(await page.evaluate(() => window.linetrail.traceDigest()), fnv1a64(native.trace),
                   'changing speed mid-run changed the animation');
    } finally {
      await close();
    }
  });

  test('restart with a seed from the keyboard alone, and the final screen stays', async () => {
    const { page, close } = await freshPage();
    try {
      // Tab from the top of the page to the clock field, reaching every control.
      const names = [];
      for (let i = 0; i < 10; i++) {
        await page.keyboard.press('Tab');
        names.push(await page.evaluate(() => document.activeElement.id));
      }
      for (const id of ['clock', 'restart', 'speed', 'phosphor', 'aspect', 'save']) {
        assert.ok(names.includes(id), `Tab never reaches #${id}: ${names.join(', ')}`);
      }
      await page.getByLabel('Speed').focus();
      await page.keyboard.press('End');  // the last choice is max
      assert.equal(await page.getByLabel('Speed').inputValue(), 'max');
      await page.getByLabel('Fixed clock or seed').focus();
      await page.keyboard.type('30');
      await page.keyboard.press('Enter');
      await waitForExit(page, 2);
      assert.match(await page.getByRole('status').textContent(), /clock 30 \(seed 30\).*exit status 0/);
      const final = await page.evaluate(() => window.linetrail.canvasBits());
      await page.waitForTimeout(300);
      assert.equal(await page.evaluate(() => window.linetrail.canvasBits()), final, 'the final screen changed');
      assert.equal(screenDifference(nativeRun(30).screen, final), null);
    } finally {
      await close();
    }
  });

  test('a clock that is not a whole number is refused with a message', async () => {
    const { page, close } = await freshPage();
    try {
      for (const text of ['2.5', '-3', '1e400']) {
        await page.getByLabel('Fixed clock or seed').fill(text);
        await page.getByRole('button', { name: 'Restart' }).click();
        assert.match(await page.getByRole('status').textContent(), /whole number/, text);
        assert.equal(await page.getByLabel('Fixed clock or seed').getAttribute('aria-invalid'), 'true');
      }
      assert.equal(await page.evaluate(() => window.linetrail.runsStarted()), 1, 'a run was started');
      assert.equal(await page.evaluate(() => window.linetrail.state()), 'running', 'the run was stopped');
    } finally {
      await close();
    }
  });

  test('each phosphor lights the canvas in its own colour, on black, and keeps the picture', async () => {
    const { page, close } = await freshPage();
    try {
      await runClockAtMax(page, 4);
      const bits = await page.evaluate(() => window.linetrail.canvasBits());
      for (const [name, rgb] of Object.entries(PHOSPHOR_COLOURS)) {
        await page.getByLabel('Phosphor').selectOption(name);
        assert.deepEqual(await canvasColours(page), [hex([0, 0, 0]), hex(rgb)].sort(), name);
        assert.equal(await page.evaluate(() => window.linetrail.canvasBits()), bits, `${name} changed the pixels`);
      }
    } finally {
      await close();
    }
  });

  test('Save PNG downloads the 720 x 348 screen as shown', async () => {
    const { page, close } = await freshPage();
    try {
      await runClockAtMax(page, 19);
      await page.getByLabel('Phosphor').selectOption('amber');
      const [download] = await Promise.all([
        page.waitForEvent('download'),
        page.getByRole('button', { name: 'Save PNG' }).click(),
      ]);
      assert.equal(download.suggestedFilename(), 'linetrail-clock-19.png');
      const saved = pngBits(readFileSync(await download.path()));
      assert.deepEqual([saved.width, saved.height], [WIDTH, HEIGHT]);
      assert.equal(screenDifference(nativeRun(19).screen, saved.bits), null);
      const lit = saved.bits.indexOf('1') * 4;
      assert.deepEqual([...saved.png.data.subarray(lit, lit + 3)], PHOSPHOR_COLOURS.amber);
    } finally {
      await close();
    }
  });

  test('the screen keeps its shape, fits the window and stays crisp', async () => {
    const { page, close } = await freshPage({ viewport: { width: 1000, height: 900 } });
    try {
      await runClockAtMax(page, 2);
      const box = async () => page.locator('#screen').boundingBox();
      const monitor = await box();
      assert.ok(Math.abs(monitor.width / monitor.height - 4 / 3) < 0.01, `4:3 expected, got ${monitor.width}x${monitor.height}`);
      assert.ok(monitor.width > 900 && monitor.width <= 1000, `the screen does not fill the width: ${monitor.width}`);

      await page.getByLabel('Pixel shape').selectOption('square');
      const square = await box();
      assert.ok(Math.abs(square.width / square.height - WIDTH / HEIGHT) < 0.01, `square pixels expected, got ${square.width}x${square.height}`);

      // Scaled up, every pixel shown is still black or the lit colour: no smoothing.
      // (The clip stays a pixel inside the screen's box, clear of its border.)
      const clip = { x: Math.ceil(square.x) + 1, y: Math.ceil(square.y) + 1,
                     width: Math.floor(square.width) - 3, height: Math.floor(square.height) - 3 };
      const shot = PNG.sync.read(await page.screenshot({ clip }));
      const colours = new Set();
      for (let i = 0; i < shot.data.length; i += 4) colours.add(`${shot.data[i]},${shot.data[i + 1]},${shot.data[i + 2]}`);
      assert.deepEqual([...colours].sort(), ['0,0,0', '255,255,255']);
    } finally {
      await close();
    }
  });

  test('on a phone the screen spans the width and nothing needs sideways scrolling', async () => {
    const { page, close } = await freshPage({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    try {
      const layout = await page.evaluate(() => ({
        scrollWidth: document.documentElement.scrollWidth,
        innerWidth: window.innerWidth,
        screen: document.getElementById('screen').getBoundingClientRect().toJSON(),
        controls: [...document.querySelectorAll('input, select, button')].map((e) => e.getBoundingClientRect().toJSON()),
      }));
      assert.ok(layout.scrollWidth <= layout.innerWidth, `page is ${layout.scrollWidth} px wide in a ${layout.innerWidth} px window`);
      assert.ok(layout.screen.width >= 0.9 * 390 && layout.screen.right <= 390, `screen ${JSON.stringify(layout.screen)}`);
      for (const control of layout.controls) {
        assert.ok(control.right <= 390 && control.height >= 40, `control out of reach or too small: ${JSON.stringify(control)}`);
      }
      await page.getByRole('button', { name: 'Restart' }).tap();
      await page.waitForFunction(() => window.linetrail.runsStarted() === 2);
    } finally {
      await close();
    }
  });

  test('every control has a name a screen reader can announce', async () => {
    const { page, close } = await freshPage();
    try {
      assert.equal(await page.getByRole('spinbutton', { name: 'Fixed clock or seed' }).count(), 1);
      assert.match(await page.getByLabel('Fixed clock or seed').getAttribute('aria-describedby'), /clock-hint/);
      for (const name of ['Speed', 'Phosphor', 'Pixel shape']) {
        assert.equal(await page.getByRole('combobox', { name: new RegExp(name) }).count(), 1, name);
      }
      for (const name of ['Restart', 'Save PNG']) {
        assert.equal(await page.getByRole('button', { name }).count(), 1, name);
      }
      assert.equal(await page.getByRole('img', { name: /screen/ }).count(), 1);
    } finally {
      await close();
    }
  });
});
