// What a run costs the page's main thread while it plays at 50 steps a second, beside
// the cheapest way a browser can show the same animation: a GIF of the run (recorded
// by the native host) in an <img> of the same size. For each window it prints the
// canvas's size in device pixels, the main thread's busy share of one core over the
// measured stretch (Chromium's TaskDuration), the longest animation frame and the
// longest of the page's own paints; then, from Chromium's trace of a further stretch,
// the longest task of the page's thread and of its worker (where the run and the
// canvas are, when they are in one) and the worker's busy share; and, over the
// measured stretch, the CPU time of the whole renderer process (the page's thread,
// the worker, the compositor and the rest) and of the GPU process, which composites
// the frames (Linux's /proc, in shares of one core).
// Usage: node bench/page-run-cost.mjs [SECONDS]   (after scripts/web and the default build;
// LINETRAIL_PAGE_DIR measures another build of the page)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { nativeHost as host, startBrowserAndServer } from '../tests/support.mjs';

const seconds = Number(process.argv[2] || 10);
const CLOCK = 7;

// Windows: CSS size and pixel ratio. The last gives the canvas of a large screen at
// a high pixel ratio (2,589 x 1,942).
const windows = [
  { width: 1024, height: 700, scale: 1 },
  { width: 1366, height: 768, scale: 1 },
  { width: 1470, height: 1190, scale: 2 },
];

const scratch = mkdtempSync(join(tmpdir(), 'linetrail-bench-'));
const gif = join(scratch, 'run.gif');
execFileSync(host, ['--clock', String(CLOCK), '--display', 'none', '--record', gif, '--speed', '50']);

// The tasks of the page's thread and of its worker over `ms` milliseconds, from
// Chromium's trace: the longest of each (ms) and the worker's busy share.
async function tracedTasks(browser, page, ms) {
  await browser.startTracing(page, { categories: ['toplevel'] });
  await page.waitForTimeout(ms);
  const { traceEvents } = JSON.parse((await browser.stopTracing()).toString());
  const threads = new Map();
  for (const e of traceEvents) {
    if (e.ph === 'M' && e.name === 'thread_name') threads.set(`${e.pid}:${e.tid}`, e.args.name);
  }
  const longest = { CrRendererMain: 0, 'DedicatedWorker thread': 0 };
  let workerBusy = 0;
  for (const e of traceEvents) {
    const thread = threads.get(`${e.pid}:${e.tid}`);
    if (e.ph !== 'X' || !e.name.endsWith('RunTask') || !(thread in longest)) continue;
    longest[thread] = Math.max(longest[thread], e.dur / 1000);
    if (thread !== 'CrRendererMain') workerBusy += e.dur / 1000;
  }
  return { page: longest.CrRendererMain, worker: longest['DedicatedWorker thread'], workerShare: workerBusy / ms };
}

// The CPU time (in clock ticks, 100 a second) so far of every thread of the browser's
// renderer and GPU processes started by this bench: { renderer, gpu } each summed,
// and the renderer's worker threads alone. Threads that end between two readings
// take their time with them, so only differences over a stretch with the same page
// mean anything.
function processTicks() {
  const stat = (path) => {
    const text = readFileSync(path, 'utf8');
    const close = text.lastIndexOf(')');
    return { name: text.slice(text.indexOf('(') + 1, close), fields: text.slice(close + 2).split(' ') };
  };
  const processes = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      processes.push({ pid: Number(entry), parent: Number(stat(`/proc/${entry}/stat`).fields[1]),
                       command: readFileSync(`/proc/${entry}/cmdline`, 'utf8') });
    } catch {
      // ended meanwhile
    }
  }
  const ours = new Set([process.pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of processes) {
      if (!ours.has(p.pid) && ours.has(p.parent)) {
        ours.add(p.pid);
        grew = true;
      }
    }
  }
  const ticks = { renderer: 0, worker: 0, gpu: 0 };
  for (const p of processes) {
    const kind = !ours.has(p.pid) ? null : p.command.includes('--type=renderer') ? 'renderer'
      : p.command.includes('--type=gpu-process') ? 'gpu' : null;
    if (!kind) continue;
    let threads = [];
    try {
      threads = readdirSync(`/proc/${p.pid}/task`);
    } catch {
      continue;
    }
    for (const thread of threads) {
      try {
        const { name, fields } = stat(`/proc/${p.pid}/task/${thread}/stat`);
        const used = Number(fields[11]) + Number(fields[12]);  // utime + stime
        ticks[kind] += used;
        if (kind === 'renderer' && name.startsWith('DedicatedWorker')) ticks.worker += used;
      } catch {
        // ended meanwhile
      }
    }
  }
  return ticks;
}

