// The page's controls, used as a person would: by pointer and by keyboard alone.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';
import { HEIGHT, PHOSPHOR_COLOURS, WIDTH, browserSuite, canvasPicture, fnv1a64, nativeComplaint, nativeRun,
         pixelClasses, pngBits, runClockAtMax, screenDifference,
         waitForExit } from './support.mjs';

const suite = browserSuite({ viewport: { width: 1024, height: 800 } });
const freshPage = (options = {}, path = '') => suite.open(path, options);

const status = (page) => page.getByRole('status').textContent();
const state = (page) => page.evaluate(() => window.linetrail.state());
const steps = (page) => page.evaluate(() => window.linetrail.steps());

async function saveDownload(page) {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Save PNG' }).click(),
  ]);
  return { name: download.suggestedFilename(), png: pngBits(readFileSync(await download.path())) };
}

describe('controls', () => {
  test('the page starts by itself on the browser clock and names the reading it used', async () => {
    const { page, errors, close } = await freshPage();
    try {
      await page.waitForFunction(() => window.linetrail.steps() > 0);
      assert.equal(await page.getByLabel('Speed').inputValue(), '50');
      assert.equal(await state(page), 'running');
      const [, reading, seed] = (await status(page)).match(/the browser's clock, (\d+) \(seed (\d+)\)/) ?? [];
      assert.ok(reading, await status(page));
      const now = await page.evaluate(() => Math.floor(Date.now() / 1000));
      assert.ok(Math.abs(now - Number(reading)) <= 5, `read ${reading} at ${now}`);
      assert.equal(BigInt(reading) % 37n, BigInt(seed));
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
      assert.equal(await state(page), 'running');

      await page.getByLabel('Speed').selectOption('max');
      await waitForExit(page, 2);
      assert.equal(await page.evaluate(() => window.linetrail.traceDigest()), fnv1a64(nativeRun(11).trace),
                   'changing speed mid-run changed the animation');
    } finally {
      await close();
    }
  });

  test('restart with a seed from the keyboard alone, and the final screen stays', async () => {
    const { page, close } = await freshPage();
    try {
      // Tab from the top of the page reaches every control, in the order shown.
      const names = [];
      for (let i = 0; i < 12; i++) {
        await page.keyboard.press('Tab');
        names.push(await page.evaluate(() => document.activeElement.id));
      }
      const order = ['clock', 'restart', 'pause', 'stop', 'speed', 'phosphor', 'aspect', 'fullscreen', 'save'];
      assert.deepEqual(names.slice(0, order.length), order, `Tab order: ${names.join(', ')}`);
      await page.getByLabel('Speed').focus();
      await page.keyboard.press('End');  // the last choice is max
      assert.equal(await page.getByLabel('Speed').inputValue(), 'max');
      await page.getByLabel('Fixed clock or seed').focus();
      await page.keyboard.type('30');
      await page.keyboard.press('Enter');
      await waitForExit(page, 2);
      assert.match(await status(page), /clock 30 \(seed 30\).*exit status 0/);
      const final = await page.evaluate(() => window.linetrail.screenBits());
      await page.waitForTimeout(300);
      assert.equal(await page.evaluate(() => window.linetrail.screenBits()), final, 'the final screen changed');
      assert.equal(screenDifference(nativeRun(30).screen, final), null);
    } finally {
      await close();
    }
  });

  test('the clock field takes what the native host takes, and refuses the rest in its words', async () => {
    const { page, close } = await freshPage();
    try {
      const field = page.getByLabel('Fixed clock or seed');
      for (const text of ['2.5', '-3', '1e3', '1e400', ' 7', '7 ', '+7', '0x10', '18446744073709551616', 'abc']) {
        await field.fill(text);
        await page.getByRole('button', { name: 'Restart' }).click();
        assert.equal(await status(page), `Clock: ${nativeComplaint('--clock', text)}. The run goes on.`, text);
        assert.equal(await field.getAttribute('aria-invalid'), 'true', text);
      }
      assert.equal(await page.evaluate(() => window.linetrail.runsStarted()), 1, 'a refused clock started a run');
      assert.equal(await state(page), 'running', 'a refused clock stopped the run');

      await runClockAtMax(page, '0018446744073709551615');  // leading zeros are digits too
      assert.equal(await page.evaluate(() => window.linetrail.runClock()), '18446744073709551615');
      assert.equal(await field.getAttribute('aria-invalid'), 'false');
      await field.fill('1e3');
      await page.keyboard.press('Enter');
      assert.match(await status(page), /^Clock: .*1e3.*\. The finished run stays on the screen\.$/);
    } finally {
      await close();
    }
  });

  test("the phosphor and pixel-shape lists offer what the core names, in its order, which is the native host's", async () => {
    const { page, close } = await freshPage();
    try {
      const choices = await page.evaluate(() => window.linetrail.choices());
      for (const [name, names] of Object.entries(choices)) {
        const offered = await page.locator(`#${name} option`).evaluateAll((options) => options.map((o) => o.value));
        assert.deepEqual(offered, names, name);
        assert.ok(nativeComplaint(`--${name}`, 'x').endsWith(`is not ${names.slice(0, -1).join(', ')} or ${names.at(-1)}`),
                  `${name}: ${nativeComplaint(`--${name}`, 'x')}`);
      }
    } finally {
      await close();
    }
  });

  test('each phosphor lights the canvas in its own colour, on black, and keeps the picture', async () => {
    const { page, close } = await freshPage();
    try {
      await runClockAtMax(page, 4);
      const screen = await page.evaluate(() => window.linetrail.screenBits());
      for (const [name, rgb] of Object.entries(PHOSPHOR_COLOURS)) {
        await page.getByLabel('Phosphor').selectOption(name);
        const picture = await canvasPicture(page);
        assert.deepEqual(picture.lit, rgb, name);
        const classes = new Set(pixelClasses(picture));
        assert.ok(classes.has('2') && classes.has('0') && !classes.has('?'), `${name}: ${[...classes]}`);
        assert.equal(await page.evaluate(() => window.linetrail.screenBits()), screen, `${name} changed the pixels`);
      }
    } finally {
      await close();
    }
  });

  test('Save PNG saves the run on the screen, named by its clock, not by the field', async () => {
    const { page, close } = await freshPage();
    try {
      await runClockAtMax(page, 19);
      await page.getByLabel('Phosphor').selectOption('amber');
      await page.getByLabel('Fixed clock or seed').fill('9');  // typed, not run
      const saved = await saveDownload(page);
      assert.equal(saved.name, 'linetrail-clock-19.png');
      assert.deepEqual([saved.png.width, saved.png.height], [WIDTH, HEIGHT]);
      assert.equal(screenDifference(nativeRun(19).screen, saved.png.bits), null);
      const lit = saved.png.bits.indexOf('1') * 4;
      assert.deepEqual([...saved.png.png.data.subarray(lit, lit + 3)], PHOSPHOR_COLOURS.amber);
    } finally {
      await close();
    }
  });

  test("a run of the browser's clock can be repeated from what the page says", async () => {
    const { page, close } = await freshPage();
    try {
      await page.getByLabel('Speed').selectOption('max');
      await waitForExit(page, 1);
      const [, reading] = (await status(page)).match(/^Finished the browser's clock, (\d+) \(seed \d+\): 2250 steps, exit status 0\.$/) ?? [];
      assert.ok(reading, await status(page));
      assert.equal((await saveDownload(page)).name, `linetrail-clock-${reading}.png`);
      assert.equal(await page.evaluate(() => window.linetrail.traceDigest()), fnv1a64(nativeRun(reading).trace));
    } finally {
      await close();
    }
  });

  test('Space pauses and resumes, Stop stops, R restarts; a paused run goes on unchanged', async () => {
    const { page, close } = await freshPage();
    try {
      await page.getByLabel('Speed').selectOption('25');
      await page.getByLabel('Fixed clock or seed').fill('17');
      await page.getByRole('button', { name: 'Restart' }).click();
      await page.waitForFunction(() => window.linetrail.runsStarted() === 2 && window.linetrail.steps() > 5);
      await page.locator('#screen').click();  // the page, not a control, has the keys
      await page.keyboard.press('Space');
      assert.equal(await state(page), 'paused');
      await page.waitForFunction(() => /^Paused at step \d+ of 2250: clock 17/.test(document.getElementById('status').textContent));
      const held = await steps(page);
      await page.waitForTimeout(500);
      assert.equal(await steps(page), held, 'steps were taken while paused');
      assert.equal(await page.getByRole('button', { name: 'Resume' }).count(), 1);
      await page.keyboard.press('Space');
      assert.equal(await state(page), 'running');
      await page.waitForFunction((n) => window.linetrail.steps() > n, held);
      await page.getByLabel('Speed').selectOption('max');
      await waitForExit(page, 2);
      assert.equal(await page.evaluate(() => window.linetrail.traceDigest()), fnv1a64(nativeRun(17).trace));

      await page.getByLabel('Speed').selectOption('10');
      await page.locator('#screen').click();
      await page.keyboard.press('r');
      await page.waitForFunction(() => window.linetrail.runsStarted() === 3 && window.linetrail.steps() > 0);
      await page.getByRole('button', { name: 'Stop' }).click();
      await page.waitForFunction(() => window.linetrail.state() === 'stopped');
      const stoppedAt = await steps(page);
      assert.match(await status(page), new RegExp(`^Stopped at step ${stoppedAt} of 2250: clock 17 \\(seed 17\\)\\.$`));
      assert.equal((await saveDownload(page)).name, `linetrail-clock-17-step-${stoppedAt}.png`);
      assert.ok(await page.getByRole('button', { name: 'Stop' }).isDisabled());
    } finally {
      await close();
    }
  });

  test('F and the button put the screen in fullscreen and take it out', async () => {
    const { page, close } = await freshPage();
    try {
      await page.locator('#screen').click();
      await page.keyboard.press('f');
      await page.waitForFunction(() => document.fullscreenElement?.id === 'screen-area');
      await page.getByRole('button', { name: 'Exit fullscreen' }).click();
      await page.waitForFunction(() => document.fullscreenElement === null);
      await page.getByRole('button', { name: 'Exit fullscreen' }).waitFor({ state: 'hidden' });
      await page.getByRole('button', { name: 'Fullscreen' }).click();
      await page.waitForFunction(() => document.fullscreenElement?.id === 'screen-area');
    } finally {
      await close();
    }
  });

  test('the keys are listed on the page and typing in the clock field is not taken for them', async () => {
    const { page, close } = await freshPage();
    try {
      const keys = await page.locator('#keys').textContent();
      for (const key of ['Space', 'R', 'F']) assert.match(keys, new RegExp(`\\b${key}\\b`), keys);
      await page.getByLabel('Fixed clock or seed').focus();
      await page.keyboard.type('r f 1');
      assert.equal(await page.getByLabel('Fixed clock or seed').inputValue(), 'r f 1');
      assert.equal(await state(page), 'running');
      assert.equal(await page.evaluate(() => window.linetrail.runsStarted()), 1);
    } finally {
      await close();
    }
  });
});
