// Prints what the page costs a visitor: the bytes each file transfers (as served
// here, uncompressed, and gzipped as a web server would send them) and the time
// from navigation to the first segment on the canvas, over several cold loads.
// Usage: node bench/page-metrics.mjs [LOADS]   (after scripts/web)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launchBrowser, pageDir, servePage } from '../tests/support.mjs';

const loads = Number(process.argv[2] || 7);
const [browser, server] = await Promise.all([launchBrowser(), servePage()]);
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
} finally {
  await browser.close();
  await server.close();
}

