// The browser tests' harness: starts the test build of the console host in a folder of its
// own, opens its printed address in Debian's chromium, waits for the host to be idle and the
// page to have its frames, advances the host's virtual clock, and holds and releases the
// embedded service's replies.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { chromium } from 'playwright-core';

const kChromiumArguments = [
  '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

function chromiumPath() {
  return execFileSync('which', ['chromium'], { encoding: 'utf8' }).trim();
}

// Starts the program; resolves with its first line (the address) and the process.
export async function startHost({ program = process.env.HOST_TESTING_PROGRAM, args = [] } = {}) {
  if (!program) throw new Error('HOST_TESTING_PROGRAM names no program');
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'host-e2e-'));
  const child = spawn(program, args, {
    // The stand-in's data and keys and the registry go into the same folder, not the user's own.
    env: {
      ...process.env, XDG_RUNTIME_DIR: runtime, XDG_STATE_HOME: runtime, XDG_DATA_HOME: runtime,
      REGISTRY_USER_FOLDER: runtime,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const log = [];
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (text) => log.push(text));
  const lines = readline.createInterface({ input: child.stdout });
  const address = await new Promise((resolve, reject) => {
    lines.once('line', resolve);
    child.once('exit', (code) => reject(new Error(`host ended (${code}): ${log.join('')}`)));
  });
  return {
    child,
    address,
    runtime,
    log,
    async stop() {
      if (child.exitCode === null) {
        const ended = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await ended;
      }
      fs.rmSync(runtime, { recursive: true, force: true });
    },
  };
}

export class ConsoleSession {
  constructor(host, browser, page) {
    this.host = host;
    this.browser = browser;
    this.page = page;
    this.origin = new URL(host.address).origin;
  }

  // Waits until the host is idle and the page has every frame of that moment.
  async idle() {
    const response = await this.page.request.get(`${this.origin}/__test/idle`);
    await this.waitForSeq(response);
  }

  // Moves the host's virtual clock, then waits as idle() does.
  async advance(milliseconds) {
    const response = await this.page.request.post(`${this.origin}/__test/advance?ms=${milliseconds}`);
    await this.waitForSeq(response);
  }

  async waitForSeq(response) {
    if (!response.ok()) throw new Error(`test route: ${response.status()} ${await response.text()}`);
    const { seq } = await response.json();
    await this.page.waitForFunction((n) => window.__host && window.__host.seq >= n, seq);
  }

  // Every text the canvases show.
  texts() { return this.page.evaluate(() => window.__host.texts()); }

  // The embedded service's replies: hold() keeps its task-settings replies back, held() is the
  // number of calls waiting, release() lets them reply and gives how many it let go.
  async hold() { return this.heldRoute('post', 'hold'); }
  async held() { return this.heldRoute('get', 'held'); }
  async release() { return this.heldRoute('post', 'release'); }
  async heldRoute(method, name) {
    const response = await this.page.request[method](`${this.origin}/__test/${name}`);
    if (!response.ok()) throw new Error(`test route: ${response.status()} ${await response.text()}`);
    return (await response.json()).held;
  }
  // Waits until count calls wait at the service.
  async waitUntilHeld(count) {
    while ((await this.held()) < count) await new Promise((resolve) => setTimeout(resolve, 20));
  }

  // Whether any part of the element lies on the screen a person looks at.
  async onScreen(locator) {
    if ((await locator.count()) === 0) return false;
    const box = await locator.boundingBox();
    const screen = this.page.viewportSize();
    return box !== null && box.width > 0 && box.height > 0 && box.x + box.width > 0 &&
      box.y + box.height > 0 && box.x < screen.width && box.y < screen.height;
  }

  async close() {
    await this.browser.close();
    await this.host.stop();
  }
}

// Starts the host, opens its page and waits for the first idle frames.
export async function openConsole({ viewport = { width: 1280, height: 800 }, ...options } = {}) {
  const host = await startHost(options);
  let browser;
  try {
    browser = await chromium.launch({ executablePath: chromiumPath(), headless: true, args: kChromiumArguments });
    const page = await browser.newPage({ viewport });
    await page.goto(host.address);
    const session = new ConsoleSession(host, browser, page);
    await session.idle();
    return session;
  } catch (error) {
    if (browser) await browser.close();
    await host.stop();
    throw error;
  }
}
