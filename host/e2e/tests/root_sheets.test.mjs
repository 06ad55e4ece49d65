// The root's sheets and wizards in the program a person runs, against its service daemon: the
// dashboard shows the product without an error; each sheet opens with its pages (never the
// error page) and closes with ОК, Отмена and Esc; the import wizard runs to its end (the export
// wizard has its own file).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

const kProduct = '11.0.1.0';

// The sheets: how a person opens each, its title, and a page it shows.
const kSheets = [
  { name: 'the root properties', open: (s) => s.page.getByText('Свойства', { exact: true }).click({ position: { x: 5, y: 5 } }), title: 'Свойства: Антивирус Велтроны', shows: 'Максимальное число активных процессов:' },
  { name: 'the trusted zone', open: (s) => s.runRootCommand('Настроить доверенную зону...'), title: 'Доверенная зона', shows: 'Описание правила исключения:' },
  { name: 'the notifications', open: (s) => s.runRootCommand('Настроить уведомления...'), title: 'Уведомления', shows: 'Тип события:' },
  { name: 'the tiered storage', open: (s) => s.runRootCommand('Иерархическое хранилище...'), title: 'HSM-system settings', shows: 'No HSM system' },
];
// The ways a person closes a sheet.
const kCloses = [
  { name: 'ОК', close: (s, sheet) => sheet.getByRole('button', { name: 'ОК', exact: true }).click() },
  { name: 'Отмена', close: (s, sheet) => sheet.getByRole('button', { name: 'Отмена', exact: true }).click() },
  { name: 'Esc', close: (s) => s.page.keyboard.press('Escape') },
];

let session;
before(async () => {
  session = await openConsole({ args: ['--seed'] });
  await session.waitForText((texts) => texts.includes(kProduct));
});
after(async () => { if (session) await session.close(); });

// Opens the sheet and waits for it; gives its locator once its pages show without a failure.
async function openSheet(sheet) {
  await sheet.open(session);
  await session.idle();
  // The sheet, not a page of the same caption inside it: the window with the sheet's buttons.
  const dialog = session.page.getByRole('dialog', { name: sheet.title, exact: true })
    .filter({ has: session.page.getByRole('button', { name: 'ОК', exact: true }) });
  await dialog.waitFor({ timeout: 15000 });
  await session.idle();
  const texts = await session.assertNoFailure(`${sheet.name} sheet`);
  const shown = sheet.shows ? texts.includes(sheet.shows) : texts.some((text) => /^Страница \d+$/.test(text));
  assert.ok(shown, `${sheet.name}: its pages in ${JSON.stringify(texts)}`);
  return dialog;
}

test('the dashboard shows the product data without an error', async () => {
  const texts = await session.assertNoFailure('the dashboard');
  assert.ok(texts.includes(kProduct), JSON.stringify(texts));
  assert.ok(texts.includes('Постоянная защита файлов'), JSON.stringify(texts));
});

// The import wizard opens on its welcome page and, cancelled there, ends on its cancel page.
test('Импортировать параметры... opens its wizard, which a person cancels', async () => {
  const { page } = session;
  await session.runRootCommand('Импортировать параметры...');
  await session.waitForText((texts) =>
    texts.join(' ').includes('Добро пожаловать в мастер импорта параметров Корвейна.'));
  await page.getByRole('button', { name: 'Отмена', exact: true }).click();
  await session.idle();
  const question = page.getByRole('dialog', { name: 'Корвейн', exact: true });
  await question.waitFor({ timeout: 10000 });
  await question.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await session.waitForText((texts) => texts.join(' ').includes('Импорт параметров приложения прерван.'));
  const close = page.getByRole('button', { name: 'Закрыть', exact: true });
  await close.click();
  await session.idle();
  await close.waitFor({ state: 'detached', timeout: 5000 });
  await session.assertNoFailure('after the import wizard');
});

for (const sheet of kSheets) {
  for (const way of kCloses) {
    test(`${sheet.name} sheet shows its pages and closes with ${way.name}`, async () => {
      const dialog = await openSheet(sheet);
      await way.close(session, dialog);
      await session.idle();
      await dialog.waitFor({ state: 'detached', timeout: 5000 });
      await session.assertNoFailure(`after ${sheet.name} closed`);
    });
  }
}
