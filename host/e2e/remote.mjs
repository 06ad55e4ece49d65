// The other computer of the browser tests: a second service daemon of its own folder with an
// account, listening on a free loopback port, and the registry of the program under test naming
// it "server1" in the hosts table and holding the remote connector's class.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { folderEnvironment } from './harness.mjs';

export const kRemoteName = 'server1';
export const kRemoteUser = 'admin';
export const kRemotePassword = 'remote-пароль';

const daemonProgram = () =>
  path.join(path.dirname(process.env.HOST_PROGRAM || ''), 'service_daemon');

// Starts the daemon in folder/server1 with the account and the more arguments given; resolves
// with { child, port, stop() }.
export async function startRemoteDaemon(folder, more = []) {
  const home = path.join(folder, kRemoteName);
  fs.mkdirSync(home, { mode: 0o700 });
  const env = folderEnvironment(home);
  const data = path.join(home, 'data');
  execFileSync(daemonProgram(), ['add-account', '--data', data, '--user', kRemoteUser],
    { env, input: `${kRemotePassword}\n` });
  const child = spawn(daemonProgram(), ['--data', data, '--seed', '--port', '0', ...more],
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
  return {
    child,
    port,
    async stop() {
      if (child.exitCode !== null) return;
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await ended;
    },
  };
}

// A prepare step of startHost: the hosts table naming server1 at the daemon's port and the
// remote connector's class, in the registry of the program's folder.
export function remotePrepare(remote) {
  return (runtime, env) => {
    const table = [
      'Windows Registry Editor Version 5.00', '',
      `[HKEY_CURRENT_USER\\Software\\Remoting\\Hosts\\${kRemoteName}]`,
      '"Address"="127.0.0.1"',
      `"Port"=dword:${remote.port.toString(16).padStart(8, '0')}`, '',
    ].join('\r\n');
    const tableFile = path.join(runtime, 'hosts.reg');
    fs.writeFileSync(tableFile, Buffer.from(`\ufeff${table}`, 'utf16le'));
    execFileSync(process.env.REG_PROGRAM, ['import', tableFile], { env });
    execFileSync(process.env.LINKHOST_PROGRAM, ['/RegServer'], { env });
  };
}

// The product version the root's dashboard shows once the service answered.
const kProduct = '11.0.1.0';

async function typeInto(session, field, text) {
  await field.click();
  await session.page.keyboard.press('Control+A');
  await session.page.keyboard.type(text);
  await session.idle();
}

// Connects the console's root to server1 with the account through "Подключиться к другому
// компьютеру...", as a person does; resolves once the root names server1.
export async function connectToServer1(session) {
  const { page } = session;
  await session.waitForText((texts) => texts.includes(kProduct));
  await session.runRootCommand('Подключиться к другому компьютеру...');
  const dialog = page.getByRole('dialog', { name: 'Выбор компьютера' });
  await dialog.waitFor();
  await dialog.getByRole('radio', { name: 'Другой компьютер:' }).click();
  await session.idle();
  await page.keyboard.type(kRemoteName);
  await session.idle();
  await dialog.getByRole('checkbox', { name: 'Установить соединение с правами учетной записи:' }).click();
  await session.idle();
  await typeInto(session, dialog.getByRole('textbox', { name: 'Имя пользователя:' }), kRemoteUser);
  await typeInto(session, dialog.getByRole('textbox', { name: 'Пароль:' }), kRemotePassword);
  await dialog.getByRole('button', { name: 'ОК' }).click();
  await dialog.waitFor({ state: 'detached' });
  await session.waitForText((texts) => texts.includes(kProduct)
    && texts.some((text) => text.startsWith(`Антивирус Велтроны (${kRemoteName}`)));
}
