// The page and the native host agree: same clock, same trace, same final screen.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { fnv1a64, launchBrowser, nativeRun, openPage, runClockAtMax, screenDifference, servePage,
         traceDifference } from './support.mjs';

let browser;
let server;
let page;

before(async () => {
  [browser, server] = await Promise.all([launchBrowser(), servePage()]);
  page = await browser.newPage();
  await openPage(page, server.url);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

for (const clock of [0, 7, 23, 36, 1766372400]) {
  test(`clock ${clock}: the page's trace and final canvas equal the native host's`, async () => {
    const native = nativeRun(clock);
    await runClockAtMax(page, clock);
    const result = await page.evaluate(() => ({
      digest: window.linetrail.traceDigest(),
      trace: window.linetrail.trace(),
      bits: window.linetrail.canvasBits(),
      exitStatus: window.linetrail.exitStatus(),
      steps: window.linetrail.steps(),
    }));
    assert.equal(result.exitStatus, 0);
    assert.equal(result.steps, 2250);
    assert.equal(result.digest, fnv1a64(native.trace), traceDifference(native.trace, result.trace) ?? 'digest alone differs');
    assert.equal(native.trace.split('\n').length - 1, 8970, 'the native trace has one line per call');
    const difference = screenDifference(native.screen, result.bits);
    assert.equal(difference, null, difference ?? '');
  });
}