async function busyShare(page, measure) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  await page.evaluate(() => {
    window.benchFrames = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.benchFrames.push(entry.duration);
    }).observe({ type: 'long-animation-frame', buffered: false });
  });
  const before = await busy();
  const ticksBefore = processTicks();
  const start = Date.now();
  await measure();
  const elapsed = (Date.now() - start) / 1000;
  const ticksAfter = processTicks();
  const share = ((await busy()) - before) / elapsed;
  const longest = await page.evaluate(() => Math.max(0, ...window.benchFrames));
  await cdp.detach();
  const cpu = {};
  for (const kind of Object.keys(ticksAfter)) cpu[kind] = (ticksAfter[kind] - ticksBefore[kind]) / 100 / elapsed;
  return { share, longest, cpu };
}

const { browser, server, close } = await startBrowserAndServer();
try {
  console.log(`a run at 50 steps a second, ${seconds} s measured from 2 s in (clock ${CLOCK}); Chromium ${browser.version()}`);
  console.log('window              canvas (px)    page main thread   longest frame   longest paint   GIF <img> main thread' +
              '   longest task: page / worker   worker busy   renderer CPU (worker)   GPU process CPU');
  for (const w of windows) {
    const context = await browser.newContext({ viewport: { width: w.width, height: w.height }, deviceScaleFactor: w.scale });
    const page = await context.newPage();
    await page.goto(`${server.url}?clock=${CLOCK}`);
    await page.waitForFunction(() => window.linetrail && window.linetrail.state() === 'running');
    await page.waitForTimeout(2000);
    const size = await page.evaluate(() => {
      const canvas = window.linetrail.canvasSize ? window.linetrail.canvasSize() : document.getElementById('screen');
      return `${canvas.width} x ${canvas.height}`;
    });
    const timed = await page.evaluate(() => Boolean(window.linetrail.paintTimes));
    if (timed) await page.evaluate(() => window.linetrail.paintTimes(true));
    const ours = await busyShare(page, () => page.waitForTimeout(seconds * 1000));
    const paints = timed ? await page.evaluate(() => window.linetrail.paintTimes(false)) : { max: NaN };
    const tasks = await tracedTasks(browser, page, 4000);
    const state = await page.evaluate(() => window.linetrail.state());
    if (state !== 'running') console.log(`  (the run was ${state} before the end of the stretch)`);
    const cssWidth = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().width);
    const cssHeight = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().height);
    await context.close();

    // The peer: the same run as a GIF, shown at the canvas's size.
    const peerContext = await browser.newContext({ viewport: { width: w.width, height: w.height }, deviceScaleFactor: w.scale });
    const peer = await peerContext.newPage();
    await peer.route('**/run.gif', (route) => route.fulfill({ contentType: 'image/gif', body: readFileSync(gif) }));
    await peer.route('**/peer.html', (route) => route.fulfill({
      contentType: 'text/html',
      body: `<!doctype html><body style="margin:0;background:#000"><img src="run.gif" style="width:${cssWidth}px;height:${cssHeight}px;image-rendering:pixelated"></body>`,
    }));
    await peer.goto(`${server.url}peer.html`);
    await peer.waitForTimeout(2000);
    const theirs = await busyShare(peer, () => peer.waitForTimeout(seconds * 1000));
    await peerContext.close();

    const name = `${w.width} x ${w.height} @${w.scale}`;
    console.log(`${name.padEnd(19)} ${size.padEnd(14)} ${(ours.share * 100).toFixed(2).padStart(8)} %` +
                `${ours.longest.toFixed(1).padStart(15)} ms${paints.max.toFixed(2).padStart(13)} ms` +
                `${(theirs.share * 100).toFixed(2).padStart(20)} %` +
                `${tasks.page.toFixed(1).padStart(17)} / ${tasks.worker.toFixed(1)} ms` +
                `${(tasks.workerShare * 100).toFixed(2).padStart(14)} %` +
                `${(ours.cpu.renderer * 100).toFixed(1).padStart(13)} % (${(ours.cpu.worker * 100).toFixed(1)} %)` +
                `${(ours.cpu.gpu * 100).toFixed(1).padStart(14)} %`);
  }
  console.log('(longest frame: Chromium\'s long animation frames, over 50 ms, 0 when none; longest paint: the page\'s own, core and canvas;');
  console.log(' longest task and worker busy: from a 4 s trace after the measured stretch, 0 for the worker when there is none;');
  console.log(' renderer and GPU process CPU: every thread\'s time over the measured stretch, from /proc, in 10 ms ticks)');
} finally {
  await close();
  rmSync(scratch, { recursive: true, force: true });
}
