// What the browser tests share: the one setup of a browser and the page served on
// loopback (Debian's Chromium driven by playwright-core, or firefox-esr), the native
// host to compare against, and PNG and trace comparisons that say where they differ.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';

export const WIDTH = 720;
export const HEIGHT = 348;
export const PHOSPHOR_COLOURS = { white: [0xff, 0xff, 0xff], green: [0x33, 0xff, 0x66], amber: [0xff, 0xb0, 0x00] };

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const pinnedDigestsFile = join(root, 'tests', 'data', 'trace_digests.txt');
export const pageDir = resolve(process.env.LINETRAIL_PAGE_DIR || join(root, 'build', 'web', 'page'));
export const nativeHost = resolve(process.env.LINETRAIL_HOST || join(root, 'build', 'default', 'src', 'apps', 'linetrail-host'));

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    const candidate = join(dir, name);
    if (dir && existsSync(candidate) && statSync(candidate).isFile()) return candidate;
  }
  return null;
}

// Debian's chromium from PATH, or the one LINETRAIL_CHROMIUM names.
export async function launchBrowser() {
  const executablePath = process.env.LINETRAIL_CHROMIUM || findOnPath('chromium');
  if (!executablePath) throw new Error('chromium is not on PATH (set LINETRAIL_CHROMIUM to use another)');
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath, headless: true, args });
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.png': 'image/png' };

