// A link reproduces a run: the page takes its clock (or seed), speed, phosphor and
// pixel shape from the address, and keeps the address in step with the controls.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { browserSuite, fnv1a64, nativeComplaint, nativeRun, pinnedDigests, screenDifference,
         waitForExit } from './support.mjs';

const suite = browserSuite();
const open = (query) => suite.open(query);

const search = (page) => page.evaluate(() => window.location.search);

test('a link with ?clock=23&speed=max ends on the native run of clock 23', async () => {
  const { page, errors, close } = await open('?clock=23&speed=max');
  try {
    await waitForExit(page, 1);
    const native = nativeRun(23);
    const digest = await page.evaluate(() => window.linetrail.traceDigest());
    assert.equal(digest, fnv1a64(native.trace));
    assert.equal(digest, pinnedDigests().get('23').digest);
    assert.equal(screenDifference(native.screen, await page.evaluate(() => window.linetrail.screenBits())), null);
    assert.equal(await page.getByLabel('Speed').inputValue(), 'max');
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('seed, phosphor, aspect and any native speed come from the address into the controls', async () => {
  const { page, close } = await open('?seed=5&speed=7&phosphor=amber&aspect=square');
  try {
    await page.waitForFunction(() => window.linetrail.steps() > 0);
    assert.equal(await page.getByLabel('Fixed clock or seed').inputValue(), '5');
    assert.equal(await page.getByLabel('Speed').inputValue(), '7');
    assert.equal(await page.getByLabel('Phosphor').inputValue(), 'amber');
    assert.equal(await page.getByLabel('Pixel shape').inputValue(), 'square');
    assert.match(await page.getByRole('status').textContent(), /^Running clock 5 \(seed 5\) at 7 steps a second\.$/);
    assert.deepEqual(await page.evaluate(() => window.linetrail.litColour()), [0xff, 0xb0, 0x00]);
  } finally {
    await close();
  }
});

test('the address follows the controls, so copying it shares what is on the screen', async () => {
  const { page, close } = await open('');
  try {
    assert.equal(await search(page), '');
    await page.getByLabel('Phosphor').selectOption('green');
    assert.equal(await search(page), '?phosphor=green');
    await page.getByLabel('Speed').selectOption('max');
    await page.getByLabel('Fixed clock or seed').fill('18446744073709551615');
    await page.getByRole('button', { name: 'Restart' }).click();
    await waitForExit(page, 2);
    const query = await search(page);
    assert.equal(query, '?clock=18446744073709551615&speed=max&phosphor=green');
    const digest = await page.evaluate(() => window.linetrail.traceDigest());

    // The copied address, opened afresh, gives the same run.
    const copy = await open(query);
    try {
      await waitForExit(copy.page, 1);
      assert.equal(await copy.page.evaluate(() => window.linetrail.traceDigest()), digest);
      assert.equal(await copy.page.getByLabel('Phosphor').inputValue(), 'green');
    } finally {
      await copy.close();
    }
    // A field being typed in leaves the address at its last usable value.
    await page.getByLabel('Fixed clock or seed').fill('12x');
    assert.equal(await search(page), query);
  } finally {
    await close();
  }
});

test('what the address gets wrong is said, in the native wording, and the rest is used', async () => {
  for (const [query, wrong, used] of [
    ['?clock=1e3&speed=fast&phosphor=amber', [['clock', '1e3'], ['speed', 'fast']], { phosphor: 'amber' }],
    ['?seed=37&phosphor=pink&aspect=wide&speed=25', [['seed', '37'], ['phosphor', 'pink'], ['aspect', 'wide']], { speed: '25' }],
    ['?speed=0&aspect=square', [['speed', '0']], { aspect: 'square' }],
  ]) {
    const { page, errors, close } = await open(query);
    try {
      await page.waitForFunction(() => window.linetrail.steps() > 0);
      const status = await page.getByRole('status').textContent();
      for (const [name, value] of wrong) {
        const said = `${name}: ${nativeComplaint(`--${name}`, value)}`;
        assert.ok(status.includes(said), `${query}: ${status} does not say ${said}`);
      }
      assert.match(status, /Running the browser's clock, \d+ \(seed \d+\) at \d+ steps a second\.$/, query);
      for (const [name, value] of Object.entries(used)) {
        assert.equal(await page.locator(`#${name}`).inputValue(), value, `${query}: ${name}`);
      }
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  }
});

test('what the address gets wrong stays said while the run goes on, until the person acts', async () => {
  const { page, close } = await open('?speed=fast');
  try {
    await page.waitForFunction(() => window.linetrail.steps() > 20);
    await page.waitForTimeout(500);
    assert.match(await page.getByRole('status').textContent(), /The address was not all usable \(speed: /);
    await page.getByLabel('Phosphor').selectOption('green');
    await page.waitForFunction(() => !document.getElementById('status').textContent.includes('not all usable'));
    assert.match(await page.getByRole('status').textContent(), /^Running /);
  } finally {
    await close();
  }
});
