// Where the run and its picture live: in a worker of the page's, which draws the canvas
// while the page's own thread draws nothing; and, in a browser whose canvas cannot be
// handed to a worker, with no workers, or whose worker cannot start, on the page's
// thread. Either way the picture is the native screen scaled by the rules, shown as
// drawn, and a paused run draws nothing.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { browserSuite, canvasPicture, countCallbacks, fnv1a64, nativeRun, pictureDifference, runClockAtMax,
         screenDifference, shownAsDrawn } from './support.mjs';

const suite = browserSuite({ initScript: countCallbacks });
const native = nativeRun(23);

// Runs clock 23 to its end and judges the screen and the canvas against the native run.
async function agreesWithNative(page) {
  await runClockAtMax(page, 23);
  assert.equal(await page.evaluate(() => window.linetrail.traceDigest()), fnv1a64(native.trace));
  const difference = screenDifference(native.screen, await page.evaluate(() => window.linetrail.screenBits()));
  assert.equal(difference, null, difference ?? '');
  const picture = await canvasPicture(page);
  const rule = pictureDifference(native.screen, picture);
  assert.equal(rule, null, rule ?? '');
  const shown = await shownAsDrawn(page, picture);
  assert.equal(shown, null, shown ?? '');
}

// A paced run, paused: from the moment the page says so, no step and no picture.
async function pauseHoldsStill(page) {
  await page.getByLabel('Speed').selectOption('50');
  await page.getByRole('button', { name: 'Restart' }).click();
  await page.waitForFunction(() => window.linetrail.state() === 'running' && window.linetrail.steps() > 3);
  await page.getByRole('button', { name: 'Pause' }).click();
  await page.getByRole('status').filter({ hasText: /^Paused at step/ }).waitFor();
  const held = await page.evaluate(() => [window.linetrail.steps(), window.callbackLog.paints]);
  await page.waitForTimeout(700);
  assert.deepEqual(await page.evaluate(() => [window.linetrail.steps(), window.callbackLog.paints]), held,
                   'steps or pictures while paused');
  await page.getByRole('button', { name: 'Resume' }).click();
  await page.waitForFunction((n) => window.linetrail.steps() > n, held[0]);
}

test('where a worker can draw the canvas, the worker draws it and the page draws nothing', async () => {
  const { page, errors, close } = await suite.open();
  try {
    assert.equal(await page.evaluate(() => window.linetrail.drawsFrom()), 'worker');
    assert.equal(await page.evaluate(() => window.linetrail.workerCore()), 'module',
                 "the worker compiled a core of its own instead of taking the page's");
    await agreesWithNative(page);
    const paints = await page.evaluate(() => window.callbackLog);
    assert.ok(paints.workerPaints > 0, 'the worker drew nothing');
    assert.equal(paints.paints, paints.workerPaints, "the page's own thread drew on the canvas");
    await pauseHoldsStill(page);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

// What a browser lacks, or does wrong, before the page's scripts run.
const withoutWorkers = [
  { name: 'a canvas that cannot be handed to a worker', lack: () => { delete HTMLCanvasElement.prototype.transferControlToOffscreen; } },
  { name: 'no Worker', lack: () => { delete window.Worker; } },
  { name: 'no OffscreenCanvas', lack: () => { delete window.OffscreenCanvas; } },
  { name: 'a worker that fails as it starts',
    lack: () => {
      const OriginalBlob = window.Blob;
      window.Blob = class extends OriginalBlob {
        constructor(parts, options) {
          super(options && options.type === 'text/javascript' ? ['throw new Error("refused");\n', ...parts] : parts, options);
        }
      };
    } },
];

for (const { name, lack } of withoutWorkers) {
  test(`with ${name}, the page runs and draws the run itself`, async () => {
    const { page, errors, close } = await suite.open('', { initScript: lack });
    try {
      await page.waitForFunction(() => window.linetrail.drawsFrom() === 'page' && window.linetrail.steps() > 0);
      await agreesWithNative(page);
      const paints = await page.evaluate(() => window.callbackLog);
      assert.ok(paints.paints > 0 && paints.workerPaints === 0, JSON.stringify(paints));
      await pauseHoldsStill(page);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });
}

// A browser that cannot post a compiled WebAssembly module to a worker (postMessage
// throws DataCloneError): the worker is sent the wasm's bytes and compiles them itself.
test('where a compiled module cannot be posted, the worker compiles the bytes and draws the run', async () => {
  const refuseModules = () => {
    const post = Worker.prototype.postMessage;
    Worker.prototype.postMessage = function (message, ...rest) {
      if (message && message.module instanceof WebAssembly.Module) {
        throw new DOMException('a WebAssembly.Module could not be cloned', 'DataCloneError');
      }
      return post.call(this, message, ...rest);
    };
  };
  const { page, errors, close } = await suite.open('', { initScript: refuseModules });
  try {
    await page.waitForFunction(() => window.linetrail.steps() > 0);
    assert.equal(await page.evaluate(() => window.linetrail.drawsFrom()), 'worker');
    assert.equal(await page.evaluate(() => window.linetrail.workerCore()), 'bytes');
    await agreesWithNative(page);
    const paints = await page.evaluate(() => window.callbackLog);
    assert.ok(paints.workerPaints > 0 && paints.paints === paints.workerPaints, JSON.stringify(paints));
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});
