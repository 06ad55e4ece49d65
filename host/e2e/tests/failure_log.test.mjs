// A failed command in the program a person runs: with its service daemon gone, stopping the
// service shows the failure's text, which names what failed, and the program's log in its state
// folder holds a line with the failure's HRESULT.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

let session;
before(async () => {
  session = await openConsole({ args: ['--seed'] });
  await session.waitForText((texts) => texts.includes('11.0.1.0'));
});
after(async () => { if (session) await session.close(); });

// The text of the program's log files.
function logText() {
  const folder = path.join(session.host.runtime, 'console-host', 'log');
  return fs.readdirSync(folder).map((name) => fs.readFileSync(path.join(folder, name), 'utf8')).join('');
}

test('stopping the service without its daemon names the failure and logs its code', async () => {
  const { page } = session;
  const pid = await session.daemon('go');
  process.kill(pid, 'SIGKILL');
  await session.runRootCommand('Остановить Антивирус');
  const question = page.getByRole('dialog', { name: 'Корвейн', exact: true });
  await question.waitFor({ timeout: 5000 });
  await question.getByRole('button', { name: 'Да', exact: true }).click();
  const texts = await session.waitForText((all) => all.some((text) => text.startsWith('Ошибка остановки приложения')));
  const shown = texts.find((text) => text.startsWith('Ошибка остановки приложения'));
  assert.ok(!shown.includes('неизвестная ошибка'), `the text names what failed: ${shown}`);
  const log = logText();
  assert.match(log, /failure 0x8[0-9A-F]{7}: /, log);
});
