// "Контроль сервера" in the program a person runs, against its service daemon: a person starts
// the application-control task on its state page and sees it run, chooses to only report in the
// task's properties and the stand-in holds that mode, adds a folder on a rule-generator task's
// "Общие" and the stand-in holds it; under a policy's lock of the task's start the node's name
// carries the policy's mark and its start is greyed.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { kDaemonProgram, openConsole, openSeededConsole, seedDataFolder } from '../harness.mjs';

const kProduct = '11.0.1.0';
const kRoot = 'Антивирус Велтроны';
const kGroup = 'Контроль сервера';
const kTask = 'Application control';
const kRuleGenerator = 'Rules of the web servers';

let session;
before(async () => {
  session = await openSeededConsole();
  await session.waitForText((texts) => texts.includes(kProduct));
  await session.openTree(kRoot, kGroup);
});
after(async () => { if (session) await session.close(); });

test('"Запустить" on the task\'s state page shows it running', async () => {
  const { page } = session;
  const node = page.getByRole('treeitem', { name: kTask, exact: true });
  await node.waitFor({ timeout: 15000 });
  await node.click({ position: { x: 30, y: 5 } });
  await session.waitForText((texts) => texts.includes('Запустить'));
  await session.clickText('Запустить');
  // The service starts the task in its own time; the page follows at its next refresh.
  const texts = await session.advanceUntilText('Выполняется', 30000);
  assert.ok(texts.includes('Выполняется'), JSON.stringify(texts));
  assert.ok(!texts.includes('Параметры были изменены. Вы хотите сохранить изменения?'),
    'an unchanged page asks nothing');
  await session.assertNoFailure('the started application control');
});

test('"Только записывать информацию в отчёт" in the task\'s properties reaches the service', async () => {
  const { page } = session;
  const sheet = await session.openProperties(kTask);
  await session.assertNoFailure('the application-control properties');
  await sheet.getByRole('combobox').first().click();
  await session.idle();
  const reportOnly = await session.textPoint('Только записывать информацию в отчёт');
  assert.ok(reportOnly, JSON.stringify(await session.texts()));
  await page.mouse.click(reportOnly.x, reportOnly.y);
  await session.idle();
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
  await session.assertNoFailure('after the application-control properties');
  const stored = session.daemonCommand(['print-task', '--task', '4103']);
  // The own value: the first mode under the field.
  const mode = stored.slice(stored.indexOf('<EnforsmentMode>')).match(/<EnforcementModeType>(\d+)</);
  assert.ok(mode, stored);
  assert.equal(mode[1], '2', stored);
});

test('a folder added on a rule-generator task\'s "Общие" reaches the service', async () => {
  const { page } = session;
  const node = page.getByRole('treeitem', { name: kRuleGenerator, exact: true });
  await node.waitFor({ timeout: 15000 });
  await node.click({ position: { x: 30, y: 5 } });
  await session.idle();
  await node.click({ button: 'right', position: { x: 30, y: 5 } });
  await session.idle();
  await session.clickText('Свойства');
  const sheet = page.getByRole('dialog', { name: `Свойства: ${kRuleGenerator}`, exact: true });
  await sheet.waitFor({ timeout: 15000 });
  await session.idle();
  await session.assertNoFailure('the rule-generator properties');
  await sheet.getByRole('button', { name: 'Добавить', exact: true }).click();
  await session.idle();
  const browse = page.getByRole('dialog', { name: 'Обзор папок', exact: true });
  await browse.waitFor({ timeout: 15000 });
  // A folder that exists on the console's computer: the service's data folder.
  const folder = session.dataFolder;
  await session.typeInto(browse.getByRole('textbox').first(), folder);
  await browse.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await browse.waitFor({ state: 'detached', timeout: 15000 });
  assert.ok((await session.texts()).includes(folder), JSON.stringify(await session.texts()));
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
  await session.assertNoFailure('after the rule-generator properties');
  const stored = session.daemonCommand(['print-task', '--name', kRuleGenerator]);
  const line = stored.split('\n').find((text) => text.startsWith('PathesToScan'));
  assert.ok(line, stored);
  assert.ok(line.includes(`"${folder}"`), stored);
});

test('a policy\'s lock of the start renames the node and greys "Запустить"', async () => {
  // The program seeds only a fresh data folder: the stand-in seeds it here first, in the
  // program's environment, and then the lock is written before the program starts.
  const locked = await openConsole({
    args: (runtime) => ['--data', path.join(runtime, 'service')],
    prepare: async (runtime, env) => {
      const data = path.join(runtime, 'service');
      await seedDataFolder(data, env);
      execFileSync(kDaemonProgram, ['lock-task-start', '--task', '4103', '--mode', '4', '--data', data], { env });
    },
  });
  try {
    await locked.waitForText((texts) => texts.includes(kProduct));
    await locked.openTree(kRoot, kGroup);
    const node = locked.page.getByRole('treeitem', {
      name: `${kTask} (управление запрещено политикой)`, exact: true,
    });
    await node.waitFor({ timeout: 15000 });
    await node.click({ position: { x: 30, y: 5 } });
    await locked.idle();
    await node.click({ button: 'right', position: { x: 30, y: 5 } });
    await locked.idle();
    const start = await locked.textColour('Запустить');
    const properties = await locked.textColour('Свойства');
    assert.ok(start !== null && properties !== null, JSON.stringify(await locked.texts()));
    assert.notEqual(start, properties, 'the start is greyed');
  } finally {
    await locked.close();
  }
});
