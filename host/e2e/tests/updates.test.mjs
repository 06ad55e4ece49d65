// The updates group of the console's snap-in in a real browser, against the seeded service: a
// person expands "Обновление" and finds the four update tasks, starts the database update, sees
// it run on its state page, watches the data it receives on "Статус выполнения задачи", stops
// it, and opens its properties to the schedule and run-as pages; sets a custom source and a
// proxy account that the service receives encrypted; finds the fields a policy locks disabled;
// connected to another computer, the statistics of a run are asked for every 3 seconds.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { kDaemonProgram, openConsole, openSeededConsole, seedDataFolder } from '../harness.mjs';
import { connectToServer1, kRemoteName, remotePrepare, startRemoteDaemon } from '../remote.mjs';

const kRoot = 'Антивирус Велтроны';
const kGroup = 'Обновление';
const kBases = 'Database update';

let session;
before(async () => { session = await openSeededConsole(); });
after(async () => { if (session) await session.close(); });

// Right-clicks the node and clicks the menu item with the text (in the test's own session
// unless another is given).
async function runMenuItem(name, text, on = session) {
  const { page } = on;
  await page.keyboard.press('Escape');
  const node = page.getByRole('treeitem', { name, exact: true });
  await node.waitFor({ timeout: 15000 });
  await node.click({ position: { x: 30, y: 5 } });
  await on.idle();
  await node.click({ button: 'right', position: { x: 30, y: 5 } });
  await on.idle();
  const item = await on.textPoint(text);
  assert.ok(item, `the menu of ${name} offers ${text}: ${JSON.stringify(await on.texts())}`);
  await page.mouse.click(item.x, item.y);
  await on.idle();
}

// Waits, moving the host's clock, until a text the page shows satisfies found.
async function waitShown(found, what, limitMs = 40000) {
  const end = Date.now() + limitMs;
  let texts = await session.texts();
  while (!found(texts) && Date.now() < end) {
    await session.advance(1000);
    await new Promise((resolve) => setTimeout(resolve, 200));
    texts = await session.texts();
  }
  assert.ok(found(texts), `${what} in ${JSON.stringify(texts)}`);
  return texts;
}

// The status bar's text as the page exposes it ("|%N" with a progress pane, "|" without).
async function statusBar() {
  const labels = await session.page.locator('[role="group"][aria-label^="|"]').evaluateAll(
    (items) => items.map((item) => item.getAttribute('aria-label')));
  return labels.at(-1);
}

test('a person expands "Обновление" and finds the four update tasks by type', async () => {
  const { page } = session;
  await session.waitForText((all) => all.includes(kRoot));
  await session.openTree(kRoot, kGroup);
  const names = await page.getByRole('treeitem').evaluateAll(
    (items) => items.map((item) => (item.getAttribute('aria-label') ?? item.textContent ?? '').trim()));
  const at = (name) => names.indexOf(name);
  for (const name of [kBases, 'Program component update', 'Copying updates', 'Database rollback']) {
    assert.ok(at(name) > at(kGroup), `${name} under the group in ${JSON.stringify(names)}`);
  }
  assert.ok(at(kBases) < at('Program component update'), 'databases before modules');
  assert.ok(at('Program component update') < at('Copying updates'), 'then the copy');
  assert.ok(at('Copying updates') < at('Database rollback'), 'the rollback last');
});

