// The sample snap-in in a real browser: typing into edits (a password never reaching the
// page), a property sheet's Apply, a wait dialog after its delay on the virtual clock, and a
// million-row owner-data list scrolled to its end; the scope tree's nodes, the child's list of
// the embedded service's tasks.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { kTestSnapInProgram, openConsole } from '../harness.mjs';

let session;
before(async () => { session = await openConsole({ program: kTestSnapInProgram, args: ['--seed', '--snapin', 'sample'] }); });
after(async () => { if (session) await session.close(); });

test('typing into an edit, the password staying in the host', async () => {
  const { page } = session;
  const name = page.getByRole('textbox', { name: 'Имя:' });
  await name.click();
  await page.keyboard.type('Hello, world');
  await session.idle();
  assert.equal(await name.getAttribute('data-value'), 'Hello, world');
  assert.ok((await session.texts()).includes('Hello, world'));
  const caret = await page.locator('.caret:not([hidden])').boundingBox();
  const box = await name.boundingBox();
  assert.ok(caret && caret.x > box.x + box.width / 4 && caret.x < box.x + box.width, 'the caret follows the text');

  // Text without keys of its own (an input method, paste) reaches the edit too.
  await page.keyboard.insertText(' Привет');
  await session.idle();
  assert.equal(await name.getAttribute('data-value'), 'Hello, world Привет');

  await page.getByRole('textbox', { name: 'Пароль:' }).click();
  await page.keyboard.type('s3cret-pass');
  await session.idle();
  const html = await page.content();
  const texts = (await session.texts()).join('\n');
  assert.ok(!html.includes('s3cret'), 'the password is not in the page');
  assert.ok(!texts.includes('s3cret'), 'the password is not drawn');
  assert.ok(texts.includes('*'.repeat('s3cret-pass'.length)), 'its mask is drawn');
});

test("a sheet's Apply stores the page and is disabled again", async () => {
  const { page } = session;
  await page.getByRole('button', { name: 'Свойства...' }).click();
  await session.idle();
  const apply = page.getByRole('button', { name: 'Применить' });
  assert.equal(await apply.getAttribute('aria-disabled'), 'true', 'nothing changed yet');
  await page.getByRole('textbox', { name: 'Описание:' }).click();
  await page.keyboard.type('abc');
  await session.idle();
  assert.equal(await apply.getAttribute('aria-disabled'), null, 'a change enables Apply');
  await apply.click();
  await session.idle();
  assert.equal(await apply.getAttribute('aria-disabled'), 'true');
  assert.ok((await session.texts()).includes('Применено: abc'));
  await page.getByRole('button', { name: 'ОК' }).click();
  await session.idle();
  assert.equal(await page.getByRole('button', { name: 'Применить' }).count(), 0, 'the sheet closed');
});

test('the wait dialog shows only after its delay', async () => {
  const { page } = session;
  await page.getByRole('button', { name: 'Подождать' }).click();
  await session.idle();
  const dialog = page.getByRole('dialog', { name: 'Подождите' });
  assert.equal(await dialog.count(), 0);
  await session.advance(1999);
  assert.equal(await dialog.count(), 0, 'not before the delay');
  await session.advance(1);
  assert.equal(await dialog.count(), 1, 'shown once the delay passed');
  await dialog.getByRole('button', { name: 'Отмена' }).click();
  await session.idle();
  assert.equal(await dialog.count(), 0);
  assert.ok((await session.texts()).includes('Операция отменена'));
});

test('a million-row owner-data list scrolls to its end', async () => {
  const { page } = session;
  const list = page.locator('[role="list"][data-rows="1000000"]');
  assert.equal(await list.count(), 1);
  await list.getByRole('listitem', { name: 'Строка 1', exact: true }).click();
  await session.idle();
  await page.keyboard.press('End');
  await session.idle();
  const last = page.getByRole('listitem', { name: 'Строка 1000000', exact: true });
  assert.equal(await last.count(), 1, 'the last row is shown');
  assert.equal(await last.getAttribute('aria-selected'), 'true');
  assert.equal(await page.getByRole('listitem', { name: 'Строка 1', exact: true }).count(), 0);
});

test("the scope tree's items are elements of the page", async () => {
  const { page } = session;
  const node = page.getByRole('treeitem', { name: 'Список' });
  assert.equal(await node.count(), 1);
  assert.equal(await node.getAttribute('aria-level'), '2');
});

test("the child node lists the embedded service's tasks", async () => {
  const { page } = session;
  await page.getByRole('treeitem', { name: 'Список' }).click();
  await session.idle();
  assert.equal(await page.getByRole('listitem', { name: 'Scan of the shared folders', exact: true }).count(), 1);
  assert.equal(await page.getByRole('listitem', { name: 'альфа' }).count(), 0, 'not the fixed names');
});