// Serves the built page on loopback; resolves to { url, close }.
export function servePage() {
  if (!existsSync(join(pageDir, 'index.html'))) {
    throw new Error(`no built page in ${pageDir}: run scripts/web first`);
  }
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = normalize(join(pageDir, path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(pageDir + sep) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((ready) => {
    server.listen(0, '127.0.0.1', () => {
      ready({ url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((done) => server.close(done)) });
    });
  });
}

// A browser (Chromium unless `launch` starts another) and the page's server, started
// together: { browser, server, close }. If either fails to start, the other is closed.
export async function startBrowserAndServer(launch = launchBrowser) {
  const [browser, server] = await Promise.allSettled([launch(), servePage()]);
  if (browser.status === 'rejected' || server.status === 'rejected') {
    await Promise.allSettled([browser.value?.close(), server.value?.close()]);
    throw browser.reason ?? server.reason;
  }
  return {
    browser: browser.value,
    server: server.value,
    close: async () => {
      await Promise.allSettled([browser.value.close(), server.value.close()]);
    },
  };
}

// The setup of a test file (or of a describe block, called inside it): one browser
// and one server for all its tests, started before the first and closed after the
// last. open(path, options) loads the page (path: what follows the server's address,
// such as a query) in Chromium, in a context of its own (the viewport given, unless
// options say otherwise), with initScript (the suite's, then one options give) run
// before the page's own scripts, and waits until the page is ready:
// { page, context, errors, close }.
export function browserSuite({ launch = launchBrowser, viewport = { width: 1024, height: 760 }, initScript } = {}) {
  let started = null;
  const suite = {
    browser: null,
    server: null,
    // Resolves once both have started (hooks of the file's own may run alongside the
    // suite's, so they wait for this rather than for the order of hooks).
    ready() {
      started ??= startBrowserAndServer(launch).then((both) => {
        suite.browser = both.browser;
        suite.server = both.server;
        return both;
      });
      return started;
    },
    async open(path = '', { initScript: ownScript, ...options } = {}) {
      await suite.ready();
      const context = await suite.browser.newContext({ viewport, ...options });
      for (const script of [initScript, ownScript]) {
        if (script) await context.addInitScript(script);
      }
      const page = await context.newPage();
      const errors = await openPage(page, suite.server.url + path);
      return { page, context, errors, close: () => context.close() };
    },
  };
  before(() => suite.ready());
  after(async () => {
    if (started) await (await started).close();
  });
  return suite;
}

export const fileUrl = () => pathToFileURL(join(pageDir, 'index.html')).href;

function requireNativeHost() {
  if (!existsSync(nativeHost)) throw new Error(`no native host at ${nativeHost}: build the default preset first`);
}

// What the native host says is wrong with a value of an option: its message without
// the program's and the option's names in front or the pointer to --help after.
export function nativeComplaint(option, value) {
  requireNativeHost();
  try {
    execFileSync(nativeHost, [option, value, '--display', 'none'], { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (error) {
    const message = error.stderr.toString().trim().split('\n')[0];
    return message.replace(/^linetrail-host: /, '').replace(`${option}: `, '').replace(/ \(try --help\)$/, '');
  }
  throw new Error(`the native host accepted ${option} ${JSON.stringify(value)}`);
}

// The pinned trace digests of whole runs: clock (as text) -> { digest, lines }.
export function pinnedDigests() {
  const pinned = new Map();
  for (const line of readFileSync(pinnedDigestsFile, 'utf8').split('\n')) {
    if (line.trim() === '' || line.startsWith('#')) continue;
    const [clock, digest, lines] = line.trim().split(/\s+/);
    pinned.set(clock, { digest, lines: Number(lines) });
  }
  return pinned;
}

// The native host's trace text and final screen (0/1 string) for a clock.
export function nativeRun(clock) {
  requireNativeHost();
  const dir = mkdtempSync(join(tmpdir(), 'linetrail-web-test-'));
  try {
    const trace = join(dir, 'trace.txt');
    const snapshot = join(dir, 'screen.png');
    execFileSync(nativeHost, ['--clock', String(clock), '--trace', trace, '--snapshot', snapshot, '--display', 'none']);
    return { trace: readFileSync(trace, 'latin1'), screen: pngBits(readFileSync(snapshot)).bits };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// FNV-1a 64 of the text's bytes, as 16 hexadecimal digits.
export function fnv1a64(text) {
  let digest = 0xcbf29ce484222325n;
  for (const byte of Buffer.from(text, 'latin1')) {
    digest = ((digest ^ BigInt(byte)) * 0x100000001b3n) & 0xffffffffffffffffn;
  }
  return digest.toString(16).padStart(16, '0');
}

// Decodes a PNG to its size and a 0/1 string: 1 where the pixel is not black.
export function pngBits(bytes) {
  const png = PNG.sync.read(bytes);
  let bits = '';
  for (let i = 0; i < png.data.length; i += 4) {
    bits += png.data[i] || png.data[i + 1] || png.data[i + 2] ? '1' : '0';
  }
  return { width: png.width, height: png.height, bits, png };
}

// Where two 0/1 screens differ: the first pixel and how many in all, or null.
export function screenDifference(expected, actual) {
  if (expected.length !== actual.length) return `screens of ${expected.length} and ${actual.length} pixels`;
  let first = -1;
  let count = 0;
  for (let i = 0; i < expected.length; i++) {
    if (expected[i] !== actual[i]) {
      if (first < 0) first = i;
      count++;
    }
  }
  if (first < 0) return null;
  const x = first % WIDTH;
  const y = Math.floor(first / WIDTH);
  return `${count} pixels differ; first at (${x}, ${y}): expected '${expected[first]}', got '${actual[first]}'`;
}

export function traceDifference(expected, actual) {
  const a = expected.split('\n');
  const b = actual.split('\n');
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    if (a[i] !== b[i]) return `line ${i + 1}: native '${a[i] ?? '<end>'}', page '${b[i] ?? '<end>'}'`;
  }
  return null;
}

// The canvas as drawn, at its own resolution (as the engine drawing it holds it), with
// where it is on the page (CSS pixels), the device pixel ratio and the phosphor's colour.
export const pictureSource = `(async () => {
  const { width, height, rgba } = await window.linetrail.canvasPixels();
  let binary = '';
  for (let i = 0; i < rgba.length; i += 0x8000) binary += String.fromCharCode(...rgba.subarray(i, i + 0x8000));
  return { width, height, rgba: btoa(binary), rect: document.getElementById('screen').getBoundingClientRect().toJSON(),
           ratio: window.devicePixelRatio, lit: window.linetrail.litColour() };
})()`;

export async function canvasPicture(page) {
  const picture = await page.evaluate(pictureSource);
  return { ...picture, rgba: Buffer.from(picture.rgba, 'base64') };
}

// Each pixel of a picture as '0' black, '2' the lit colour, '1' a shade between
// them (the same fraction of each of the lit colour's channels), '?' anything else.
export function pixelClasses({ rgba, lit }) {
  let classes = '';
  const brightest = lit.indexOf(Math.max(...lit));
  for (let i = 0; i < rgba.length; i += 4) {
    const pixel = [rgba[i], rgba[i + 1], rgba[i + 2]];
    if (pixel.every((v) => v === 0)) classes += '0';
    else if (pixel.every((v, c) => v === lit[c])) classes += '2';
    else {
      const share = pixel[brightest] / lit[brightest];
      classes += pixel.every((v, c) => Math.abs(v - lit[c] * share) <= 1.5) ? '1' : '?';
    }
  }
  return classes;
}

// Where a picture scaled from a screen (0/1 string) breaks the rules of scaling, or
// null. With target pixel t of T over S source pixels covering [t S / T, (t + 1) S / T):
// a target pixel over only dark screen pixels is black; one over a lit pixel is fully
// lit along an axis that shrinks, or along one that grows when it lies inside that one
// pixel; anything else lit may be a shade; and every lit screen pixel shows in some
// target pixel over it.
export function pictureDifference(screen, picture) {
  const { width, height } = picture;
  const classes = pixelClasses(picture);
  const over = (t, targets, sources) =>
    [Math.floor((t * sources) / targets), Math.floor(((t + 1) * sources + targets - 1) / targets)];
  const columns = Array.from({ length: width }, (_, x) => over(x, width, WIDTH));
  const rows = Array.from({ length: height }, (_, y) => over(y, height, HEIGHT));
  const lit = (x, y) => screen.charCodeAt(y * WIDTH + x) === 49;
  const problems = [];
  for (let y = 0; y < height; y++) {
    const [top, bottom] = rows[y];
    const fullDown = height <= HEIGHT || bottom - top === 1;
    for (let x = 0; x < width; x++) {
      const [left, right] = columns[x];
      let any = false;
      for (let sy = top; sy < bottom && !any; sy++) {
        for (let sx = left; sx < right && !any; sx++) any = lit(sx, sy);
      }
      const shown = classes[y * width + x];
      const full = any && fullDown && (width <= WIDTH || right - left === 1);
      if (shown === '?' || (!any && shown !== '0') || (full && shown !== '2')) {
        problems.push(`(${x}, ${y}) is '${shown}' over ${any ? 'a lit' : 'only dark'} screen pixel${any ? '' : 's'}`);
      }
    }
  }
  for (let sy = 0; sy < HEIGHT; sy++) {
    for (let sx = 0; sx < WIDTH; sx++) {
      if (!lit(sx, sy)) continue;
      let seen = false;
      for (let y = Math.floor((sy * height) / HEIGHT); y < Math.ceil(((sy + 1) * height) / HEIGHT) && !seen; y++) {
        for (let x = Math.floor((sx * width) / WIDTH); x < Math.ceil(((sx + 1) * width) / WIDTH) && !seen; x++) {
          seen = classes[y * width + x] !== '0';
        }
      }
      if (!seen) problems.push(`screen pixel (${sx}, ${sy}) is lost`);
    }
  }
  if (problems.length === 0) return null;
  return `${problems.length} problems at ${width}x${height}, first: ${problems[0]}`;
}

// Whether the browser shows the canvas pixel for pixel: the page's screenshot at
// device resolution holds the canvas's own pixels, unresampled, where it lies.
export async function shownAsDrawn(page, picture) {
  return shotHolds(await page.screenshot({ scale: 'device' }), picture);
}

// Whether a screenshot (PNG bytes, at device resolution) holds the canvas's pixels
// where the canvas lies; null if it does, else how far it is from that.
export function shotHolds(png, picture) {
  const shot = PNG.sync.read(png);
  const left = Math.round(picture.rect.left * picture.ratio);
  const top = Math.round(picture.rect.top * picture.ratio);
  let best = null;
  for (const dy of [0, -1, 1]) {
    for (const dx of [0, -1, 1]) {
      let differing = 0;
      for (let y = 0; y < picture.height; y++) {
        const sy = top + dy + y;
        for (let x = 0; x < picture.width; x++) {
          const sx = left + dx + x;
          const i = (y * picture.width + x) * 4;
          const j = (sy * shot.width + sx) * 4;
          if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height ||
              shot.data[j] !== picture.rgba[i] || shot.data[j + 1] !== picture.rgba[i + 1] ||
              shot.data[j + 2] !== picture.rgba[i + 2]) {
            differing++;
          }
        }
      }
      if (differing === 0) return null;
      if (best === null || differing < best) best = differing;
    }
  }
  return `the ${picture.width}x${picture.height} canvas is not shown as drawn: ${best} pixels differ at best`;
}

// An init script: counts every animation-frame and timer callback the page runs, in
// its own thread and in the worker it makes (whose text, a Blob, gets the same counting
// in front), and every picture put on the screen's canvas: the puts of one picture
// (its changed rectangles) are made in one go, so puts in different tasks are
// different pictures. window.callbackLog: { callbacks: [{ name, at }], paints (of
// which workerPaints were the worker's), pausedAt },
// times on the page's clock; pausedAt is when the run took Pause (pressed, and in a
// worker, heard there).
export function countCallbacks() {
  const counting = (scope, report) => {
    let inPicture = false;
    for (const name of ['requestAnimationFrame', 'setTimeout', 'setInterval', 'requestIdleCallback']) {
      const original = scope[name];
      if (!original) continue;
      scope[name] = function (callback, ...rest) {
        const counted = typeof callback === 'function'
          ? function (...args) { report({ name, at: performance.timeOrigin + performance.now() }); return callback.apply(this, args); }
          : callback;
        return original.call(scope, counted, ...rest);
      };
    }
    // In a worker, the screen's canvas is the one handed over by the page; those it
    // makes itself are for pictures that are not shown.
    if (!scope.document && scope.OffscreenCanvas) {
      scope.OffscreenCanvas = class extends scope.OffscreenCanvas {
        constructor(...args) {
          super(...args);
          this.offScreen = true;
        }
      };
    }
    for (const type of ['CanvasRenderingContext2D', 'OffscreenCanvasRenderingContext2D']) {
      if (!scope[type]) continue;
      const put = scope[type].prototype.putImageData;
      scope[type].prototype.putImageData = function (...args) {
        const onScreen = scope.document ? this.canvas.id === 'screen' : !this.canvas.offScreen;
        if (onScreen && !inPicture) {
          report({ paint: true });
          inPicture = true;
          queueMicrotask(() => { inPicture = false; });
        }
        return put.apply(this, args);
      };
    }
  };
  const log = { callbacks: [], paints: 0, workerPaints: 0, pausedAt: null };
  window.callbackLog = log;
  const note = (entry) => {
    if (entry.paint) {
      log.paints++;
      if (entry.worker) log.workerPaints++;
    }
    else if (entry.pausedAt) log.pausedAt = Math.max(log.pausedAt ?? 0, entry.pausedAt - performance.timeOrigin);
    else log.callbacks.push({ name: entry.name, at: entry.at - performance.timeOrigin });
  };
  counting(window, note);
  document.addEventListener('click', (event) => {
    if (event.target.id === 'pause' && event.target.textContent === 'Pause') {
      note({ pausedAt: performance.timeOrigin + performance.now() });
    }
  }, true);
  const channel = new BroadcastChannel('linetrail-callback-log');
  channel.onmessage = (event) => note(event.data);
  const inWorker = `(() => {
    const channel = new BroadcastChannel('linetrail-callback-log');
    (${counting})(self, (entry) => channel.postMessage({ ...entry, worker: true }));
    self.addEventListener('message', (event) => {
      if (event.data.type === 'pause') channel.postMessage({ pausedAt: performance.timeOrigin + performance.now() });
    });
  })();\n`;
  const OriginalBlob = window.Blob;
  window.Blob = class extends OriginalBlob {
    constructor(parts, options) {
      super(options && options.type === 'text/javascript' ? [inWorker, ...parts] : parts, options);
    }
  };
}

// Waits until the page's runsStarted-th run has exited.
export async function waitForExit(page, runsStarted, timeout = 30000) {
  await page.waitForFunction((n) => window.linetrail.runsStarted() === n && window.linetrail.state() === 'exited',
                             runsStarted, { timeout });
}

export async function openPage(page, url) {
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  await page.waitForFunction(() => window.linetrail && window.linetrail.ready);
  return errors;
}

// Runs a fixed clock at max speed through the controls, as a person would.
export async function runClockAtMax(page, clock) {
  const before = await page.evaluate(() => window.linetrail.runsStarted());
  await page.getByLabel('Speed').selectOption('max');
  await page.getByLabel('Fixed clock or seed').fill(String(clock));
  await page.getByRole('button', { name: 'Restart' }).click();
  await waitForExit(page, before + 1);
}
