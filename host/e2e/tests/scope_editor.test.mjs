// The scope editor of an on-demand scan task in the program a person runs, against the seeded
// service: in the settings view a person selects "C:", picks "Максимальная скорость", returns to
// "Обзор и управление" and answers "Да"; the service keeps C: at that level, and the task's
// overview, opened anew, lists C: ticked at that level beside the task's other areas. Another
// client of the service then stores the task with one more area: in the settings view the person
// is asked whether to load it, answers "Да" and the tree shows it. On a second task, whose scan
// type the seed's policy locks, the person finds the level list disabled, and reads why on hover.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openSeededConsole } from '../harness.mjs';

const kTask = 'Scan of the web root';

let session;
before(async () => {
  session = await openSeededConsole();
  await session.waitForText((texts) => texts.includes('11.0.1.0'));
});
after(async () => { if (session) await session.close(); });

// A click on a text the topmost window draws (the editor's tabs are drawn).
async function clickText(text) {
  const point = await session.textPoint(text);
  assert.ok(point, `${text} is shown: ${JSON.stringify(await session.texts())}`);
  await session.page.mouse.click(point.x, point.y);
  await session.idle();
}

async function openTask() {
  await session.page.getByRole('treeitem', { name: kTask, exact: true }).click();
  await session.idle();
  return session.waitForText((texts) => texts.includes('Обзор и управление'));
}

test('a level picked for C: in the settings view is saved after "Да"', async () => {
  const { page } = session;
  await page.getByRole('treeitem', { name: 'Антивирус Велтроны', exact: true }).dblclick();
  await session.idle();
  const group = page.getByRole('treeitem', { name: 'Проверка по требованию', exact: true });
  await group.dblclick();
  await session.idle();
  let texts = await openTask();
  assert.ok(!texts.includes('C:'), `C: is no area of its own yet: ${JSON.stringify(texts)}`);
  await clickText('Настройка области проверки');
  const disks = page.getByRole('treeitem', { name: 'Жесткие диски', exact: true });
  await disks.waitFor({ timeout: 15000 });
  await disks.dblclick();
  await session.idle();
  await page.getByRole('treeitem', { name: 'C:', exact: true }).click();
  await session.idle();
  // The level list of the sheet's page, from "Рекомендуемый" one down.
  const level = page.getByRole('combobox');
  assert.equal(await level.count(), 1, 'the level page shows');
  await level.click();
  await session.idle();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await session.idle();
  texts = await session.texts();
  assert.ok(texts.includes('Максимальная скорость'), JSON.stringify(texts));
  await clickText('Обзор и управление');
  await session.waitForText((shown) => shown.includes('Параметры были изменены. Вы хотите сохранить изменения?'));
  await page.getByRole('button', { name: 'Да', exact: true }).click();
  await session.idle();
  await group.click();
  await session.idle();
  texts = await openTask();
  const at = texts.indexOf('C:');
  assert.ok(at >= 0 && texts[at + 1] === 'Максимальная скорость', `C: at its level: ${JSON.stringify(texts)}`);
  assert.equal(await page.getByRole('listitem', { name: 'C:', exact: true }).getAttribute('aria-checked'), 'true');
  assert.equal(await page.getByRole('listitem', { name: 'Жесткие диски', exact: true }).count(), 1, 'the other areas stay');
  const stored = session.daemonCommand(['print-task', '--name', kTask]);
  assert.match(stored, /^Area 2 "C:\\?" Level 3$/m, `the service keeps C: at level 3: ${stored}`);
  await session.assertNoFailure('after the save');
});

test('a scope another client stores is loaded after "Да" to the question', async () => {
  const { page } = session;
  await clickText('Настройка области проверки');
  const disks = page.getByRole('treeitem', { name: 'Жесткие диски', exact: true });
  await disks.waitFor({ timeout: 15000 });
  session.daemonCommand(['add-task-area', '--name', kTask, '--area', 'C:\\Reports']);
  await session.waitForText((shown) => shown.includes(
    'Параметры задачи были изменены на другом компьютере или другим пользователем. Загрузить новые значения параметров?'));
  await page.getByRole('button', { name: 'Да', exact: true }).click();
  await session.idle();
  await session.openTree('Жесткие диски', 'C:');
  assert.equal(await page.getByRole('treeitem', { name: 'Reports', exact: true }).count(), 1,
    `the tree shows the new area: ${JSON.stringify(await session.texts())}`);
  await session.assertNoFailure('after the reload');
  // The editor's areas come in the tree's order, the service's in its own: the node may ask.
  await clickText('Обзор и управление');
  if ((await session.texts()).includes('Параметры были изменены. Вы хотите сохранить изменения?')) {
    await page.getByRole('button', { name: 'Да', exact: true }).click();
    await session.idle();
  }
  const stored = session.daemonCommand(['print-task', '--name', kTask]);
  assert.match(stored, /^Area 3 "C:\\Reports\\" Level 2$/m, stored);
  assert.match(stored, /^Area 2 "C:\\?" Level 3$/m, stored);
});

test('the level list of a task whose scan type a policy locks is disabled', async () => {
  const { page } = session;
  await page.getByRole('treeitem', { name: 'Scan of the archive', exact: true }).click();
  await session.idle();
  await session.waitForText((texts) => texts.includes('Настройка области проверки'));
  await clickText('Настройка области проверки');
  const disks = page.getByRole('treeitem', { name: 'Жесткие диски', exact: true });
  await disks.waitFor({ timeout: 15000 });
  await disks.click();
  await session.idle();
  const level = page.getByRole('combobox');
  assert.equal(await level.count(), 1, 'the level page shows');
  assert.equal(await level.getAttribute('aria-disabled'), 'true', 'the policy holds the level');
  const texts = await session.texts();
  assert.ok(texts.includes('Рекомендуемый'), `the level the policy holds: ${JSON.stringify(texts)}`);
  // The reason shows where the pointer rests on the list, after the tip's delay.
  const box = await level.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await session.idle();
  await session.advance(600);
  await session.waitForText((shown) => shown.includes('Изменение значения этого параметра запрещено политикой'));
  await session.assertNoFailure('the locked level');
});
