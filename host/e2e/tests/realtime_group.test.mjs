// The real-time protection group in the program a person runs, against its service daemon: a
// person selects "Постоянная защита" and its list shows the on-access task with its state; a start
// from the row's menu shows in the state column, and so does a stop, and the row's "Свойства"
// opens the task's sheet.
// Under the stand-in's lock of the task's start in mode 4 its next start is forbidden by policy.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { kDaemonProgram, openConsole } from '../harness.mjs';


const kProduct = '11.0.1.0';
const kTask = 'Постоянная защита файлов';

let session;
before(async () => {
  session = await openConsole({ args: ['--seed'] });
  await session.waitForText((texts) => texts.includes(kProduct));
});
after(async () => { if (session) await session.close(); });

test("the group lists its task with its state, which follows a start and a stop from the row's menu, and the row opens the task's sheet", async () => {
  const { page } = session;
  await page.getByRole('treeitem', { name: 'Антивирус Велтроны', exact: true }).dblclick();
  await session.idle();
  await page.getByRole('treeitem', { name: 'Постоянная защита', exact: true }).click();
  await session.idle();
  const row = page.getByRole('listitem', { name: kTask, exact: true });
  await row.waitFor({ timeout: 15000 });
  await session.waitForText((texts) => texts.includes('Не выполняется'));
  // On the task's name: without full-row selection the other columns select nothing.
  await row.click({ button: 'right', position: { x: 30, y: 5 } });
  await session.idle();
  const start = await session.textPoint('Запустить');
  assert.ok(start, `the row's menu is the task's: ${JSON.stringify(await session.texts())}`);
  await page.mouse.click(start.x, start.y);
  await session.idle();
  // The service starts the task in its own time; the state column follows at the next refresh.
  let texts = await session.advanceUntilText('Выполняется');
  assert.ok(texts.includes('Выполняется'), JSON.stringify(texts));
  // "Ос&тановить" from the row's menu: the state column leaves "Выполняется" at a later refresh.
  await row.click({ button: 'right', position: { x: 30, y: 5 } });
  await session.idle();
  const stop = await session.textPoint('Остановить');
  assert.ok(stop, `the row's menu offers the stop: ${JSON.stringify(await session.texts())}`);
  await page.mouse.click(stop.x, stop.y);
  await session.idle();
  const stopEnd = Date.now() + 20000;
  texts = await session.texts();
  while (texts.includes('Выполняется') && Date.now() < stopEnd) {
    await session.advance(1000);
    await new Promise((resolve) => setTimeout(resolve, 100));
    texts = await session.texts();
  }
  assert.ok(!texts.includes('Выполняется'), JSON.stringify(texts));
  // "Свойства" at the foot of the row's menu opens the task's sheet.
  await row.click({ button: 'right', position: { x: 30, y: 5 } });
  await session.idle();
  const properties = await session.textPoint('Свойства');
  assert.ok(properties, `the row's menu offers the properties: ${JSON.stringify(await session.texts())}`);
  await page.mouse.click(properties.x, properties.y);
  await session.idle();
  const radio = page.getByRole('radio', { name: 'При открытии', exact: true });
  await radio.waitFor({ timeout: 15000 });
  assert.equal(await radio.getAttribute('aria-checked'), 'false', 'the seed mode is another');
  await page.getByRole('button', { name: 'Отмена', exact: true }).click();
  await session.idle();
  await radio.waitFor({ state: 'detached', timeout: 5000 });
});

test('under the policy lock in mode 4 the next start reads as forbidden by policy', async () => {
  const locked = await openConsole({
    args: (runtime) => ['--data', path.join(runtime, 'service')],
    prepare: (runtime) => {
      const data = path.join(runtime, 'service');
      fs.mkdirSync(data, { recursive: true, mode: 0o700 });
      execFileSync(kDaemonProgram, ['lock-oas-start', '--mode', '4', '--data', data]);
    },
  });
  try {
    await locked.waitForText((texts) => texts.includes(kProduct));
    const { page } = locked;
    await page.getByRole('treeitem', { name: 'Антивирус Велтроны', exact: true }).dblclick();
    await locked.idle();
    await page.getByRole('treeitem', { name: 'Постоянная защита', exact: true }).click();
    await locked.idle();
    // The next-start column is narrower than "Запрещен политикой": its start shows, cut.
    const texts = await locked.waitForText((shown) => shown.some((text) => text.startsWith('Запрещен поли')));
    // The row's name column is cut too; its name is the task's with the policy's note.
    const row = page.getByRole('listitem', { name: `${kTask} (управление запрещено политикой)`, exact: true });
    assert.equal(await row.count(), 1, JSON.stringify(texts));
  } finally {
    await locked.close();
  }
});
