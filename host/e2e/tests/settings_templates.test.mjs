// The settings templates of the on-demand group in the program a person runs, against the
// seeded service: "Шаблоны параметров" lists the stand-in's templates; one opens with
// "Просмотреть" and shows its settings tree; another is deleted with "Да" and the list is
// refreshed without it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openSeededConsole } from '../harness.mjs';

let session;
before(async () => {
  session = await openSeededConsole();
  await session.waitForText((texts) => texts.some((text) => text.includes('Постоянная защита файлов')));
});
after(async () => { if (session) await session.close(); });

test('a person looks at a settings template and deletes another', async () => {
  const { page } = session;
  await page.getByRole('treeitem', { name: 'Антивирус Велтроны', exact: true }).dblclick();
  await session.idle();
  const group = page.getByRole('treeitem', { name: 'Проверка по требованию', exact: true });
  await group.click({ button: 'right' });
  await session.idle();
  await session.clickText('Шаблоны параметров');
  const sheet = page.getByRole('dialog', { name: 'Шаблоны', exact: true })
    .filter({ has: page.getByRole('button', { name: 'Просмотреть', exact: true }) })
    .first();  // the sheet, around its page of the same name
  await sheet.waitFor({ timeout: 15000 });
  await session.idle();
  await session.assertNoFailure('the templates sheet');
  let texts = await session.texts();
  assert.ok(texts.includes('Thorough') && texts.includes('Quick'), JSON.stringify(texts));
  assert.equal(await sheet.getByRole('button', { name: 'Отмена', exact: true }).isVisible(), false);

  await session.clickText('Thorough');
  await sheet.getByRole('button', { name: 'Просмотреть', exact: true }).click();
  await session.idle();
  const view = page.getByRole('dialog', { name: 'Thorough', exact: true }).first();
  await view.waitFor({ timeout: 15000 });
  await session.idle();
  assert.equal(await view.getByRole('tab').count(), 2);
  await view.getByRole('tab', { name: 'Параметры', exact: true }).click();
  await session.idle();
  const items = view.getByRole('treeitem');
  assert.ok((await items.count()) > 3, `the settings tree: ${JSON.stringify(await session.texts())}`);
  await view.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await view.waitFor({ state: 'detached', timeout: 15000 });

  await session.clickText('Quick');
  await sheet.getByRole('button', { name: 'Удалить', exact: true }).click();
  await session.idle();
  const question = page.getByRole('dialog', { name: 'Корвейн', exact: true });
  await question.waitFor({ timeout: 15000 });
  assert.ok((await session.texts()).includes('Вы действительно хотите удалить выбранный шаблон?'),
    JSON.stringify(await session.texts()));
  await question.getByRole('button', { name: 'Да', exact: true }).click();
  await session.idle();
  const end = Date.now() + 20000;
  texts = await session.texts();
  while (texts.includes('Quick') && Date.now() < end) {
    await new Promise((resolve) => setTimeout(resolve, 200));
    await session.idle();
    texts = await session.texts();
  }
  assert.ok(!texts.includes('Quick'), `the list without the template: ${JSON.stringify(texts)}`);
  assert.ok(texts.includes('Thorough'), JSON.stringify(texts));
  await session.assertNoFailure('after the delete');
});
