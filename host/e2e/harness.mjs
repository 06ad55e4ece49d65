// The browser tests' harness: starts the console host in a folder of its own (the shipped
// program with its test module, or the test build for the test snap-ins), opens its printed
// address in Debian's chromium, waits for the host to be idle and the page to have its frames,
// advances the host's virtual clock, holds and releases the embedded service's replies, and
// holds the service daemon and lets it go.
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

// The environment of a program that keeps its data, keys and registry in folder: the user's
// hive and the machine's, so that classes registered for a test stay the test's own.
export function folderEnvironment(folder) {
  return {
    ...process.env, XDG_RUNTIME_DIR: folder, XDG_STATE_HOME: folder, XDG_DATA_HOME: folder,
    XDG_CONFIG_HOME: folder, REGISTRY_USER_FOLDER: folder, REGISTRY_MACHINE_FOLDER: folder,
  };
}

// The program a person runs, which loads the test module that HOST_TEST_HOOKS names.
export const kHostProgram = process.env.HOST_PROGRAM;
// The service daemon beside the program, as the program starts it.
export const kDaemonProgram = kHostProgram ? path.join(path.dirname(kHostProgram), 'service_daemon') : undefined;
// The test build, which runs only the test snap-ins.
export const kTestSnapInProgram = process.env.HOST_TESTING_PROGRAM;

