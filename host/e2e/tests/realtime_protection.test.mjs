// The real-time protection nodes in the program a person runs, against its service daemon: a
// person expands "Постоянная защита" and sees the on-access task, opens it and sees the scope
// editor with the task's areas, removes an area, leaves it and answers "Да" to the question, and
// the service keeps the scope without it; on the task's properties the person chooses
// "При открытии" and applies it, and the sheet shows it again when opened anew.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

const kProduct = '11.0.1.0';
const kTask = 'On-access file protection';

let session;
before(async () => {
  session = await openConsole({ args: ['--seed'] });
  await session.waitForText((texts) => texts.includes(kProduct));
});
after(async () => { if (session) await session.close(); });

async function openTask() {
  await session.page.getByRole('treeitem', { name: kTask, exact: true }).click();
  await session.idle();
  return session.waitForText((texts) => texts.some((text) => text.startsWith('Задача: ')));
}

test('a person expands the group and sees the on-access task in the editor', async () => {
  const { page } = session;
  await page.getByRole('treeitem', { name: 'Антивирус Велтроны', exact: true }).dblclick();
  await session.idle();
  await page.getByRole('treeitem', { name: 'Постоянная защита', exact: true }).dblclick();
  await session.idle();
  assert.equal(await page.getByRole('treeitem', { name: kTask, exact: true }).count(), 1);
  const texts = await openTask();
  assert.ok(texts.includes(`Задача: ${kTask} (тип 4097)`), JSON.stringify(texts));
  assert.ok(texts.includes('Жесткие диски') && texts.includes('Съемные диски'), JSON.stringify(texts));
  await session.assertNoFailure('the editor');
});

test('a removed area is saved after "Да" and is gone from the service', async () => {
  const { page } = session;
  const area = await session.textPoint('Съемные диски');
  assert.ok(area, 'the area is shown');
  await page.mouse.click(area.x, area.y);
  await session.idle();
  await page.getByRole('button', { name: 'Удалить область', exact: true }).click();
  await session.idle();
  await page.getByRole('treeitem', { name: 'Постоянная защита', exact: true }).click();
  await session.idle();
  await session.waitForText((texts) => texts.includes('Параметры были изменены. Вы хотите сохранить изменения?'));
  await page.getByRole('button', { name: 'Да', exact: true }).click();
  await session.idle();
  const texts = await openTask();
  assert.ok(texts.includes('Жесткие диски'), JSON.stringify(texts));
  // Once, as the group of the editor's tree; no longer as an area of the list.
  assert.equal(texts.filter((text) => text === 'Съемные диски').length, 1,
    `the service's scope lacks it: ${JSON.stringify(texts)}`);
});

test('a person chooses "При открытии" on the properties and the service keeps it', async () => {
  const { page } = session;
  const openSheet = async () => {
    await openTask();
    await page.getByRole('button', { name: 'Свойства задачи', exact: true }).click();
    await session.idle();
    const radio = page.getByRole('radio', { name: 'При открытии', exact: true });
    await radio.waitFor({ timeout: 15000 });
    return radio;
  };
  const radio = await openSheet();
  assert.notEqual(await radio.getAttribute('aria-checked'), 'true', 'not the mode yet');
  await radio.click();
  await session.idle();
  await page.getByRole('button', { name: 'Применить', exact: true }).click();
  await session.idle();
  await page.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await radio.waitFor({ state: 'detached', timeout: 5000 });
  const again = await openSheet();
  assert.equal(await again.getAttribute('aria-checked'), 'true', 'the service kept the mode');
  await page.getByRole('button', { name: 'Отмена', exact: true }).click();
  await session.idle();
  await session.assertNoFailure('after the properties');
});
