// The root's commands in the local console as a person uses them in a real browser, in the
// program a person runs: the context menu of the root stops the service (after Да to the
// question) and starts it again, an account added in the access-rights sheet keeps the rights
// given to it in the service stand-in, and the about box shows the stand-in's version; none
// shows a failure.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

const kStoppedText = 'Служба Антивируса Велтроны не запущена.';

// The project's version, which the stand-in reports as the product's.
function projectVersion() {
  const top = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'CMakeLists.txt');
  const match = /project\(\s*\w+\s+VERSION\s+([0-9.]+)/.exec(fs.readFileSync(top, 'utf8'));
  assert.ok(match, 'the top CMakeLists.txt names a version');
  return match[1];
}

let session;
before(async () => { session = await openConsole({ args: ['--seed'] }); });
after(async () => { if (session) await session.close(); });

// Runs the root's command from its context menu; nothing shows a failure before or after.
async function runRootCommand(text) {
  await session.assertNoFailure(`before ${text}`);
  await session.runRootCommand(text);
  await session.assertNoFailure(text);
}

// Whether the texts shown, lines joined by blanks, hold the text.
async function shows(text) { return (await session.texts()).join(' ').includes(text); }

// Waits, the host's clock moving on, until the text shows (or, present false, goes).
async function waitForText(text, present = true) {
  for (let i = 0; i < 200; ++i) {
    await session.advance(100);
    if ((await shows(text)) === present) return;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  assert.fail(`${present ? 'no' : 'still'} ${text} in ${JSON.stringify(await session.texts())}`);
}

test('stopping the service after Да shows the stopped service, and starting connects again', async () => {
  const { page } = session;
  await runRootCommand('Остановить Антивирус');
  const question = page.getByRole('dialog', { name: 'Корвейн' });
  await question.waitFor();
  assert.ok(await shows('Вы действительно хотите остановить службу Антивируса Велтроны?'));
  await question.getByRole('button', { name: 'Да' }).click();
  await waitForText(kStoppedText);
  await session.assertNoFailure('the stopped service');

  await runRootCommand('Запустить Антивирус');
  await waitForText(kStoppedText, false);
  await session.waitForText((texts) => texts.includes('Остановить Антивирус'));
  for (const link of ['Обновить', 'Справка', projectVersion()]) {
    assert.ok((await session.texts()).includes(link), `the dashboard's ${link} again`);
  }
  await session.assertNoFailure('the started service');
});

// Whether the stand-in's database (or its log not yet written back) holds the text.
function standInHolds(text) {
  const folder = path.join(session.host.runtime, 'console-host', 'service');
  return ['service.db', 'service.db-wal'].some((name) => {
    const file = path.join(folder, name);
    return fs.existsSync(file) && fs.readFileSync(file).includes(Buffer.from(text));
  });
}

// The SID of a local account by its name in the user database.
function accountSid(name) {
  const line = fs.readFileSync('/etc/passwd', 'utf8').split('\n').find((l) => l.startsWith(`${name}:`));
  assert.ok(line, `${name} in the user database`);
  return `S-1-22-1-${line.split(':')[2]}`;
}

// The box that allows a right in the sheet.
function rightBox(sheet, name) {
  return sheet.getByRole('checkbox', { name, exact: true });
}

test('an account added in the rights sheet keeps the rights a person gives it', async () => {
  const { page } = session;
  await runRootCommand('Изменить права пользователей...');
  let sheet = page.getByRole('dialog', { name: 'Разрешения для Антивирус Велтроны' });
  await sheet.waitFor();
  await sheet.getByRole('button', { name: 'Добавить...' }).click();
  await session.idle();
  const picker = page.getByRole('dialog', { name: 'Выбор: "Пользователи" или "Группы"' });
  await picker.waitFor();
  await picker.getByRole('textbox').click();
  await page.keyboard.type('nobody');
  await picker.getByRole('button', { name: 'Проверить имена' }).click();
  await session.idle();
  assert.equal(await picker.getByRole('textbox').getAttribute('data-value'), 'nobody');
  await picker.getByRole('button', { name: 'ОК' }).click();
  await picker.waitFor({ state: 'detached' });
  await session.idle();
  // The new account has the default right, full control; reading alone is left to it.
  assert.equal(await rightBox(sheet, 'Полный контроль').getAttribute('aria-checked'), 'true');
  await rightBox(sheet, 'Полный контроль').click();
  await session.idle();
  await rightBox(sheet, 'Чтение').click();
  await session.idle();
  const granted = `(A;;0x20288;;;${accountSid('nobody')})`;
  assert.ok(!standInHolds(granted), 'not granted before');
  await sheet.getByRole('button', { name: 'ОК' }).click();
  await sheet.waitFor({ state: 'detached' });
  await session.idle();
  // The stand-in keeps the rights as SDDL text: reading (0x20288) for that account.
  assert.ok(standInHolds(granted), `the stand-in grants ${granted}`);

  // Read back from the service: the account is the last trustee, with reading alone.
  await runRootCommand('Изменить права пользователей...');
  sheet = page.getByRole('dialog', { name: 'Разрешения для Антивирус Велтроны' });
  await sheet.waitFor();
  assert.ok((await session.texts()).some((text) => text.endsWith('\\nobody')), JSON.stringify(await session.texts()));
  await sheet.getByRole('list').click();
  await page.keyboard.press('End');
  await session.idle();
  assert.equal(await rightBox(sheet, 'Чтение').getAttribute('aria-checked'), 'true');
  assert.equal(await rightBox(sheet, 'Полный контроль').getAttribute('aria-checked'), 'false');

  // Removing every trustee asks first; Нет keeps the sheet and the rights.
  for (let i = 0; i < 3; ++i) {
    await sheet.getByRole('button', { name: 'Удалить' }).click();
    await session.idle();
  }
  await sheet.getByRole('button', { name: 'ОК' }).click();
  const question = page.getByRole('dialog', { name: 'Корвейн' });
  await question.waitFor();
  assert.ok((await session.texts()).join(' ').includes('Вы запрещаете доступ к приложению всем пользователям.'));
  await question.getByRole('button', { name: 'Нет' }).click();
  await question.waitFor({ state: 'detached' });
  await session.idle();
  assert.equal(await sheet.count(), 1, 'the sheet stays open');
  await sheet.getByRole('button', { name: 'Отмена' }).click();
  await sheet.waitFor({ state: 'detached' });
});

test("the about box shows the stand-in's version", async () => {
  const { page } = session;
  await runRootCommand('О программе...');
  const about = page.getByRole('dialog', { name: 'О программе' });
  await about.waitFor();
  assert.ok(await shows(`Версия приложения: ${projectVersion()}`), JSON.stringify(await session.texts()));
  await about.getByRole('button', { name: 'ОК' }).click();
  await about.waitFor({ state: 'detached' });
});