test('a person starts the database update, watches what it receives and stops it', async () => {
  const { page } = session;
  await runMenuItem(kBases, 'Запустить');
  await waitShown((texts) => texts.some((text) => text.startsWith('Выполняется')), 'the running state');
  assert.match(await statusBar() ?? '', /^\|%[0-9]+$/, 'the status bar shows the run\'s progress');

  await runMenuItem(kBases, 'Статус выполнения задачи');
  const sheet = page.getByRole('dialog', { name: 'Статус выполнения задачи', exact: true });
  await sheet.waitFor({ timeout: 15000 });
  await session.idle();
  const sizes = (texts) => texts.filter((text) => /^[0-9][0-9.,\s]*\s*(Б|байт|КБ|МБ)/.test(text));
  let texts = await session.texts();
  assert.ok(texts.includes('Полученные данные'), `the received data row in ${JSON.stringify(texts)}`);
  const first = JSON.stringify(sizes(texts));
  texts = await waitShown((all) => JSON.stringify(sizes(all)) !== first, `more than ${first} received`);
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
  await session.assertNoFailure('the statistics of the database update');

  await runMenuItem(kBases, 'Остановить');
  await waitShown((all) => !all.some((text) => text.startsWith('Выполняется')), 'the run stopped');
  const end = Date.now() + 20000;
  while (await statusBar() !== '|' && Date.now() < end) {
    await session.advance(1000);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  assert.equal(await statusBar(), '|', 'the progress pane leaves the status bar');
  await session.assertNoFailure('the run of the database update');
});

test('a person opens the properties of the database update to its schedule and run-as pages', async () => {
  const { page } = session;
  await runMenuItem(kBases, 'Свойства');
  const sheet = page.getByRole('dialog', { name: `Свойства: ${kBases}`, exact: true });
  await sheet.waitFor({ timeout: 15000 });
  await session.idle();
  for (const tab of ['Расписание', 'Запуск с правами']) {
    await sheet.getByRole('tab', { name: tab, exact: true }).click();
    await session.idle();
    await session.assertNoFailure(`the page ${tab}`);
  }
  await sheet.getByRole('button', { name: 'Отмена', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
});

test('a person sets a custom source and a proxy account for the database update', async () => {
  const { page } = session;
  const kSource = 'http://mirror.example/updates';
  const kPassword = 'Пароль-7';
  await runMenuItem(kBases, 'Свойства');
  const sheet = page.getByRole('dialog', { name: `Свойства: ${kBases}`, exact: true });
  await sheet.waitFor({ timeout: 15000 });
  await session.idle();
  // The third source has no text of its own: the link beside it names it.
  await sheet.locator('[role="radio"]:not([aria-label])').click();
  await session.idle();
  await session.clickText('Другие HTTP-, FTP-серверы или сетевые ресурсы');
  const sources = page.getByRole('dialog', { name: 'Серверы обновлений', exact: true });
  await sources.waitFor({ timeout: 15000 });
  await sources.getByRole('button', { name: 'Добавить...', exact: true }).click();
  await session.idle();
  await page.keyboard.type(kSource);
  await page.keyboard.press('Enter');
  await session.idle();
  assert.ok((await session.texts()).includes(kSource), JSON.stringify(await session.texts()));
  await sources.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sources.waitFor({ state: 'detached', timeout: 15000 });

  await sheet.getByRole('tab', { name: 'Настройка соединения', exact: true }).click();
  await session.idle();
  await sheet.getByRole('combobox').click();
  await session.idle();
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter']) await page.keyboard.press(key);
  await session.idle();
  assert.ok((await session.texts()).includes('Использовать имя и пароль пользователя'),
    JSON.stringify(await session.texts()));
  await session.typeInto(sheet.getByRole('textbox', { name: 'Имя пользователя:', exact: true }), 'proxyuser');
  await session.typeInto(sheet.getByRole('textbox', { name: 'Пароль:', exact: true }), kPassword);
  await sheet.getByRole('button', { name: 'Применить', exact: true }).click();
  await session.idle();
  await session.assertNoFailure('after applying the update settings');
  const stored = session.daemonCommand(['print-task', '--task', '16385']);
  assert.ok(stored.includes('<SourceType>3</SourceType>'), stored);
  assert.ok(stored.includes(kSource), stored);
  assert.ok(stored.includes(`16385 ProxyAuthPassword "${kPassword}"`), stored);

  // The given proxy without an address keeps the person on the page.
  await sheet.getByRole('radio', { name: 'Использовать параметры указанного прокси-сервера', exact: true }).click();
  await session.idle();
  await session.typeInto(sheet.getByRole('textbox', { name: 'Адрес:', exact: true }), ' ');
  await sheet.getByRole('button', { name: 'Применить', exact: true }).click();
  await session.idle();
  const warning = page.getByRole('dialog', { name: 'Корвейн', exact: true });
  await warning.waitFor({ timeout: 15000 });
  assert.ok((await session.texts()).includes(
    'Адрес прокси сервера не указан. Пожалуйста, введите адрес прокси сервера.'),
  JSON.stringify(await session.texts()));
  await warning.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  assert.ok(await sheet.getByRole('tab', { name: 'Настройка соединения', selected: true }).count() === 1,
    'still on the connection page');
  await sheet.getByRole('button', { name: 'Отмена', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
});

test('the fields a policy locks show disabled on both settings pages of the database update', async () => {
  const locked = await openConsole({
    args: (runtime) => ['--data', path.join(runtime, 'service')],
    prepare: async (runtime, env) => {
      const data = path.join(runtime, 'service');
      await seedDataFolder(data, env);
      execFileSync(kDaemonProgram, ['lock-update-task', '--task', '16385', '--data', data], { env });
    },
  });
  try {
    const { page } = locked;
    // The product's version shows once the console is connected.
    await locked.waitForText((texts) => texts.includes('11.0.1.0'));
    await locked.openTree(kRoot, kGroup);
    await runMenuItem(kBases, 'Свойства', locked);
    const sheet = page.getByRole('dialog', { name: `Свойства: ${kBases}`, exact: true });
    await sheet.waitFor({ timeout: 15000 });
    await locked.idle();
    const disabled = async (role, name) => {
      const control = sheet.getByRole(role, { name, exact: true });
      assert.equal(await control.count(), 1, `${role} ${name}`);
      return await control.getAttribute('aria-disabled') === 'true';
    };
    for (const name of ['Сервер администрирования Veltrona Stewardry',
      'Серверы обновлений "Лаборатории Велтроны"']) {
      assert.ok(await disabled('radio', name), `${name} locked`);
    }
    assert.ok(await disabled('checkbox', 'Снизить нагрузку на подсистему дискового I/O'), 'the disk option locked');
    await sheet.getByRole('tab', { name: 'Настройка соединения', exact: true }).click();
    await locked.idle();
    await locked.assertNoFailure('the locked connection page');
    for (const name of ['Использовать пассивный режим FTP, если возможно',
      'Использовать параметры прокси-сервера для соединения с другими серверами']) {
      assert.ok(await disabled('checkbox', name), `${name} locked`);
    }
    assert.ok(await disabled('radio', 'Использовать параметры указанного прокси-сервера'), 'the proxy choice locked');
    assert.equal(await sheet.getByRole('combobox').getAttribute('aria-disabled'), 'true', 'the auth type locked');
    await sheet.getByRole('button', { name: 'Отмена', exact: true }).click();
    await locked.idle();
    await sheet.waitFor({ state: 'detached', timeout: 15000 });
  } finally {
    await locked.close();
  }
});

test('connected to another computer, the statistics of a run are asked for every 3 seconds', async () => {
  await session.close();
  session = undefined;
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'host-e2e-updates-'));
  const remote = await startRemoteDaemon(folder, ['--run-ms', '600000']);
  try {
    session = await openConsole({ args: ['--seed'], prepare: remotePrepare(remote) });
    const { page } = session;
    await connectToServer1(session);
    const roots = await page.getByRole('treeitem').evaluateAll(
      (items) => items.map((item) => item.getAttribute('aria-label') ?? ''));
    const root = roots.find((name) => name.startsWith(`${kRoot} (${kRemoteName}`));
    assert.ok(root, `the root names the other computer in ${JSON.stringify(roots)}`);
    await session.openTree(root, kGroup);
    await runMenuItem(kBases, 'Запустить');
    await waitShown((texts) => texts.some((text) => text.startsWith('Выполняется')), 'the running state');
    await runMenuItem(kBases, 'Статус выполнения задачи');
    const sheet = page.getByRole('dialog', { name: 'Статус выполнения задачи', exact: true });
    await sheet.waitFor({ timeout: 15000 });
    await session.idle();
    const received = async () => {
      const texts = await session.texts();
      return JSON.stringify(texts.filter((text) => /^[0-9][0-9.,\s]*\s*(Б|байт|КБ|МБ)/.test(text)));
    };
    const opened = await received();
    assert.notEqual(opened, '[]', 'asked once at opening');
    // The run goes on at the other computer while the page's clock stands; only its third
    // second brings a new figure.
    const shown = [];
    for (let second = 1; second <= 3; ++second) {
      await new Promise((resolve) => setTimeout(resolve, 1000));
      await session.advance(1000);
      await new Promise((resolve) => setTimeout(resolve, 300));
      await session.idle();
      shown.push(await received());
    }
    assert.equal(shown[0], opened, 'nothing asked after 1 s');
    assert.equal(shown[1], opened, 'nothing asked after 2 s');
    assert.notEqual(shown[2], opened, 'asked after 3 s');
    await session.assertNoFailure('the statistics of the other computer');
  } finally {
    if (session) await session.close();
    session = undefined;
    await remote.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
