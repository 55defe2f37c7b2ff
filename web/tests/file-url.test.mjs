// The built page needs no server: opened from disk it runs in its worker, and agrees
// with the native host. Served, it asks for nothing beyond its own five files (its
// worker is made from their text, not fetched).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { browserSuite, canvasPicture, fileUrl, fnv1a64, nativeRun, openPage, pictureDifference, runClockAtMax,
         screenDifference } from './support.mjs';

const suite = browserSuite();

test('opened from a file URL the page runs in its worker and matches the native host', async () => {
  const page = await suite.browser.newPage();
  const errors = await openPage(page, fileUrl());
  await page.waitForFunction(() => window.linetrail.steps() > 0);
  assert.equal(await page.evaluate(() => window.linetrail.drawsFrom()), 'worker');
  assert.equal(await page.evaluate(() => window.linetrail.workerCore()), 'module');
  await runClockAtMax(page, 13);
  const native = nativeRun(13);
  assert.equal(await page.evaluate(() => window.linetrail.traceDigest()), fnv1a64(native.trace));
  assert.equal(await page.evaluate(() => window.linetrail.drawsFrom()), 'worker', 'the worker failed and the page took over');
  const difference = screenDifference(native.screen, await page.evaluate(() => window.linetrail.screenBits()));
  assert.equal(difference, null, difference ?? '');
  const shown = pictureDifference(native.screen, await canvasPicture(page));
  assert.equal(shown, null, shown ?? '');
  assert.deepEqual(errors, []);
  await page.close();
});

test('served, the page loads only its own files, each once', async () => {
  const { server } = suite;
  const page = await suite.browser.newPage();
  try {
    const requested = [];
    page.on('request', (request) => {
      if (!request.url().startsWith('blob:')) requested.push(new URL(request.url()).href.replace(server.url, '/'));
    });
    const failed = [];
    page.on('requestfailed', (request) => failed.push(request.url()));
    await openPage(page, server.url);
    await page.waitForFunction(() => window.linetrail.steps() > 0);
    assert.deepEqual(requested.sort(), ['/', '/linetrail-core.js', '/linetrail-engine.js', '/linetrail-page.js', '/linetrail-wasm.js']);
    assert.deepEqual(failed, []);
  } finally {
    await page.close();
  }
});
