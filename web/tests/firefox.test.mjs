// The page in Debian's firefox-esr, as in Chromium: a link runs a clock to the native
// host's screen and the pinned digest, the canvas is drawn at device pixels by the
// rules of the scaler and shown as drawn, opened from disk it runs in its worker,
// nothing runs after the end (in the page or its worker), and Space pauses. Skipped
// where firefox-esr is not installed.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { firefoxPath, launchFirefox } from './firefox.mjs';
import { browserSuite, countCallbacks, fileUrl, fnv1a64, nativeComplaint, nativeRun, pictureDifference, pictureSource, pinnedDigests,
         screenDifference, shotHolds } from './support.mjs';

describe('in firefox-esr', { skip: firefoxPath() ? false : 'firefox-esr is not installed' }, () => {
  const suite = browserSuite({ launch: launchFirefox });
  let firefox;
  let server;

  before(async () => {
    ({ browser: firefox, server } = await suite.ready());
    await firefox.preload(countCallbacks.toString());
  });

  async function picture() {
    const shown = await firefox.evaluate(pictureSource);
    return { ...shown, rgba: Buffer.from(shown.rgba, 'base64') };
  }

  for (const { clock, viewport } of [{ clock: '23', viewport: { width: 1024, height: 700 } },
                                     { clock: '18446744073709551615', viewport: { width: 1366, height: 650, ratio: 1.5 } }]) {
    test(`a link to clock ${clock} ends on the native screen, drawn at ${viewport.ratio ?? 1} device pixels a pixel`, async () => {
      await firefox.open(viewport);
      await firefox.navigate(`${server.url}?clock=${clock}&speed=max`);
      await firefox.waitFor("window.linetrail && window.linetrail.state() === 'exited'");
      const native = nativeRun(clock);
      const digest = await firefox.evaluate('window.linetrail.traceDigest()');
      assert.equal(digest, fnv1a64(native.trace));
      assert.equal(digest, pinnedDigests().get(clock).digest);
      assert.equal(screenDifference(native.screen, await firefox.evaluate('window.linetrail.screenBits()')), null);
      const shown = await picture();
      assert.equal(shown.ratio, viewport.ratio ?? 1);
      assert.ok(Math.abs(shown.width - shown.rect.width * shown.ratio) <= 1, `${shown.width} for ${shown.rect.width} CSS px`);
      const rule = pictureDifference(native.screen, shown);
      assert.equal(rule, null, rule ?? '');
      const drawn = shotHolds(await firefox.screenshot(), shown);
      assert.equal(drawn, null, drawn ?? '');
    });
  }

  test('opened from a file URL the page runs in its worker and ends on the native screen', async () => {
    await firefox.open({ width: 1024, height: 700 });
    await firefox.navigate(`${fileUrl()}?clock=13&speed=max`);
    await firefox.waitFor("window.linetrail && window.linetrail.state() === 'exited'");
    assert.equal(await firefox.evaluate('window.linetrail.drawsFrom()'), 'worker');
    assert.equal(await firefox.evaluate('window.linetrail.workerCore()'), 'module');
    const native = nativeRun(13);
    assert.equal(await firefox.evaluate('window.linetrail.traceDigest()'), fnv1a64(native.trace));
    const rule = pictureDifference(native.screen, await picture());
    assert.equal(rule, null, rule ?? '');
  });

  test('after the end nothing runs for 2 s', async () => {
    await firefox.open({ width: 1024, height: 700 });
    // Paced, so the run has timers to leave behind (at max speed it may never wait).
    await firefox.navigate(`${server.url}?clock=5&speed=1000`);
    await firefox.waitFor("window.linetrail && window.linetrail.state() === 'exited'");
    assert.ok(await firefox.evaluate('window.callbackLog.callbacks.length > 0'), 'the counting saw nothing');
    const start = await firefox.evaluate('performance.now()');
    await new Promise((done) => setTimeout(done, 2000));
    assert.deepEqual(await firefox.evaluate(`window.callbackLog.callbacks.filter((c) => c.at > ${start})`), []);
  });

  test('Space pauses and resumes; a refused clock is said in the native words', async () => {
    await firefox.open({ width: 1024, height: 700 });
    await firefox.navigate(`${server.url}?clock=9&speed=25`);
    await firefox.waitFor('window.linetrail && window.linetrail.steps() > 3');
    await firefox.evaluate('document.activeElement.blur()');
    await firefox.press(' ');
    await firefox.waitFor("/^Paused/.test(document.getElementById('status').textContent)");
    const held = await firefox.evaluate('window.linetrail.steps()');
    await new Promise((done) => setTimeout(done, 500));
    assert.equal(await firefox.evaluate('window.linetrail.steps()'), held);
    await firefox.press(' ');
    await firefox.waitFor(`window.linetrail.steps() > ${held}`);

    await firefox.evaluate("(() => { const f = document.getElementById('clock'); f.value = '1e3'; f.form.requestSubmit(); })()");
    assert.equal(await firefox.evaluate("document.getElementById('status').textContent"),
                 `Clock: ${nativeComplaint('--clock', '1e3')}. The run goes on.`);
  });
});
