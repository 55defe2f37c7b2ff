// Prints what the page costs a visitor: the bytes each file transfers (as served
// here, uncompressed, and gzipped as a web server would send them), the time from
// navigation to the first segment on the canvas over several cold loads, what one
// picture costs at canvas sizes (the core's scaling and colouring, then putting it on
// the canvas), and the main thread's work in the 2 s after a run ends.
// Usage: node bench/page-metrics.mjs [LOADS]   (after scripts/web)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { pageDir, startBrowserAndServer } from '../tests/support.mjs';

const loads = Number(process.argv[2] || 7);
const { browser, server, close } = await startBrowserAndServer();
try {
  const timings = [];
  let entries = [];
  for (let i = 0; i < loads; i++) {
    const context = await browser.newContext();  // a cold cache every time
    const page = await context.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.linetrail && window.linetrail.firstSegmentMs() !== null);
    timings.push(await page.evaluate(() => window.linetrail.firstSegmentMs()));
    entries = await page.evaluate(() => [...performance.getEntriesByType('navigation'),
                                          ...performance.getEntriesByType('resource')]
      .map((e) => ({ name: new URL(e.name).pathname, transfer: e.transferSize, body: e.encodedBodySize })));
    await context.close();
  }
  console.log('file                  transferred   body      gzipped');
  let total = 0;
  let gzipped = 0;
  for (const entry of entries) {
    const file = entry.name === '/' ? 'index.html' : entry.name.slice(1);
    const gz = gzipSync(readFileSync(join(pageDir, file)), { level: 9 }).length;
    total += entry.transfer;
    gzipped += gz;
    console.log(`${file.padEnd(20)} ${String(entry.transfer).padStart(12)} ${String(entry.body).padStart(8)} ${String(gz).padStart(10)}`);
  }
  console.log(`${'total'.padEnd(20)} ${String(total).padStart(12)} ${''.padStart(8)} ${String(gzipped).padStart(10)}`);
  timings.sort((a, b) => a - b);
  const median = timings[Math.floor(timings.length / 2)];
  console.log(`\nnavigation to first segment over ${loads} cold loads: min ${timings[0].toFixed(1)} ms, ` +
              `median ${median.toFixed(1)} ms, max ${timings[timings.length - 1].toFixed(1)} ms`);

  const page = await browser.newPage({ viewport: { width: 1024, height: 700 } });
  await page.goto(`${server.url}?clock=7&speed=max`);
  await page.waitForFunction(() => window.linetrail && window.linetrail.state() === 'exited');
  console.log('\npicture at         core (ms)   canvas (ms)   (median of 25)');
  for (const [width, height] of [[400, 300], [720, 348], [867, 650], [1366, 1025], [2048, 1536], [2732, 2049]]) {
    const [core, put] = await page.evaluate(async ([w, h]) => window.linetrail.pictureCost(w, h, 25), [width, height]);
    console.log(`${`${width} x ${height}`.padEnd(16)} ${core.toFixed(2).padStart(10)} ${put.toFixed(2).padStart(13)}`);
  }
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const before = await busy();
  await page.waitForTimeout(2000);
  console.log(`\nmain-thread work in the 2 s after the run ended: ${(((await busy()) - before) * 1000).toFixed(1)} ms`);
} finally {
  await close();
}

