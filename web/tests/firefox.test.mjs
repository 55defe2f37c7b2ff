// The page in Debian's firefox-esr, as in Chromium: a link runs a clock to the native
// host's screen and the pinned digest, the canvas is drawn at device pixels by the
// rules of the scaler and shown as drawn, nothing runs after the end, and Space
// pauses. Skipped where firefox-esr is not installed.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';
import { firefoxPath, launchFirefox } from './firefox.mjs';
import { browserSuite, fnv1a64, nativeComplaint, nativeRun, pictureDifference, pinnedDigests, screenDifference,
         shotHolds } from './support.mjs';

const pictureSource = `(() => {
  const canvas = document.getElementById('screen');
  const { width, height } = canvas;
  const data = canvas.getContext('2d').getImageData(0, 0, width, height).data;
  let binary = '';
  for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000));
  return { width, height, rgba: btoa(binary), rect: canvas.getBoundingClientRect().toJSON(),
           ratio: window.devicePixelRatio, lit: window.linetrail.litColour() };
})()`;

function countCallbacks() {
  const log = [];
  window.callbackLog = log;
  for (const name of ['requestAnimationFrame', 'setTimeout', 'setInterval', 'requestIdleCallback']) {
    const original = window[name];
    if (!original) continue;
    window[name] = function (callback, ...rest) {
      const counted = typeof callback === 'function'
        ? function (...args) { log.push(performance.now()); return callback.apply(this, args); }
        : callback;
      return original.call(window, counted, ...rest);
    };
  }
}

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

  test('after the end nothing runs for 2 s', async () => {
    await firefox.open({ width: 1024, height: 700 });
    await firefox.navigate(`${server.url}?clock=5&speed=max`);
    await firefox.waitFor("window.linetrail && window.linetrail.state() === 'exited'");
    const start = await firefox.evaluate('performance.now()');
    await new Promise((done) => setTimeout(done, 2000));
    assert.deepEqual(await firefox.evaluate(`window.callbackLog.filter((at) => at > ${start})`), []);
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