// Starts the program; resolves with its first line (the address) and the process. prepare, when
// given, is awaited with the program's folder and environment before the program starts; args
// may be a function of that folder.
export async function startHost({ program = kHostProgram, args = [], prepare } = {}) {
  if (!program) throw new Error('HOST_PROGRAM names no program');
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'host-e2e-'));
  // The stand-in's data and keys and the registry go into the same folder, not the user's own.
  const env = folderEnvironment(runtime);
  if (program === kHostProgram) {
    if (!process.env.HOST_TEST_HOOKS_MODULE) throw new Error('HOST_TEST_HOOKS_MODULE names no module');
    env.HOST_TEST_HOOKS = process.env.HOST_TEST_HOOKS_MODULE;
  }
  if (prepare) await prepare(runtime, env);
  const child = spawn(program, typeof args === 'function' ? args(runtime) : args, {
    env,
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

// Texts that the page never shows while the service daemon runs.
export const kFailureTexts = [
  'неизвестная ошибка', 'Не удалось распаковать параметры.', 'Не удалось загрузить параметры.',
  'Не удалось получить данные.', 'Ошибка остановки приложения', 'Ошибка запуска приложения',
];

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

  // Throws when the page shows a failure that the running service never causes: the text of an
  // unspecified error or the sheet's error page.
  async assertNoFailure(step) {
    const texts = await this.texts();
    const shown = texts.filter((text) => kFailureTexts.some((failure) => text.includes(failure)));
    if (shown.length > 0) throw new Error(`${step}: the page shows ${JSON.stringify(shown)} in ${JSON.stringify(texts)}`);
    return texts;
  }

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

  // Saves the console file at file through the test build's route; gives the save's HRESULT.
  async saveConsole(file) {
    const response = await this.page.request.post(`${this.origin}/__test/save?path=${file}`);
    if (!response.ok()) throw new Error(`test route: ${response.status()} ${await response.text()}`);
    return (await response.json()).hr;
  }

  // The mail and web traffic nodes, which nothing in the console makes, shown under the real-time
  // protection group through the test module's route.
  async showTrafficNodes() {
    const response = await this.page.request.post(`${this.origin}/__test/traffic-nodes`);
    if (!response.ok()) throw new Error(`test route: ${response.status()} ${await response.text()}`);
  }

  // Opens the page of the mail or web traffic task ('mail' or 'web') in a sheet of its own;
  // gives a promise of {hr, record}, the record read back as XML after OK, settled when the
  // sheet closes.
  openTrafficPage(kind) {
    return this.page.request.post(`${this.origin}/__test/traffic-page?kind=${kind}`, { timeout: 120000 })
      .then(async (response) => {
        if (!response.ok()) throw new Error(`test route: ${response.status()} ${await response.text()}`);
        return response.json();
      });
  }

  // The service daemon the program started: 'hold' stops it where it is, 'go' lets it go on.
  async daemon(signal) {
    const response = await this.page.request.post(`${this.origin}/__test/daemon?signal=${signal}`);
    if (!response.ok()) throw new Error(`test route: ${response.status()} ${await response.text()}`);
    return (await response.json()).pid;
  }

  // Waits, at idle points, until the texts the canvases show satisfy found (the work of other
  // threads and processes takes real time); gives those texts, or throws after limitMs.
  async waitForText(found, limitMs = 15000) {
    const end = Date.now() + limitMs;
    for (;;) {
      await this.idle();
      const texts = await this.texts();
      if (found(texts)) return texts;
      if (Date.now() > end) throw new Error(`not shown within ${limitMs} ms: ${JSON.stringify(texts)}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  // Moves the host's clock a second at a time until the page shows text (the service's work
  // follows the refreshes), at most limitMs of real time; gives the texts then shown.
  async advanceUntilText(text, limitMs = 20000) {
    const end = Date.now() + limitMs;
    let texts = await this.texts();
    while (!texts.includes(text) && Date.now() < end) {
      await this.advance(1000);
      await new Promise((resolve) => setTimeout(resolve, 100));
      texts = await this.texts();
    }
    return texts;
  }

  // Opens the console menu of the frame whose tree holds rootName: the first name of its menu
  // bar, at the frame's top left.
  async openConsoleMenu(rootName) {
    const frame = this.page.locator('.window', { has: this.page.getByRole('treeitem', { name: rootName }) }).first();
    const box = await frame.boundingBox();
    if (!box) throw new Error('the frame is not on the page');
    await this.page.mouse.click(box.x + 24, box.y + 10);
    await this.idle();
  }

  // Opens the root's context menu with the right button and clicks the item that reads text.
  async runRootCommand(text) {
    await this.page.getByRole('treeitem', { name: /^Антивирус Велтроны/ }).click({ button: 'right' });
    await this.idle();
    const point = await this.textPoint(text);
    if (!point) throw new Error(`the menu shows no ${text}: ${JSON.stringify(await this.texts())}`);
    await this.page.mouse.click(point.x, point.y);
    await this.idle();
  }

  // Opens a path of the scope tree: double-clicks each item in turn, at idle points.
  async openTree(...names) {
    for (const name of names) {
      await this.page.getByRole('treeitem', { name, exact: true }).dblclick();
      await this.idle();
    }
  }

  // Selects the scope item name, chooses "Свойства" in its context menu and gives the sheet
  // "Свойства: name" once it shows.
  async openProperties(name) {
    const node = this.page.getByRole('treeitem', { name, exact: true });
    await node.waitFor({ timeout: 15000 });
    await node.click({ position: { x: 30, y: 5 } });
    await this.idle();
    await node.click({ button: 'right', position: { x: 30, y: 5 } });
    await this.idle();
    const properties = await this.textPoint('Свойства');
    if (!properties) throw new Error(`the node's menu offers no properties: ${JSON.stringify(await this.texts())}`);
    await this.page.mouse.click(properties.x, properties.y);
    await this.idle();
    const sheet = this.page.getByRole('dialog', { name: `Свойства: ${name}`, exact: true });
    await sheet.waitFor({ timeout: 15000 });
    await this.idle();
    return sheet;
  }

  // Types text into field in place of what it held.
  async typeInto(field, text) {
    await field.click();
    await this.page.keyboard.press('Control+A');
    await this.page.keyboard.type(text);
    await this.idle();
  }

  // Runs a command of the service daemon beside the program on the session's data folder, in the
  // program's environment (the stand-in's keys are protected with what is found there); gives its
  // output. Only for a session of openSeededConsole.
  daemonCommand(args) {
    return execFileSync(kDaemonProgram, [...args, '--data', this.dataFolder],
      { encoding: 'utf8', env: this.environment });
  }

  // Where the topmost window draws the text, in page coordinates; null when none shows it.
  async textPoint(text) {
    return this.page.evaluate((wanted) => {
      let best = null;
      for (const w of window.__host.windows.values()) {
        let found = null;
        let at = null;
        const walk = (ops, layer) => {
          for (const op of ops) {
            if (op.k === 7 && op.tx === wanted) { found = op; at = layer; }
            if (op.n) walk(op.n, layer);
          }
        };
        // A child window's texts lie in its layer, at the layer's place in the window.
        for (const layer of w.layers) {
          const ops = w.ops.get(layer.id);
          if (ops) walk(ops, layer);
        }
        if (!found) continue;
        const z = Number(w.el.style.zIndex);
        if (best && best.z >= z) continue;
        const box = w.el.getBoundingClientRect();
        const [l, t, r, b] = found.r;
        best = { z, x: box.left + at.x + (l + r) / 2, y: box.top + at.y + (t + b) / 2 };
      }
      return best;
    }, text);
  }

  // The colour (a COLORREF) of the text drawn by the topmost window that shows it; null when none
  // does. A greyed menu item is drawn in another colour than an enabled one.
  textColour(text) {
    return this.page.evaluate((wanted) => {
      let best = null;
      for (const w of window.__host.windows.values()) {
        const z = Number(w.el.style.zIndex);
        const walk = (ops) => {
          for (const op of ops) {
            if (op.k === 7 && op.tx === wanted && (!best || z > best.z)) best = { z, tc: op.tc };
            if (op.n) walk(op.n);
          }
        };
        for (const ops of w.ops.values()) walk(ops);
      }
      return best && best.tc;
    }, text);
  }

  // A click where the topmost window draws the text (a menu item, a list row), then idle.
  async clickText(text) {
    const point = await this.textPoint(text);
    if (!point) throw new Error(`${text} is not shown: ${JSON.stringify(await this.texts())}`);
    await this.page.mouse.click(point.x, point.y);
    await this.idle();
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

// Seeds the data folder by the stand-in as the program would on a fresh one, in the program's
// environment, so that a daemon command can change it before the program starts.
export async function seedDataFolder(data, env) {
  fs.mkdirSync(data, { recursive: true, mode: 0o700 });
  const seeding = spawn(kDaemonProgram, ['--data', data, '--seed'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const ended = new Promise((resolve) => seeding.once('exit', resolve));
  await new Promise((resolve, reject) => {
    readline.createInterface({ input: seeding.stdout }).on('line', (line) => { if (line === 'ready') resolve(); });
    seeding.once('exit', (code) => reject(new Error(`the stand-in ended (${code}) before it served`)));
  });
  seeding.kill('SIGTERM');
  await ended;
}

// Starts the program on a data folder of its own with the stand-in's sample tasks; the session
// knows the folder and the environment, for daemonCommand.
export async function openSeededConsole(options = {}) {
  let dataFolder;
  let environment;
  const session = await openConsole({
    ...options,
    args: (runtime) => {
      dataFolder = path.join(runtime, 'service');
      return ['--data', dataFolder, '--seed', ...(options.seedArgs ?? [])];
    },
    prepare: (runtime, env) => { environment = env; },
  });
  session.dataFolder = dataFolder;
  session.environment = environment;
  return session;
}

// Starts the host, opens its page and waits for the first idle frames; onPage, when given, is
// called with the page before it loads (to watch its WebSocket from the start).
export async function openConsole({ viewport = { width: 1280, height: 800 }, onPage, ...options } = {}) {
  const host = await startHost(options);
  let browser;
  try {
    browser = await chromium.launch({ executablePath: chromiumPath(), headless: true, args: kChromiumArguments });
    const page = await browser.newPage({ viewport });
    if (onPage) onPage(page);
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
