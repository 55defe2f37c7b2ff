// When the page moves and when it does not: no work at all once a run has ended or
// while it is paused, and nothing starts by itself for a person who asks for reduced
// motion. Frame and timer callbacks are counted as the page and its worker run them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { browserSuite, countCallbacks, fnv1a64, nativeRun, runClockAtMax, screenDifference,
         waitForExit } from './support.mjs';

const suite = browserSuite({ initScript: countCallbacks });
const freshPage = (options = {}) => suite.open('', options);

// The callbacks the page runs over the next ms milliseconds.
async function callbacksOver(page, ms) {
  const start = await page.evaluate(() => performance.now());
  await page.waitForTimeout(ms);
  return page.evaluate((from) => window.callbackLog.callbacks.filter((c) => c.at > from), start);
}

test('after a run ends the page runs no frame or timer callback at all for 2 s', async () => {
  const { page, close } = await freshPage();
  try {
    await runClockAtMax(page, 3);
    assert.ok(await page.evaluate(() => window.callbackLog.callbacks.length > 0), 'the counting saw nothing');
    assert.deepEqual(await callbacksOver(page, 2000), []);
  } finally {
    await close();
  }
});

test('a paused run runs no frame or timer callback from the moment Pause is pressed, and then goes on', async () => {
  const { page, close } = await freshPage();
  try {
    await page.waitForFunction(() => window.linetrail.steps() > 3);
    await page.getByRole('button', { name: 'Pause' }).click();
    // Waited for from outside the page's script (a locator), which polls with no
    // callbacks of the page's own.
    await page.getByRole('status').filter({ hasText: /^Paused/ }).waitFor();
    const held = await page.evaluate(() => window.linetrail.steps());
    const paints = await page.evaluate(() => window.callbackLog.paints);
    await page.waitForTimeout(2000);
    // Not even the timer of the step's wait that was pending when Pause was pressed.
    const after = await page.evaluate(() => window.callbackLog.callbacks.filter((c) => c.at >= window.callbackLog.pausedAt));
    assert.deepEqual(after, []);
    assert.equal(await page.evaluate(() => window.linetrail.steps()), held);
    assert.equal(await page.evaluate(() => window.callbackLog.paints), paints, 'the paused run was drawn');
    await page.getByRole('button', { name: 'Resume' }).click();
    const steps = await page.evaluate(() => window.linetrail.steps());
    await page.waitForFunction((n) => window.linetrail.steps() > n, steps);
  } finally {
    await close();
  }
});

test('with reduced motion nothing starts by itself; Start runs it, and the final screen can be shown at once', async () => {
  const { page, close } = await freshPage({ reducedMotion: 'reduce' });
  try {
    await page.waitForTimeout(1000);
    assert.equal(await page.evaluate(() => window.linetrail.runsStarted()), 0);
    assert.equal(await page.evaluate(() => window.linetrail.state()), 'idle');
    assert.match(await page.getByRole('status').textContent(), /reduced motion.*Start.*Show final screen/);
    assert.deepEqual(await callbacksOver(page, 500), [], 'an idle page that never started did work');

    await page.getByLabel('Fixed clock or seed').fill('29');
    const paintsBefore = await page.evaluate(() => window.callbackLog.paints);
    await page.getByRole('button', { name: 'Show final screen' }).click();
    await waitForExit(page, 1);
    const native = nativeRun(29);
    assert.equal(screenDifference(native.screen, await page.evaluate(() => window.linetrail.screenBits())), null);
    const paints = (await page.evaluate(() => window.callbackLog.paints)) - paintsBefore;
    assert.ok(paints <= 2, `the run was shown as it went: ${paints} pictures`);

    await page.getByLabel('Speed').selectOption('max');
    await page.getByRole('button', { name: 'Restart' }).click();
    await waitForExit(page, 2);
    assert.equal(await page.evaluate(() => window.linetrail.traceDigest()), fnv1a64(native.trace));
  } finally {
    await close();
  }
});

test('with reduced motion the start button is there from the first moment, as Start', async () => {
  const { page, close } = await freshPage({ reducedMotion: 'reduce' });
  try {
    await page.getByRole('button', { name: 'Start' }).click();
    await page.waitForFunction(() => window.linetrail.steps() > 0);
    assert.equal(await page.evaluate(() => window.linetrail.state()), 'running');
  } finally {
    await close();
  }
});
