// The cloud reputation and script-checking nodes in the program a person runs, against its
// service daemon: a person agrees to the cloud service's terms and sets a proxy with an account
// and a password on "Настройки соединения", and the stand-in holds the proxy, the port cut to
// 65535 and, decrypted, the typed password, which no frame carried; on "Проверка скриптов" the
// person chooses the action and applies it; the task's statistics rise while it runs; a policy
// lock of the start options renames the node and greys its start.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { kDaemonProgram, openConsole, openSeededConsole } from '../harness.mjs';

const kProduct = '11.0.1.0';
const kCloud = 'Защита с использованием облачных технологий';
const kScripts = 'Script checking';
const kPassword = 'Pr0xy-secret';

let session;
// Every text a frame sent to the page, from its first frame on.
const framed = [];
before(async () => {
  session = await openSeededConsole({
    onPage: (page) => page.on('websocket', (socket) => socket.on('framereceived', ({ payload }) => {
      framed.push(typeof payload === 'string' ? payload : payload.toString('utf8'));
    })),
  });
  await session.waitForText((texts) => texts.includes(kProduct));
  await session.openTree('Антивирус Велтроны', 'Постоянная защита');
});
after(async () => { if (session) await session.close(); });

function storedTask(type) {
  return session.daemonCommand(['print-task', '--task', String(type)]);
}

// The own value of a lockable field in the record's XML: its first element.
function ownValue(xml, field) {
  const match = xml.match(new RegExp(`<${field}><element>([^<]*)</element>`));
  assert.ok(match, `${field} in ${xml}`);
  return match[1];
}

// Opens the node's properties from its context menu; gives the sheet.
async function openProperties(s, name) {
  const { page } = s;
  // On the start of the name: the tree pane cuts the longer ones.
  const node = page.getByRole('treeitem', { name, exact: true });
  await node.click({ position: { x: 30, y: 5 } });
  await s.idle();
  await node.click({ button: 'right', position: { x: 30, y: 5 } });
  await s.idle();
  const properties = await s.textPoint('Свойства');
  assert.ok(properties, `the node's menu offers its properties: ${JSON.stringify(await s.texts())}`);
  await page.mouse.click(properties.x, properties.y);
  await s.idle();
  const sheet = page.getByRole('dialog', { name: `Свойства: ${name}`, exact: true });
  await sheet.waitFor({ timeout: 15000 });
  await s.idle();
  await s.assertNoFailure(`the properties of ${name}`);
  return sheet;
}


test('a proxy with an account reaches the service, its password only encrypted', async () => {
  const { page } = session;
  const sheet = await openProperties(session, kCloud);
  await sheet.getByRole('checkbox', { name: 'Пользователь согласен с условиями предоставления услуг Nubis', exact: true }).click();
  await session.idle();
  await sheet.getByRole('tab', { name: 'Настройки соединения', exact: true }).click();
  await session.idle();
  await sheet.getByRole('radio', { name: 'Использовать параметры указанного прокси-сервера', exact: true }).click();
  await session.idle();
  await session.typeInto(sheet.getByRole('textbox', { name: 'Адрес:', exact: true }), 'proxy.example.org');
  const port = sheet.getByRole('textbox', { name: 'Порт:', exact: true });
  await session.typeInto(port, '70000');
  assert.ok((await session.texts()).includes('65535'), 'the port is cut while typing');
  // The authentication list, by keyboard: its last entry takes a name and a password.
  await sheet.getByRole('combobox').click();
  await session.idle();
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter']) await page.keyboard.press(key);
  await session.idle();
  assert.ok((await session.texts()).includes('Использовать имя и пароль пользователя'),
    JSON.stringify(await session.texts()));
  await session.typeInto(sheet.getByRole('textbox', { name: 'Имя пользователя:', exact: true }), 'proxyuser');
  await session.typeInto(sheet.getByRole('textbox', { name: 'Пароль:', exact: true }), kPassword);
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
  await session.assertNoFailure('after the cloud service properties');

  const stored = storedTask(4102);
  assert.equal(ownValue(stored, 'ConfirmTermsAndConditions'), 'yes', stored);
  assert.ok(stored.includes('<ProxyUsage>2</ProxyUsage>'), stored);
  assert.ok(stored.includes('<ProxyPort>65535</ProxyPort>'), stored);
  assert.ok(stored.includes('proxy.example.org'), stored);
  assert.ok(stored.includes(`4102 AuthPassword "${kPassword}"`), stored);
  assert.ok(framed.some((frame) => frame.includes('proxy.example.org')), 'the frames were watched');
  assert.ok(!framed.some((frame) => frame.includes(kPassword)), 'no frame carried the password');
});

