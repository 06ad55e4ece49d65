// The application-control task's rule list in the program a person runs, against its service
// daemon: a person opens "Список правил", adds a rule built from an executable signed for the
// run, sees its row, and once the view is hidden the stand-in's task holds the rule.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { kHostProgram, openSeededConsole } from '../harness.mjs';

const kProduct = '11.0.1.0';
const kRoot = 'Антивирус Велтроны';
const kGroup = 'Контроль сервера';
const kTask = 'Application control';

let session;
let folder;
before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'rule-list-'));
  // A CA and a signer made for the run, and an executable of the test writer signed by it.
  const at = (name) => path.join(folder, name);
  const quiet = { stdio: 'ignore' };
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2',
    '-subj', '/CN=Browser Root CA/O=Browser Lab', '-keyout', at('ca.key'), '-out', at('ca.pem')], quiet);
  execFileSync('openssl', ['req', '-newkey', 'rsa:2048', '-nodes',
    '-subj', '/C=RU/ST=Moscow/L=Zelenograd/O=Browser Org/CN=Browser Signer',
    '-keyout', at('signer.key'), '-out', at('signer.csr')], quiet);
  execFileSync('openssl', ['x509', '-req', '-days', '2', '-set_serial', '0x51', '-in', at('signer.csr'),
    '-CA', at('ca.pem'), '-CAkey', at('ca.key'), '-out', at('signer.pem')], quiet);
  const writer = path.join(path.dirname(kHostProgram), '..', 'tool', 'trustee_provider', 'write_test_pe');
  execFileSync(writer, [at('plain.exe')]);
  execFileSync('osslsigncode', ['sign', '-certs', at('signer.pem'), '-key', at('signer.key'),
    '-h', 'sha256', '-in', at('plain.exe'), '-out', at('tool.exe')], quiet);

  session = await openSeededConsole();
  await session.waitForText((texts) => texts.includes(kProduct));
  await session.openTree(kRoot, kGroup);
});
after(async () => {
  if (session) await session.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

test('a rule built from a signed file reaches the service', async () => {
  const { page } = session;
  const node = page.getByRole('treeitem', { name: kTask, exact: true });
  await node.waitFor({ timeout: 15000 });
  await node.click({ position: { x: 30, y: 5 } });
  await session.idle();
  await session.waitForText((texts) => texts.includes('Список правил'));
  await session.clickText('Список правил');
  await session.waitForText((texts) => texts.includes('Добавить правило'));
  await session.assertNoFailure('the rule list');
  await session.clickText('Добавить правило');
  const dialog = page.getByRole('dialog', { name: 'Параметры правила', exact: true });
  await dialog.waitFor({ timeout: 15000 });
  await dialog.getByRole('button', { name: 'Построить правило по файлу...', exact: true }).click();
  await session.idle();
  const open = page.getByRole('dialog', { name: 'Открыть', exact: true });
  await open.waitFor({ timeout: 15000 });
  await session.typeInto(open.getByRole('textbox').first(), path.join(folder, 'tool.exe'));
  await open.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await open.waitFor({ state: 'detached', timeout: 15000 });
  const subject = 'O=BROWSER ORG, L=ZELENOGRAD, S=MOSCOW, C=RU';
  const name = `tool.exe, подписанный ${subject}`;
  await session.waitForText((texts) => texts.includes(name));
  await dialog.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await dialog.waitFor({ state: 'detached', timeout: 15000 });
  // The new third row, its cells cut to the columns' widths.
  const shown = (texts) => texts.findIndex((t) => t.startsWith('tool.exe, подписанный O=BROWSER ORG'));
  await session.waitForText((texts) => shown(texts) >= 0);
  const texts = await session.texts();
  const at = shown(texts);
  const row = texts.slice(at - 5, at + 2);
  assert.equal(row[0], 'Разрешить', JSON.stringify(texts));
  assert.ok('По цифровому сертификату'.startsWith(row[2].replace(/\.\.\.$/, '')), JSON.stringify(row));
  assert.ok(row[2].startsWith('По цифров'), JSON.stringify(row));
  assert.ok(row[6].startsWith('Добавленное'), JSON.stringify(row));
  assert.ok('Добавленное пользователем'.startsWith(row[6].replace(/\.\.\.$/, '')), JSON.stringify(row));
  await session.assertNoFailure('after the rule dialog');

  // Another node hides the view: the node asks to keep the changed settings.
  await page.getByRole('treeitem', { name: kGroup, exact: true }).click({ position: { x: 30, y: 5 } });
  await session.idle();
  const yes = page.getByRole('button', { name: 'Да', exact: true });
  await yes.waitFor({ timeout: 15000 });
  await yes.click();
  await session.idle();
  await session.assertNoFailure('after saving the rules');
  let stored = '';
  for (let i = 0; i < 50 && !stored.includes(subject); ++i) {
    stored = session.daemonCommand(['print-task', '--task', '4103']);
    if (!stored.includes(subject)) await new Promise((resolve) => setTimeout(resolve, 200));
  }
  assert.ok(stored.includes(name), stored);
  assert.ok(stored.includes(subject), stored);
});
