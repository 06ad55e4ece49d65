// "Контроль сервера" in the program a person runs, against its service daemon: a person
// chooses to only report in the application-control task's properties and the stand-in holds
// that mode.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openSeededConsole } from '../harness.mjs';

const kProduct = '11.0.1.0';
const kRoot = 'Антивирус Велтроны';
const kGroup = 'Контроль сервера';
const kTask = 'Application control';

let session;
before(async () => {
  session = await openSeededConsole();
  await session.waitForText((texts) => texts.includes(kProduct));
  await session.openTree(kRoot, kGroup);
});
after(async () => { if (session) await session.close(); });

test('"Только записывать информацию в отчёт" in the task\'s properties reaches the service', async () => {
  const { page } = session;
  const node = page.getByRole('treeitem', { name: kTask, exact: true });
  await node.waitFor({ timeout: 15000 });
  await node.click({ position: { x: 30, y: 5 } });
  await session.idle();
  await node.click({ button: 'right', position: { x: 30, y: 5 } });
  await session.idle();
  const properties = await session.textPoint('Свойства');
  assert.ok(properties, `the node's menu offers its properties: ${JSON.stringify(await session.texts())}`);
  await page.mouse.click(properties.x, properties.y);
  await session.idle();
  const sheet = page.getByRole('dialog', { name: `Свойства: ${kTask}`, exact: true });
  await sheet.waitFor({ timeout: 15000 });
  await session.idle();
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
