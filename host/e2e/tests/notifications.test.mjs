// The notification sheet in the program a person runs, against its service daemon: e-mail about
// a detected threat with SMTP authentication is set up through "Настройка...", OK saves under the
// wait dialog, and the stand-in holds the recipients and decrypts the password it was sent; on a
// protected computer of version 5 the messenger page takes a computer chosen in the picker.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { kDaemonProgram, openConsole, openSeededConsole } from '../harness.mjs';


let session;
before(async () => {
  session = await openSeededConsole();
  await session.waitForText((texts) => texts.some((text) => text.includes('11.0.1.0')));
});
after(async () => { if (session) await session.close(); });

function storedSection(section) {
  return session.daemonCommand(['print-section', '--section', String(section)]);
}


test('e-mail about a detected threat reaches the service with its password encrypted', async () => {
  const { page } = session;
  await session.runRootCommand('Настроить уведомления...');
  await session.idle();
  const sheet = page.getByRole('dialog', { name: 'Уведомления', exact: true })
    .filter({ has: page.getByRole('button', { name: 'ОК', exact: true }) });
  await sheet.waitFor({ timeout: 15000 });
  await session.idle();
  await session.assertNoFailure('the notifications sheet');

  // The rows are named by their icon column; sorted by severity, the threat comes first.
  await sheet.getByRole('listitem').first().click();
  await session.idle();
  await sheet.getByRole('checkbox', { name: 'По электронной почте', exact: true }).click();
  await session.idle();
  await sheet.getByRole('button', { name: 'Настройка...', exact: true }).click();
  await session.idle();

  const advanced = page.getByRole('dialog', { name: 'Дополнительная настройка', exact: true })
    .filter({ has: page.getByRole('button', { name: 'ОК', exact: true }) });
  await advanced.waitFor({ timeout: 15000 });
  await session.idle();
  // The seed's protected computer has no messenger service: three pages.
  assert.equal(await advanced.getByRole('tab').count(), 3);
  await session.typeInto(advanced.getByRole('textbox', { name: 'Адрес получателя:', exact: true }), 'admin@example.org');
  await session.typeInto(advanced.getByRole('textbox', { name: 'Адрес SMTP-сервера:', exact: true }), 'smtp.example.org');
  await session.typeInto(advanced.getByRole('textbox', { name: 'От:', exact: true }), 'console@example.org');
  await advanced.getByRole('checkbox', { name: 'Использовать SMTP-аутентификацию', exact: true }).click();
  await session.idle();
  await session.typeInto(advanced.getByRole('textbox', { name: 'Имя пользователя:', exact: true }), 'mailer');
  await session.typeInto(advanced.getByRole('textbox', { name: 'Пароль:', exact: true }), 'Pa55word');
  await session.typeInto(advanced.getByRole('textbox', { name: 'Подтверждение пароля:', exact: true }), 'Pa55word');
  const texts = await session.texts();
  assert.ok(!texts.some((text) => text.includes('Pa55word')), JSON.stringify(texts));
  await advanced.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await advanced.waitFor({ state: 'detached', timeout: 15000 });

  await session.daemon('hold');
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await page.getByRole('dialog', { name: 'Сохранение параметров', exact: true }).waitFor({ timeout: 15000 });
  await session.daemon('go');
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
  await session.assertNoFailure('after OK');

  const stored = storedSection(7);
  assert.ok(stored.includes('admin@example.org'), stored);
  assert.ok(stored.includes('smtp.example.org'), stored);
  assert.ok(!stored.replace(/8194 SmtpServerAuthPassword "Pa55word"\n/, '').includes('Pa55word'), stored);
  assert.match(stored, /^8194 SmtpServerAuthPassword "Pa55word"$/m, stored);
});

test('on a version-5 computer the messenger page takes a computer from the picker', async () => {
  let folder;
  let env5;
  const own = await openConsole({
    prepare: (runtime, env) => {
      env5 = env;
      folder = path.join(runtime, 'service');
      fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
      execFileSync(kDaemonProgram, ['set-system-version', '--data', folder, '--system-version', '5'], { env });
      // The computers the picker knows: this one and those of the hosts table.
      const table = ['Windows Registry Editor Version 5.00', '',
        '[HKEY_CURRENT_USER\\Software\\Remoting\\Hosts\\server1]', '"Address"="127.0.0.1"', ''].join('\r\n');
      const tableFile = path.join(runtime, 'hosts.reg');
      fs.writeFileSync(tableFile, Buffer.from(`\ufeff${table}`, 'utf16le'));
      execFileSync(process.env.REG_PROGRAM, ['import', tableFile], { env });
    },
    args: () => ['--data', folder],
  });
  try {
    const { page } = own;
    await own.waitForText((texts) => texts.some((text) => text.includes('11.0.1.0')));
    await own.runRootCommand('Настроить уведомления...');
    await own.idle();
    const sheet = page.getByRole('dialog', { name: 'Уведомления', exact: true })
      .filter({ has: page.getByRole('button', { name: 'ОК', exact: true }) });
    await sheet.waitFor({ timeout: 15000 });
    await own.idle();
    await sheet.getByRole('listitem').first().click();
    await own.idle();
    await sheet.getByRole('button', { name: 'Настройка...', exact: true }).click();
    await own.idle();
    const advanced = page.getByRole('dialog', { name: 'Дополнительная настройка', exact: true })
      .filter({ has: page.getByRole('button', { name: 'ОК', exact: true }) });
    await advanced.waitFor({ timeout: 15000 });
    assert.equal(await advanced.getByRole('tab').count(), 4);
    await advanced.getByRole('tab', { name: 'Служба сообщений', exact: true }).click();
    await own.idle();
    await advanced.getByRole('button', { name: 'Добавить...', exact: true }).click();
    await own.idle();
    await advanced.getByRole('button', { name: '...', exact: true }).click();
    await own.idle();
    const picker = page.getByRole('dialog', { name: 'Выбор: "Компьютер"', exact: true });
    await picker.waitFor({ timeout: 15000 });
    await picker.getByRole('textbox').first().click();
    await page.keyboard.type('server1');
    await picker.getByRole('button', { name: 'ОК', exact: true }).click();
    await own.idle();
    await picker.waitFor({ state: 'detached', timeout: 15000 });
    await page.keyboard.press('Enter');
    await own.idle();
    await own.assertNoFailure('the computer list');
    await advanced.getByRole('button', { name: 'ОК', exact: true }).click();
    await own.idle();
    await advanced.waitFor({ state: 'detached', timeout: 15000 });
    await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
    await own.idle();
    await sheet.waitFor({ state: 'detached', timeout: 15000 });
    const stored = execFileSync(kDaemonProgram, ['print-section', '--section', '7', '--data', folder],
      { encoding: 'utf8', env: env5 });
    assert.match(stored, /<EventType>8194<\/EventType>.*?<AdminNetsendSettings>.*?<Recipients><element>server1<\/element><\/Recipients>/s, stored);
  } finally {
    await own.close();
  }
});
