// The area list of the scope editor in the program a person runs, against the seeded service: in
// a list layout chosen in the view menu a person adds the folder C:\Data through the list's menu
// and "Добавление области проверки", sees its row with its suffix and level, selects another node
// and answers "Да": the service's task holds the area.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openSeededConsole } from '../harness.mjs';

const kTask = 'Scan of the shared folders';

let session;
before(async () => {
  session = await openSeededConsole();
  await session.waitForText((texts) => texts.includes('11.0.1.0'));
});
after(async () => { if (session) await session.close(); });

test('a folder added in the list layout is a scan area of the task after "Да"', async () => {
  const { page } = session;
  await session.openTree('Антивирус Велтроны', 'Проверка по требованию');
  await page.getByRole('treeitem', { name: kTask, exact: true }).click();
  await session.idle();
  await session.waitForText((texts) => texts.includes('Настройка области проверки'));
  await session.clickText('Настройка области проверки');
  await page.getByRole('treeitem', { name: 'Жесткие диски', exact: true }).waitFor({ timeout: 15000 });
  await session.clickText('Вид');
  await session.clickText('Горизонтально как список');
  const disks = page.getByRole('listitem', { name: 'Жесткие диски', exact: true });
  await disks.waitFor({ timeout: 15000 });
  await disks.click({ button: 'right' });
  await session.idle();
  await session.clickText('Добавить область проверки');
  const dialog = page.getByRole('dialog', { name: 'Добавление области проверки', exact: true });
  await dialog.waitFor({ timeout: 15000 });
  await dialog.getByRole('radio', { name: 'Диск или папка:', exact: true }).click();
  await session.idle();
  // The folder's field, the one the choice enables.
  await session.typeInto(dialog.locator('[role="textbox"]:not([aria-disabled="true"])'), 'C:\\Data');
  await dialog.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  const texts = await session.texts();
  const row = texts.indexOf('C:\\Data\\ <Вложенные папки и файлы>');
  assert.ok(row >= 0 && texts[row + 1] === 'Рекомендуемый', `the row with its suffix and level: ${JSON.stringify(texts)}`);
  assert.equal(await page.getByRole('listitem', { name: /^C:\\Data\\/ }).getAttribute('aria-checked'), 'true');

  await page.getByRole('treeitem', { name: 'Проверка по требованию', exact: true }).click();
  await session.idle();
  await session.waitForText((shown) => shown.includes('Параметры были изменены. Вы хотите сохранить изменения?'));
  await page.getByRole('button', { name: 'Да', exact: true }).click();
  await session.idle();
  const stored = session.daemonCommand(['print-task', '--name', kTask]);
  assert.match(stored, /^Area 3 "C:\\Data\\" Level 2$/m, stored);
  assert.match(stored, /^ScanAreas 3$/m, 'the other areas stay');
  await session.assertNoFailure('after the save');
});
