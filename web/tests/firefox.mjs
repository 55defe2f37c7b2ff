// Debian's firefox-esr driven over WebDriver BiDi, the protocol it speaks itself:
// playwright-core drives only its own patched Firefox, and cannot open a page in the
// stock one. Just what the Firefox tests need: load a page, run script in it, press
// keys, take a screenshot.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import WebSocket from 'ws';

export function firefoxPath() {
  if (process.env.LINETRAIL_FIREFOX) return process.env.LINETRAIL_FIREFOX;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    const candidate = join(dir, 'firefox-esr');
    if (dir && existsSync(candidate) && statSync(candidate).isFile()) return candidate;
  }
  return null;
}

class Session {
  constructor(socket, process, profile) {
    this.socket = socket;
    this.process = process;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    socket.on('message', (data) => {
      const message = JSON.parse(data);
      const waiting = this.pending.get(message.id);
      if (!waiting) return;
      this.pending.delete(message.id);
      if (message.type === 'error') waiting.reject(new Error(`${message.error}: ${message.message}`));
      else waiting.resolve(message.result);
    });
  }

  send(method, params = {}) {
    const id = this.nextId++;
    this.socket.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => this.pending.set(id, { resolve, reject }));
  }

  async open({ width, height, ratio = 1 }) {
    const tree = await this.send('browsingContext.getTree');
    this.context = tree.contexts[0].context;
    await this.send('browsingContext.setViewport', {
      context: this.context, viewport: { width, height }, devicePixelRatio: ratio,
    });
  }

  // Runs `source` (a function's text) before any page script of every page loaded.
  preload(source) {
    return this.send('script.addPreloadScript', { functionDeclaration: source });
  }

  navigate(url) {
    return this.send('browsingContext.navigate', { context: this.context, url, wait: 'complete' });
  }

  // The value of an expression in the page (JSON-able), awaiting a promise.
  async evaluate(expression) {
    const result = await this.send('script.evaluate', {
      expression: `(async () => JSON.stringify(await (${expression})))()`,
      target: { context: this.context }, awaitPromise: true,
    });
    if (result.type === 'exception') throw new Error(`in the page: ${result.exceptionDetails.text}`);
    return result.result.value === undefined ? undefined : JSON.parse(result.result.value);
  }

  async waitFor(expression, timeout = 30000) {
    const end = Date.now() + timeout;
    while (!(await this.evaluate(expression))) {
      if (Date.now() > end) throw new Error(`timed out waiting for ${expression}`);
      await new Promise((done) => setTimeout(done, 50));
    }
  }

  async press(key) {
    await this.send('input.performActions', {
      context: this.context,
      actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
    });
  }

  async screenshot() {
    const { data } = await this.send('browsingContext.captureScreenshot', { context: this.context });
    return Buffer.from(data, 'base64');
  }

  async close() {
    try {
      await Promise.race([this.send('browser.close'), new Promise((done) => setTimeout(done, 3000))]);
    } catch {
      // It may go before it answers.
    }
    this.socket.close();
    if (this.process.exitCode === null) this.process.kill();
    await new Promise((done) => (this.process.exitCode !== null ? done() : this.process.once('exit', done)));
    rmSync(this.profile, { recursive: true, force: true });
  }
}

// A headless firefox-esr with a profile of its own and a system-chosen port.
export async function launchFirefox() {
  const executable = firefoxPath();
  if (!executable) throw new Error('firefox-esr is not on PATH (set LINETRAIL_FIREFOX to use another)');
  const profile = mkdtempSync(join(tmpdir(), 'linetrail-firefox-'));
  const child = spawn(executable, ['--headless', '--no-remote', '--profile', profile, '--remote-debugging-port=0'],
                      { stdio: ['ignore', 'ignore', 'pipe'] });
  const address = await new Promise((resolve, reject) => {
    let said = '';
    const timer = setTimeout(() => reject(new Error(`firefox-esr did not start: ${said}`)), 30000);
    child.stderr.on('data', (chunk) => {
      said += chunk;
      const found = said.match(/WebDriver BiDi listening on (ws:\/\/\S+)/);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    child.once('exit', (code) => reject(new Error(`firefox-esr exited with ${code}: ${said}`)));
  });
  child.stderr.resume();
  const socket = new WebSocket(`${address}/session`);
  await new Promise((resolve, reject) => {
    socket.once('open', resolve);
    socket.once('error', reject);
  });
  const session = new Session(socket, child, profile);
  await session.send('session.new', { capabilities: {} });
  return session;
}
