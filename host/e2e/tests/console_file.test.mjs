// The console file on the program's command line: a file saved in one run opens in the next on
// this computer, and with "/avserver:" the same file opens on the named computer, a second
// service daemon listening on loopback that the registry's hosts table names, reached through
// the remote connector program.
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { after, before, test } from 'node:test';
import { folderEnvironment, openConsole } from '../harness.mjs';

const kRoot = 'Антивирус Велтроны';
const kProduct = 'Продукт: 11.0.1.0';
const daemonProgram = path.join(path.dirname(process.env.HOST_TESTING_PROGRAM || ''), 'service_daemon');

let folder;
let file;
let remote;

// The other computer: a daemon of its own folder with an account, listening on a free port.
async function startRemoteDaemon() {
  const home = path.join(folder, 'server1');
  fs.mkdirSync(home, { mode: 0o700 });
  const env = folderEnvironment(home);
  const data = path.join(home, 'data');
  execFileSync(daemonProgram, ['add-account', '--data', data, '--user', 'admin'],
    { env, input: 'remote-пароль\n' });
  const child = spawn(daemonProgram, ['--data', data, '--seed', '--port', '0'],
    { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = readline.createInterface({ input: child.stdout });
  const port = await new Promise((resolve, reject) => {
    let found;
    lines.on('line', (line) => {
      const match = /^port (\d+)$/.exec(line);
      if (match) found = Number(match[1]);
      if (line === 'ready') resolve(found);
    });
    child.once('exit', (code) => reject(new Error(`the daemon ended (${code})`)));
  });
  return { child, port };
}

// The hosts table naming server1 and the remote connector's class, in the program's registry.
function prepareRemote(runtime, env) {
  const table = [
    'Windows Registry Editor Version 5.00', '',
    '[HKEY_CURRENT_USER\\Software\\Remoting\\Hosts\\server1]',
    '"Address"="127.0.0.1"',
    `"Port"=dword:${remote.port.toString(16).padStart(8, '0')}`, '',
  ].join('\r\n');
  const tableFile = path.join(runtime, 'hosts.reg');
  fs.writeFileSync(tableFile, Buffer.from(`\ufeff${table}`, 'utf16le'));
  execFileSync(process.env.REG_PROGRAM, ['import', tableFile], { env });
  execFileSync(process.env.LINKHOST_PROGRAM, ['/RegServer'], { env });
}

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'host-e2e-file-'));
  file = path.join(folder, 'saved.msc');
});
after(async () => {
  if (remote && remote.child.exitCode === null) {
    const ended = new Promise((resolve) => remote.child.once('exit', resolve));
    remote.child.kill('SIGTERM');
    await ended;
  }
  fs.rmSync(folder, { recursive: true, force: true });
});

const connected = (texts) => texts.includes(kProduct);

test('a console file saved in one run opens in the next on this computer', async () => {
  const first = await openConsole({ args: ['--seed'] });
  try {
    await first.waitForText(connected);
    assert.equal(await first.saveConsole(file), 0, 'saved');
  } finally {
    await first.close();
  }
  assert.ok(fs.statSync(file).size > 0, 'the file is there');

  const second = await openConsole({ args: [file] });
  try {
    assert.equal(await second.page.getByRole('treeitem', { name: kRoot, exact: true }).count(), 1,
      'the root of this computer');
    await second.waitForText(connected);
  } finally {
    await second.close();
  }
});

test('with "/avserver:" the same file opens on the named computer', async () => {
  remote = await startRemoteDaemon();
  const session = await openConsole({ args: [file, '/avserver:server1'], prepare: prepareRemote });
  try {
    const { page } = session;
    const root = page.getByRole('treeitem', { name: `${kRoot} (server1)`, exact: true });
    assert.equal(await root.count(), 1, `the root names the computer: ${JSON.stringify(await session.texts())}`);
    await session.waitForText(connected);
    // The file's view opens with the root expanded; a person expands it otherwise.
    if (await root.getAttribute('aria-expanded') !== 'true') {
      await root.dblclick();
      await session.idle();
    }
    assert.equal(await page.getByRole('treeitem', { name: 'Журналы', exact: true }).count(), 1,
      'the groups of the other computer');
  } finally {
    await session.close();
  }
});
