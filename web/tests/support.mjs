// What the browser tests share: the page served on loopback, Debian's Chromium
// driven by playwright-core, the native host to compare against, and PNG and trace
// comparisons that say where they differ.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { PNG } from 'pngjs';

export const WIDTH = 720;
export const HEIGHT = 348;
export const PHOSPHOR_COLOURS = { white: [0xff, 0xff, 0xff], green: [0x33, 0xff, 0x66], amber: [0xff, 0xb0, 0x00] };

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const pageDir = resolve(process.env.LINETRAIL_PAGE_DIR || join(root, 'build', 'web', 'page'));
const nativeHost = resolve(process.env.LINETRAIL_HOST || join(root, 'build', 'default', 'src', 'host', 'linetrail-host'));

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

export const fileUrl = () => pathToFileURL(join(pageDir, 'index.html')).href;

// The native host's trace text and final screen (0/1 string) for a clock.
export function nativeRun(clock) {
  if (!existsSync(nativeHost)) throw new Error(`no native host at ${nativeHost}: build the default preset first`);
  const dir = mkdtempSync(join(tmpdir(), 'linetrail-web-test-'));
  try {
    const trace = join(dir, 'trace.txt');
    const snapshot = join(dir, 'screen.png');
    execFileSync(nativeHost, ['--clock', String(clock), '--trace', trace, '--snapshot', snapshot]);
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
