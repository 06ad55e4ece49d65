// The network storage group in the program a person runs, against its service daemon: a person
// expands "Защита сетевых хранилищ" and its list shows the NetApp task in six columns; on the
// task's "Общие" the person sets the reconnection threshold, an account and its password, and the
// stand-in holds them, the password decrypted, which no frame carried; the start from the node's
// menu shows in the state column. Under the stand-in's lock of the task's start the name carries
// the policy's mark.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { kDaemonProgram, openConsole, openSeededConsole } from '../harness.mjs';

const kProduct = '11.0.1.0';
const kGroup = 'Защита сетевых хранилищ';
const kTask = 'Монитор хранилищ NetApp';
const kPassword = 'Filer-s3cret';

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
  await session.openTree('Антивирус Велтроны', kGroup);
});
after(async () => { if (session) await session.close(); });

// The own value of a lockable field in the record's XML: its first element.
function ownValue(xml, field) {
  const match = xml.match(new RegExp(`<${field}><element>([^<]*)</element>`));
  assert.ok(match, `${field} in ${xml}`);
  return match[1];
}

test('the group lists the NetApp task in six columns', async () => {
  const { page } = session;
  await page.getByRole('treeitem', { name: kGroup, exact: true }).click();
  await session.idle();
  const row = page.getByRole('listitem', { name: kTask, exact: true });
  await row.waitFor({ timeout: 15000 });
  const texts = await session.texts();
  // The narrower headers show the start of their texts, cut.
  for (const column of ['Имя задачи', 'Категория зад', 'Статус задачи', 'Время запуска',
    'Расписание', 'Следующий за']) {
    assert.ok(texts.some((text) => text.startsWith(column)), `${column} in ${JSON.stringify(texts)}`);
  }
  assert.ok(texts.includes('Системная'), JSON.stringify(texts));
  await session.assertNoFailure('the group list');
});

test("the account and the threshold set on the task's page reach the service", async () => {
  const { page } = session;
  const sheet = await session.openProperties(kTask);
  await session.typeInto(sheet.getByRole('textbox', { name: 'Предельное число попыток соединения', exact: true }), '7');
  await session.typeInto(sheet.getByRole('textbox', { name: 'Учётная запись:', exact: true }), 'FILER\\scanner');
  await session.typeInto(sheet.getByRole('textbox', { name: 'Пароль:', exact: true }), kPassword);
  await session.typeInto(sheet.getByRole('textbox', { name: 'Подтверждение:', exact: true }), kPassword);
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
  await session.assertNoFailure('after the NetApp properties');

  const stored = session.daemonCommand(['print-task', '--task', '513']);
  assert.equal(ownValue(stored, 'AttemptFilerReconnectThreshold'), '7', stored);
  assert.ok(stored.includes('FILER\\scanner'), stored);
  assert.ok(stored.includes(`513 NetAppImpersonationPassword "${kPassword}"`), stored);
  assert.ok(framed.length > 0, 'the frames were watched');
  assert.ok(!framed.some((frame) => frame.includes(kPassword)), 'no frame carried the password');
});

test("the node's start shows in the state column", async () => {
  const { page } = session;
  // The program's frame shows no toolbars: the start from the node's menu.
  const node = page.getByRole('treeitem', { name: kTask, exact: true });
  await node.click({ position: { x: 30, y: 5 } });
  await session.idle();
  await node.click({ button: 'right', position: { x: 30, y: 5 } });
  await session.idle();
  const start = await session.textPoint('Запустить');
  assert.ok(start, `the node's menu offers the start: ${JSON.stringify(await session.texts())}`);
  await page.mouse.click(start.x, start.y);
  await session.idle();
  await page.getByRole('treeitem', { name: kGroup, exact: true }).click();
  await session.idle();
  // The service starts the task in its own time; the state column follows at the next refresh.
  const texts = await session.advanceUntilText('Выполняется');
  assert.ok(texts.includes('Выполняется'), JSON.stringify(texts));
});

test("under the stand-in's lock of the task's start its name carries the policy's mark", async () => {
  const locked = await openConsole({
    args: (runtime) => ['--data', path.join(runtime, 'service')],
    prepare: (runtime) => {
      const data = path.join(runtime, 'service');
      fs.mkdirSync(data, { recursive: true, mode: 0o700 });
      execFileSync(kDaemonProgram, ['lock-task-start', '--task', '513', '--mode', '4', '--data', data]);
    },
  });
  try {
    await locked.waitForText((texts) => texts.includes(kProduct));
    await locked.openTree('Антивирус Велтроны', kGroup);
    const node = locked.page.getByRole('treeitem', {
      name: `${kTask} (управление запрещено политикой)`, exact: true,
    });
    await node.waitFor({ timeout: 15000 });
  } finally {
    await locked.close();
  }
});
