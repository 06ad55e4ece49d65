// The harness snap-in in a real browser: the child node lists the embedded service's tasks with
// the snap-in's kind and state texts, a failed command's message box shows the snap-in's text of
// the failure under the product's caption, a command whose reply the service holds shows the
// wait dialog only after 800 ms with a moving clock, and a control locked by policy tells why.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

// The system's text of the service's not-found code, as the snap-in trims it.
const kFailureText = 'Element not found';

let session;
before(async () => { session = await openConsole({ args: ['--seed', '--snapin', 'harness'] }); });
after(async () => { if (session) await session.close(); });

test("the child node lists the service's tasks with their kind and state texts", async () => {
  const { page } = session;
  await page.getByRole('treeitem', { name: 'Список' }).click();
  await session.idle();
  assert.equal(await page.getByRole('listitem', { name: 'On-access file protection', exact: true }).count(), 1);
  assert.equal(await page.getByRole('listitem', { name: 'Scan of the web root', exact: true }).count(), 1);
  const texts = await session.texts();
  for (const header of ['Имя', 'Тип', 'Состояние']) assert.ok(texts.includes(header), header);
  assert.ok(texts.includes('Постоянная защита файлов'), 'the kind of the on-access task');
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

test('a command whose reply the service holds shows the wait dialog after 800 ms and closes on the reply', async () => {
  const { page } = session;
  try {
    await page.getByRole('treeitem', { name: 'Образец' }).click();
    await session.idle();
    assert.equal(await session.hold(), 0);
    await page.getByRole('button', { name: 'Загрузить параметры' }).click();
    await session.idle();
    await session.waitUntilHeld(1);
    const dialog = page.getByRole('dialog', { name: 'Загрузка параметров' });
    const before = await page.screenshot();
    await session.advance(799);
    assert.equal(await session.onScreen(dialog), false, 'nothing is seen before 800 ms');
    assert.ok(before.equals(await page.screenshot()), 'the screen is as it was at the click');

    await session.advance(1);
    assert.equal(await session.onScreen(dialog), true, `shown once 800 ms passed: ${JSON.stringify(await dialog.boundingBox())}`);
    assert.ok((await session.texts()).join(' ').includes('Выполняется загрузка параметров, пожалуйста, подождите...'));
    assert.equal(await dialog.getByRole('button', { name: 'Отмена' }).count(), 0, 'no Cancel');
    // The clock's second hand moves on the virtual clock: its frames differ while the text stays.
    const clip = await dialog.boundingBox();
    const frames = [await page.screenshot({ clip })];
    for (let i = 0; i < 3; ++i) {
      await session.advance(1000);
      frames.push(await page.screenshot({ clip }));
    }
    for (let i = 1; i < frames.length; ++i) {
      assert.ok(!frames[i].equals(frames[i - 1]), `frame ${i} differs from the one before`);
    }
    await session.advance(5000);
    assert.equal(await session.onScreen(dialog), true, 'still waiting for the held reply');
    assert.equal(await session.held(), 1);

    assert.equal(await session.release(), 1);
    await dialog.waitFor({ state: 'detached' });
    await session.idle();
    assert.ok((await session.texts()).includes('Параметры загружены'), 'the dialog ended with OK');
  } finally {
    // A failed check leaves no held reply behind for the next test.
    await session.release();
  }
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
