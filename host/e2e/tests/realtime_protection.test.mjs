// The real-time protection nodes in the program a person runs, against its service daemon: a
// person expands "Постоянная защита" and sees the on-access task, opens it and sees the scope
// editor's overview with the task's areas, unticks an area in its settings view, leaves it and
// answers "Да" to the question, and the service keeps the scope without it; on the task's
// properties, opened from the overview, the person chooses "При открытии" and applies it, and
// the sheet shows it again when opened anew.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

const kProduct = '11.0.1.0';
const kTask = 'Постоянная защита файлов';

let session;
before(async () => {
  session = await openConsole({ args: ['--seed'] });
  await session.waitForText((texts) => texts.includes(kProduct));
});
after(async () => { if (session) await session.close(); });

async function openTask() {
  await session.page.getByRole('treeitem', { name: kTask, exact: true }).click();
  await session.idle();
  return session.waitForText((texts) => texts.includes('Обзор и управление') &&
    texts.includes('Жесткие диски'));
}

// The areas the overview lists as protected: their rows ticked.
async function overviewAreas() {
  const names = [];
  for (const name of ['Жесткие диски', 'Съемные диски']) {
    const row = session.page.getByRole('listitem', { name, exact: true });
    if (await row.count() > 0 && await row.first().getAttribute('aria-checked') === 'true') names.push(name);
  }
  return names;
}

test('a person expands the group and sees the on-access task in the editor', async () => {
  const { page } = session;
  await session.openTree('Антивирус Велтроны', 'Постоянная защита');
  assert.equal(await page.getByRole('treeitem', { name: kTask, exact: true }).count(), 1);
  const texts = await openTask();
  assert.ok(texts.includes('Настройка области защиты'), `the settings tab: ${JSON.stringify(texts)}`);
  assert.deepEqual(await overviewAreas(), ['Жесткие диски', 'Съемные диски']);
  await session.assertNoFailure('the editor');
});

test('a removed area is saved after "Да" and is gone from the service', async () => {
  const { page } = session;
  const tab = await session.textPoint('Настройка области защиты');
  assert.ok(tab, 'the settings tab is shown');
  await page.mouse.click(tab.x, tab.y);
  await session.idle();
  // The check box lies left of the item's icon, which lies left of its label.
  const area = page.getByRole('treeitem', { name: 'Съемные диски', exact: true });
  await area.waitFor({ timeout: 15000 });
  const box = await area.boundingBox();
  await page.mouse.click(box.x - 25, box.y + box.height / 2);
  await session.idle();
  await page.getByRole('treeitem', { name: 'Постоянная защита', exact: true }).click();
  await session.idle();
  await session.waitForText((texts) => texts.includes('Параметры были изменены. Вы хотите сохранить изменения?'));
  await page.getByRole('button', { name: 'Да', exact: true }).click();
  await session.idle();
  await openTask();
  assert.deepEqual(await overviewAreas(), ['Жесткие диски'], "the service's scope lacks it");
});

test('a person chooses "При открытии" on the properties and the service keeps it', async () => {
  const { page } = session;
  const openSheet = async () => {
    await openTask();
    const link = await session.textPoint('Свойства');
    assert.ok(link, "the overview's properties link is shown");
    await page.mouse.click(link.x, link.y);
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
