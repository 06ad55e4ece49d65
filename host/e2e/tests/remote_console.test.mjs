// The console of another computer as a person sets it up in a real browser: the snap-in added
// again through the console menu, its computer page naming server1 (picked from the hosts table
// by the computer's "Обзор...") with an account, connects
// through the remote connector with that account; the console file saved then keeps the computer
// and the account's name but never the password, so the host started with it shows the failed
// connection until the person connects again with the password.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';
import { kRemoteName, kRemotePassword, kRemoteUser, remotePrepare, startRemoteDaemon } from '../remote.mjs';

const kRoot = 'Антивирус Велтроны';
const kRemoteRoot = `${kRoot} (${kRemoteName} как ${kRemoteUser})`;
const kSnapInName = 'Corvane Service Pack 1';
const kProduct = '11.0.1.0';
// What the dashboard shows when the account's password is not given: the other computer refuses
// the connector's object at the first stage.
const kNoPasswordLines = [
  'Ошибка создания экземпляра объекта, отвечающего за соединение со службой Антивируса Велтроны.',
  'Причина: доступ запрещен.',
];

let folder;
let file;
let remote;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'host-e2e-remote-'));
  file = path.join(folder, 'remote.msc');
  remote = await startRemoteDaemon(folder);
});
after(async () => {
  if (remote) await remote.stop();
  fs.rmSync(folder, { recursive: true, force: true });
});

const connected = (texts) => texts.includes(kProduct);

// Clicks where the topmost window draws the text.
async function clickText(session, text) {
  const point = await session.textPoint(text);
  assert.ok(point, `${text} is shown: ${JSON.stringify(await session.texts())}`);
  await session.page.mouse.click(point.x, point.y);
  await session.idle();
}

// Types text into the field after clicking it.

test('the snap-in added on another computer with an account connects with it', async () => {
  const session = await openConsole({ args: ['--seed'], prepare: remotePrepare(remote) });
  try {
    const { page } = session;
    await session.waitForText(connected);
    await session.openConsoleMenu(kRoot);
    // "&Добавить или удалить оснастку..." by its mnemonic.
    await page.keyboard.type('д');
    await session.idle();
    const choice = page.getByRole('dialog', { name: 'Добавление оснастки' });
    assert.equal(await choice.count(), 1, 'the registered snap-ins are offered');
    await clickText(session, kSnapInName);
    await choice.getByRole('button', { name: 'Добавить' }).click();
    await session.idle();

    const wizard = page.getByRole('dialog', { name: kSnapInName });
    await wizard.waitFor();
    assert.equal(await wizard.getByRole('dialog', { name: 'Выбор компьютера' }).count(), 1, 'the computer page');
    assert.equal(await wizard.getByRole('button', { name: 'Далее >' }).count(), 0, 'no Next');
    const back = wizard.getByRole('button', { name: '< Назад' });
    assert.ok(await back.count() === 0 || await back.getAttribute('aria-disabled') === 'true', 'no Back');
    const finish = wizard.getByRole('button', { name: 'Готово' });
    assert.notEqual(await finish.getAttribute('aria-disabled'), 'true', 'Finish');

    await wizard.getByRole('radio', { name: 'Другой компьютер:' }).click();
    await session.idle();
    // The computer's "Обзор..." (the account's is still disabled) offers the hosts table.
    await wizard.locator('[role=button][aria-label="Обзор..."]:not([aria-disabled="true"])').click();
    await session.idle();
    const picker = page.getByRole('dialog', { name: 'Выбор: "Компьютер"' });
    await picker.waitFor();
    await picker.getByRole('button', { name: 'Дополнительно...' }).click();
    await session.idle();
    assert.ok((await session.texts()).includes(kRemoteName), `the search list offers ${kRemoteName}: ${JSON.stringify(await session.texts())}`);
    await picker.getByRole('textbox').click();
    await page.keyboard.type(kRemoteName);
    await picker.getByRole('button', { name: 'ОК' }).click();
    await picker.waitFor({ state: 'detached' });
    await session.idle();
    // The computer's field has no label of its own.
    assert.equal(await wizard.locator('[role=textbox]:not([aria-label])').getAttribute('data-value'), kRemoteName);
    await wizard.getByRole('checkbox', { name: 'Установить соединение с правами учетной записи:' }).click();
    await session.idle();
    await session.typeInto(wizard.getByRole('textbox', { name: 'Имя пользователя:' }), kRemoteUser);
    await session.typeInto(wizard.getByRole('textbox', { name: 'Пароль:' }), kRemotePassword);
    await finish.click();
    await session.idle();
    await wizard.waitFor({ state: 'detached' });

    // Connected, the root names the account too (while it connects it names the computer only).
    await session.waitForText(connected);
    const root = page.getByRole('treeitem', { name: kRemoteRoot, exact: true });
    assert.equal(await root.count(), 1, `the root names the computer and the account: ${JSON.stringify(await session.texts())}`);

    // "Сохранить &как..." by its mnemonic.
    await session.openConsoleMenu(kRemoteRoot);
    await page.keyboard.type('к');
    await session.idle();
    const dialog = page.getByRole('dialog', { name: 'Сохранить как' });
    assert.equal(await dialog.count(), 1, 'the save dialog asks for a name');
    await dialog.getByRole('textbox').first().click();
    await page.keyboard.type(file);
    await page.keyboard.press('Enter');
    await session.idle();
    assert.equal(await dialog.count(), 0, 'the dialog closed');
  } finally {
    await session.close();
  }

  const bytes = fs.readFileSync(file);
  assert.ok(bytes.length > 0, 'the file is written');
  for (const encoding of ['utf16le', 'utf8']) {
    assert.equal(bytes.indexOf(Buffer.from(kRemotePassword, encoding)), -1, `no password in ${encoding}`);
  }
  assert.notEqual(bytes.indexOf(Buffer.from(kRemoteUser, 'utf16le')), -1, "the account's name is kept");
});

