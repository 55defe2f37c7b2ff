// The page and the native host agree: same clock, same trace, same final screen, and
// the trace digests pinned for the clocks the project fixed.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';
import { browserSuite, canvasPicture, fnv1a64, nativeRun, pictureDifference, pinnedDigests,
         runClockAtMax, screenDifference, traceDifference } from './support.mjs';

const suite = browserSuite();
let page;
const pinned = pinnedDigests();

// One page for all the clocks, each run in turn through its controls.
before(async () => {
  ({ page } = await suite.open());
});

test('the pinned digests cover clocks that need all 64 bits', () => {
  assert.ok(pinned.has('18446744073709551615') && pinned.size >= 3, [...pinned.keys()].join(', '));
});

for (const clock of ['0', '7', '23', '36', '1766372400', '9007199254740993', '18446744073709551615']) {
  test(`clock ${clock}: the page's trace and final screen equal the native host's and the pinned digest`, async () => {
    const native = nativeRun(clock);
    await runClockAtMax(page, clock);
    const result = await page.evaluate(async () => ({
      digest: await window.linetrail.traceDigest(),
      trace: await window.linetrail.trace(),
      screen: await window.linetrail.screenBits(),
      exitStatus: window.linetrail.exitStatus(),
      steps: window.linetrail.steps(),
      runClock: window.linetrail.runClock(),
    }));
    assert.equal(result.runClock, clock);
    assert.equal(result.exitStatus, 0);
    assert.equal(result.steps, 2250);
    assert.equal(result.digest, fnv1a64(native.trace), traceDifference(native.trace, result.trace) ?? 'digest alone differs');
    if (pinned.has(clock)) {
      assert.equal(result.digest, pinned.get(clock).digest, 'the page differs from the pinned digest');
      assert.equal(result.trace.split('\n').length - 1, pinned.get(clock).lines);
    }
    const difference = screenDifference(native.screen, result.screen);
    assert.equal(difference, null, difference ?? '');
    // What the canvas shows is that screen, scaled by the rules.
    const shown = pictureDifference(native.screen, await canvasPicture(page));
    assert.equal(shown, null, shown ?? '');
  });
}
