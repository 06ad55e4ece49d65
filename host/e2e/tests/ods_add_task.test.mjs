// The add-task sheet of the on-demand group in the program a person runs, against the seeded
// service: a weekly scan task on Mondays made through "Добавить задачу" with an account picked for
// it; the group's list gains the task and the stand-in holds its schedule and the account, and
// decrypts the password it was sent.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openSeededConsole } from '../harness.mjs';

const kTask = 'Ночная проверка';

let session;
before(async () => {
  session = await openSeededConsole();
  await session.waitForText((texts) => texts.some((text) => text.includes('Постоянная защита файлов')));
});
after(async () => { if (session) await session.close(); });

function storedTask(name) {
  try {
    return session.daemonCommand(['print-task', '--name', name]);
  } catch {
    return '';
  }
}


async function clickText(text) {
  const point = await session.textPoint(text);
  assert.ok(point, `${text} is shown: ${JSON.stringify(await session.texts())}`);
  await session.page.mouse.click(point.x, point.y);
  await session.idle();
}

test('a person adds a weekly scan task that runs under an account', async () => {
  const { page } = session;
  await page.getByRole('treeitem', { name: 'Антивирус Велтроны', exact: true }).dblclick();
  await session.idle();
  const group = page.getByRole('treeitem', { name: 'Проверка по требованию', exact: true });
  await group.click({ button: 'right' });
  await session.idle();
  await clickText('Добавить задачу');
  const sheet = page.getByRole('dialog', { name: 'Добавить задачу', exact: true })
    .filter({ has: page.getByRole('button', { name: 'ОК', exact: true }) });
  await sheet.waitFor({ timeout: 15000 });
  await session.idle();
  await session.assertNoFailure('the add-task sheet');
  assert.equal(await sheet.getByRole('tab').count(), 4);
  assert.equal(await sheet.getByRole('button', { name: 'Применить', exact: true }).count(), 0);
  await session.typeInto(sheet.getByRole('textbox', { name: 'Имя:', exact: true }), kTask);

  await sheet.getByRole('tab', { name: 'Расписание', exact: true }).click();
  await session.idle();
  await sheet.getByRole('checkbox', { name: 'Запускать задачу по расписанию', exact: true }).click();
  await session.idle();
  // From "Ежечасно" two items down to "Еженедельно".
  await sheet.getByRole('combobox').first().click();
  await session.idle();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await session.idle();
  assert.ok((await session.texts()).includes('Еженедельно'), JSON.stringify(await session.texts()));
  // The week starts ticked on today's day: the person leaves Monday alone ticked.
  for (const day of ['Пн', 'Вт', 'Ср', 'Чт', 'Пт', 'Сб', 'Вс']) {
    const box = sheet.getByRole('checkbox', { name: day, exact: true });
    if ((await box.getAttribute('aria-checked') === 'true') !== (day === 'Пн')) {
      await box.click();
      await session.idle();
    }
  }
  assert.equal(await sheet.getByRole('checkbox', { name: 'Пн', exact: true }).getAttribute('aria-checked'), 'true');
  const next = await sheet.getByRole('textbox', { name: 'Следующий запуск:', exact: true })
    .getAttribute('data-value');
  assert.match(next ?? '', /^Mon /, `the next run is on a Monday: ${next}`);

  await sheet.getByRole('tab', { name: 'Запуск с правами', exact: true }).click();
  await session.idle();
  await sheet.getByRole('radio', { name: 'Учетная запись:', exact: true }).click();
  await session.idle();
  // The account comes from the picker, found by its name among the computer's accounts.
  await sheet.getByRole('button', { name: 'Обзор...', exact: true }).click();
  await session.idle();
  const picker = page.getByRole('dialog', { name: 'Выбор: "Пользователи"', exact: true });
  await picker.waitFor({ timeout: 15000 });
  await picker.getByRole('textbox').first().click();
  await page.keyboard.type('nobody');
  await picker.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await picker.waitFor({ state: 'detached', timeout: 15000 });
  await session.typeInto(sheet.getByRole('textbox', { name: 'Пароль:', exact: true }), 'N1ght-scan');
  await session.typeInto(sheet.getByRole('textbox', { name: 'Подтверждение:', exact: true }), 'N1ght-scam');
  assert.ok(!(await session.texts()).some((text) => text.includes('N1ght')), 'the password is not shown');
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  const warning = page.getByRole('dialog', { name: 'Корвейн', exact: true });
  await warning.waitFor({ timeout: 15000 });
  assert.ok((await session.texts()).includes('Пароль и подтверждение пароля не совпадают'),
    JSON.stringify(await session.texts()));
  await warning.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await session.typeInto(sheet.getByRole('textbox', { name: 'Подтверждение:', exact: true }), 'N1ght-scan');
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  try {
    await sheet.waitFor({ state: 'detached', timeout: 20000 });
  } catch (error) {
    throw new Error(`the sheet stays: ${JSON.stringify(await session.texts())}`);
  }
  await session.assertNoFailure('after OK');

  const end = Date.now() + 20000;
  let stored = storedTask(kTask);
  while (!/^RunAs /m.test(stored) && Date.now() < end) {
    await new Promise((resolve) => setTimeout(resolve, 200));
    stored = storedTask(kTask);
  }
  assert.match(stored, /^Schedule Enable 1 Frequency 3 DaysOfWeek 2 /m, stored);
  assert.match(stored, /^RunAs Enable 1 Login "[^"\\]+\\nobody" Password "N1ght-scan"$/m, stored);
  // The group's list takes the new task at its next refresh of the task list.
  const item = page.getByRole('listitem', { name: kTask, exact: true });
  const until = Date.now() + 20000;
  while ((await item.count()) === 0 && Date.now() < until) {
    await session.advance(1000);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.equal(await item.count(), 1, JSON.stringify(await session.texts()));
});