test('the script-checking action chosen on the properties is the service\'s', async () => {
  for (const [radio, action] of [['Разрешать выполнение', '1'], ['Блокировать выполнение', '2']]) {
    const sheet = await openProperties(session, kScripts);
    await sheet.getByRole('radio', { name: radio, exact: true }).click();
    await session.idle();
    await sheet.getByRole('button', { name: 'Применить', exact: true }).click();
    await session.idle();
    assert.equal(ownValue(storedTask(4098), 'SuspiciousScriptAction'), action, radio);
    await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
    await session.idle();
    await sheet.waitFor({ state: 'detached', timeout: 15000 });
  }
  await session.assertNoFailure('after the script-checking properties');
});

test('the statistics of a running script check rise', async () => {
  const { page } = session;
  const node = page.getByRole('treeitem', { name: kScripts, exact: true });
  await node.click({ position: { x: 30, y: 5 } });
  await session.idle();
  await node.click({ button: 'right', position: { x: 30, y: 5 } });
  await session.idle();
  const start = await session.textPoint('Запустить');
  assert.ok(start, `the node's menu offers the start: ${JSON.stringify(await session.texts())}`);
  await page.mouse.click(start.x, start.y);
  await session.idle();
  // The statistics follow the service's counters at the refreshes of the page; a row that
  // counts blocked scripts is drawn bold and red once it is not zero.
  const blockedRow = () => page.evaluate(() => {
    for (const w of window.__host.windows.values()) {
      let found = null;
      const walk = (ops) => {
        for (const op of ops) {
          if (op.k === 7 && op.tx === 'Заблокировано скриптов') found = op;
          if (op.n) walk(op.n);
        }
      };
      for (const ops of w.ops.values()) walk(ops);
      if (found) return { weight: found.f[1], colour: found.tc };
    }
    return null;
  });
  const end = Date.now() + 30000;
  let row = await blockedRow();
  assert.ok(row && row.weight < 600, `plain while nothing was blocked: ${JSON.stringify(row)}`);
  while (row.weight < 600 && Date.now() < end) {
    await session.advance(1000);
    await new Promise((resolve) => setTimeout(resolve, 100));
    row = await blockedRow();
  }
  assert.ok(row.weight >= 600, `bold once scripts were blocked: ${JSON.stringify(row)}`);
  assert.equal(row.colour, 0x0000FF, 'red (a COLORREF)');
  assert.ok((await session.texts()).includes('Выполняется'), 'the task runs');
  await session.assertNoFailure('the running script check');
});

test('a policy lock of the start options renames the cloud node and greys its start', async () => {
  const locked = await openConsole({
    args: (runtime) => ['--data', path.join(runtime, 'service')],
    prepare: (runtime) => {
      const data = path.join(runtime, 'service');
      fs.mkdirSync(data, { recursive: true, mode: 0o700 });
      execFileSync(kDaemonProgram, ['lock-task-start', '--task', '4102', '--mode', '4', '--data', data]);
    },
  });
  try {
    await locked.waitForText((texts) => texts.includes(kProduct));
    const { page } = locked;
    await locked.openTree('Антивирус Велтроны', 'Постоянная защита');
    const name = `${kCloud} (управление запрещено политикой)`;
    const node = page.getByRole('treeitem', { name, exact: true });
    await node.waitFor({ timeout: 15000 });
    await node.click({ button: 'right', position: { x: 30, y: 5 } });
    await locked.idle();
    // A greyed item is drawn in another colour than the item that stays enabled.
    const start = await locked.textColour('Запустить');
    const properties = await locked.textColour('Свойства');
    assert.ok(start !== null && properties !== null, JSON.stringify(await locked.texts()));
    assert.notEqual(start, properties, 'the start is greyed');
  } finally {
    await locked.close();
  }
});