test('the saved file opens on that computer without the password until the person gives it', async () => {
  const session = await openConsole({ args: [file], prepare: remotePrepare(remote) });
  try {
    const { page } = session;
    const anyRoot = page.getByRole('treeitem', { name: new RegExp(`^${kRoot} \\(${kRemoteName}`) });
    assert.equal(await anyRoot.count(), 1, `the root of that computer: ${JSON.stringify(await session.texts())}`);
    // The file's view opens with the root expanded, which connects.
    if (await anyRoot.getAttribute('aria-expanded') !== 'true') {
      await anyRoot.dblclick();
      await session.idle();
    }
    // The dashboard's failure field wraps long lines.
    const failed = await session.waitForText((texts) => kNoPasswordLines.every((line) => texts.join(' ').includes(line)));
    assert.ok(!connected(failed), 'no product data without the password');
    // A connection that failed names the computer only.
    const root = page.getByRole('treeitem', { name: `${kRoot} (${kRemoteName})`, exact: true });
    assert.equal(await root.count(), 1, JSON.stringify(failed));

    await root.click({ button: 'right' });
    await session.idle();
    await clickText(session, 'Подключиться к другому компьютеру...');
    const dialog = page.getByRole('dialog', { name: 'Выбор компьютера' });
    await dialog.waitFor();
    assert.equal(await dialog.getByRole('radio', { name: 'Другой компьютер:' }).getAttribute('aria-checked'), 'true');
    // The computer's field has no label of its own.
    assert.equal(await dialog.locator('[role=textbox]:not([aria-label])').getAttribute('data-value'), kRemoteName);
    assert.equal(await dialog.getByRole('checkbox', { name: 'Установить соединение с правами учетной записи:' })
      .getAttribute('aria-checked'), 'true');
    assert.equal(await dialog.getByRole('textbox', { name: 'Имя пользователя:' }).getAttribute('data-value'), kRemoteUser);
    await session.typeInto(dialog.getByRole('textbox', { name: 'Пароль:' }), kRemotePassword);
    await dialog.getByRole('button', { name: 'ОК' }).click();
    await dialog.waitFor({ state: 'detached' });
    await session.waitForText(connected);
    assert.equal(await page.getByRole('treeitem', { name: kRemoteRoot, exact: true }).count(), 1,
      'the same computer and account');
  } finally {
    await session.close();
  }
});
