// The harness snap-in in a real browser, for the snap-in's UI that its own nodes do not offer yet
// (the wait dialog is tried on the real snap-in): the child node lists the embedded service's
// tasks with the snap-in's kind and state texts, a failed command's message box shows the
// snap-in's text of the failure under the product's caption, a link check box, and a control
// locked by policy tells why.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { kTestSnapInProgram, openConsole } from '../harness.mjs';

// The system's text of the service's not-found code, as the snap-in trims it.
const kFailureText = 'Элемент не найден';

let session;
before(async () => { session = await openConsole({ program: kTestSnapInProgram, args: ['--seed', '--snapin', 'harness'] }); });
after(async () => { if (session) await session.close(); });

test("the child node lists the service's tasks with their kind and state texts", async () => {
  const { page } = session;
  await page.getByRole('treeitem', { name: 'Список' }).click();
  await session.idle();
  assert.equal(await page.getByRole('listitem', { name: 'Постоянная защита файлов', exact: true }).count(), 1);
  assert.equal(await page.getByRole('listitem', { name: 'Scan of the web root', exact: true }).count(), 1);
  const texts = await session.texts();
  for (const header of ['Имя', 'Тип', 'Состояние']) assert.ok(texts.includes(header), header);
  // The on-access task's name and its kind read alike.
  assert.ok(texts.filter((text) => text === 'Постоянная защита файлов').length >= 2, 'the kind of the on-access task');
  assert.ok(texts.includes('Выполняется'), 'the state of the running scan');
  assert.ok(texts.includes('Проверка по требованию'), 'the kind of a scan');
  assert.ok(!texts.some((text) => /^0x/.test(text)), 'no code in place of a text');
});

test("a failed command's message box shows its text under the product's caption", async () => {
  const { page } = session;
  await page.getByRole('treeitem', { name: 'Образец' }).click();
  await session.idle();
  await page.getByRole('button', { name: 'Остановить задачу' }).click();
  await session.idle();
  const box = page.getByRole('dialog', { name: 'Корвейн' });
  assert.equal(await box.count(), 1, 'the box has caption 141');
  const texts = await session.texts();
  assert.ok(texts.includes(kFailureText), `the failure's text in ${JSON.stringify(texts)}`);
  await box.getByRole('button', { name: 'ОК' }).click();
  await session.idle();
  assert.equal(await box.count(), 0, 'the box closed');
});

test('Space ticks a link check box with the pointer elsewhere', async () => {
  const { page } = session;
  await page.getByRole('treeitem', { name: 'Образец' }).click();
  await session.idle();
  const status = async () => (await session.texts()).find((text) => text.startsWith('Флажок'));
  // The owner-drawn box has no element of its own: it is drawn 170 pixels right of the
  // command button, on the same row; a person clicks its square.
  assert.ok((await session.texts()).includes('Применять доверенную зону'), 'the caption is drawn');
  const command = await page.getByRole('button', { name: 'Остановить задачу' }).boundingBox();
  await page.mouse.click(command.x + 170 + 6, command.y + command.height / 2);
  await session.idle();
  assert.equal(await status(), 'Флажок установлен', 'a click on the box ticks it');
  await page.mouse.move(5, 5);
  await page.keyboard.press('Space');
  await session.idle();
  assert.equal(await status(), 'Флажок снят', 'Space clears it with the pointer away');
  await page.keyboard.press('Space');
  await session.idle();
  assert.equal(await status(), 'Флажок установлен', 'Space ticks it again');
});

test('a person hovers a locked control and reads why it is locked', async () => {
  const { page } = session;
  const kPolicyText = 'Изменение этого параметра запрещено текущей политикой.';
  await page.getByRole('treeitem', { name: 'Образец' }).click();
  await session.idle();
  await page.getByRole('button', { name: 'Политика...' }).click();
  await session.idle();
  const sheet = page.getByRole('dialog', { name: 'Свойства: Образец' });
  const box = page.getByRole('checkbox', { name: 'Запускать по расписанию' });
  assert.equal(await box.getAttribute('aria-disabled'), 'true', 'the policy keeps it disabled');
  const place = await box.boundingBox();
  await page.mouse.move(place.x + place.width / 2, place.y + place.height / 2);
  await session.idle();
  assert.ok(!(await session.texts()).includes(kPolicyText), 'no tooltip before its delay');
  await session.advance(600);
  assert.ok((await session.texts()).includes(kPolicyText), 'the tooltip tells why');
  await page.mouse.move(5, 5);
  await page.getByRole('button', { name: 'Отмена' }).click();
  await session.idle();
  assert.equal(await box.count(), 0, 'the sheet closed');
  assert.equal(await sheet.count(), 0);
});
