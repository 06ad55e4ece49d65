// The trusted zone in the program a person runs, against its service daemon: a rule for the hard
// disks with the threat "EICAR*" is added through the object chooser and the threat list and
// applied, and the sheet opened again reads it back from the service.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

let session;
before(async () => {
  session = await openConsole({ args: ['--seed'] });
  await session.waitForText((texts) => texts.includes('11.0.1.0'));
});
after(async () => { if (session) await session.close(); });

// The dialog of that caption once it shows.
async function dialog(name) {
  const found = session.page.getByRole('dialog', { name, exact: true });
  await found.waitFor({ timeout: 15000 });
  await session.idle();
  return found;
}

async function openTrustedZone() {
  await session.runRootCommand('Настроить доверенную зону...');
  const sheet = session.page.getByRole('dialog', { name: 'Доверенная зона', exact: true })
    .filter({ has: session.page.getByRole('button', { name: 'ОК', exact: true }) });
  await sheet.waitFor({ timeout: 15000 });
  await session.idle();
  await session.assertNoFailure('the trusted zone sheet');
  return sheet;
}

test('a rule for the hard disks with the threat EICAR* is kept by the service', async () => {
  const { page } = session;
  let sheet = await openTrustedZone();
  await page.getByRole('button', { name: 'Добавить...', exact: true }).first().click();
  await session.idle();
  let rule = await dialog('Правило исключения');
  // The accessible tree lists the dialog's controls last first: the object's button is the last.
  await rule.getByRole('button', { name: 'Изменить...', exact: true }).last().click();
  await session.idle();
  const chooser = await dialog('Выбор объекта');
  const combo = chooser.getByRole('combobox').first();
  await combo.click();
  await session.idle();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await session.idle();
  await chooser.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  rule = await dialog('Правило исключения');
  await rule.getByRole('checkbox', { name: 'Угрозы:', exact: true }).click();
  await session.idle();
  await rule.getByRole('button', { name: 'Изменить...', exact: true }).first().click();
  await session.idle();
  const threats = await dialog('Список исключений');
  await threats.getByRole('textbox').first().click();
  await page.keyboard.type('EICAR*');
  await threats.getByRole('button', { name: 'Добавить', exact: true }).click();
  await session.idle();
  await threats.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  rule = await dialog('Правило исключения');
  await rule.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
  await session.assertNoFailure('after the rule was applied');

  sheet = await openTrustedZone();
  // The rule's row, as the list shows it (its column cut to the width).
  const texts = await session.texts();
  assert.ok(texts.includes('EICAR*'), JSON.stringify(texts));
  assert.equal(await page.getByRole('listitem', { name: /^Жесткие диски/ }).count(), 1, JSON.stringify(texts));
  await sheet.getByRole('button', { name: 'Отмена', exact: true }).click();
  await session.idle();
});

// How often the bytes stand in the stand-in's database and its log.
function countInDatabase(runtime, bytes) {
  const folder = path.join(runtime, 'console-host', 'service');
  let count = 0;
  for (const name of ['service.db', 'service.db-wal']) {
    const file = path.join(folder, name);
    if (!fs.existsSync(file)) continue;
    const data = fs.readFileSync(file);
    for (let at = data.indexOf(bytes); at >= 0; at = data.indexOf(bytes, at + 1)) ++count;
  }
  return count;
}

test('a trusted process added through Процессы... is applied and the stand-in holds its digest', async () => {
  const { page } = session;
  // The digest of the stand-in's backup.exe, as the rule stores it.
  const digest = Buffer.from([0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11]);
  const before = countInDatabase(session.host.runtime, digest);
  let sheet = await openTrustedZone();
  await page.keyboard.press('Control+Tab');
  await session.idle();
  const tab = sheet.getByRole('tab', { name: 'Доверенные процессы', exact: true });
  assert.equal(await tab.getAttribute('aria-selected'), 'true');
  await sheet.getByRole('checkbox', { name: 'Не проверять файловую активность указанных процессов', exact: true }).click();
  await session.idle();
  await page.getByRole('button', { name: 'Добавить...', exact: true }).last().click();
  await session.idle();
  let add = await dialog('Добавление доверенного процесса');
  await add.getByRole('button', { name: 'Процессы...', exact: true }).click();
  await session.idle();
  const running = await dialog('Активные процессы');
  await running.getByRole('listitem', { name: 'backup.exe', exact: true }).click();
  await session.idle();
  await running.getByRole('button', { name: 'OK', exact: true }).click();
  await session.idle();
  add = await dialog('Добавление доверенного процесса');
  await add.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
  await session.assertNoFailure('after the process was applied');
  assert.ok(countInDatabase(session.host.runtime, digest) > before, 'the digest is stored');

  sheet = await openTrustedZone();
  // A click on the tab shows the page as well.
  await sheet.getByRole('tab', { name: 'Доверенные процессы', exact: true }).click();
  await session.idle();
  assert.equal(await page.getByRole('listitem', { name: 'backup.exe', exact: true }).count(), 1,
    JSON.stringify(await session.texts()));
  await sheet.getByRole('button', { name: 'Отмена', exact: true }).click();
  await session.idle();
});

test('under the stand-in\'s lock, the rules cannot be changed and say so', async () => {
  const locked = await openConsole({ args: ['--seed', '--lock-trusted-zone'] });
  try {
    await locked.waitForText((texts) => texts.includes('11.0.1.0'));
    await locked.runRootCommand('Настроить доверенную зону...');
    const sheet = locked.page.getByRole('dialog', { name: 'Доверенная зона', exact: true })
      .filter({ has: locked.page.getByRole('button', { name: 'ОК', exact: true }) });
    await sheet.waitFor({ timeout: 15000 });
    await locked.idle();
    const add = locked.page.getByRole('button', { name: 'Добавить...', exact: true }).first();
    assert.equal(await add.getAttribute('aria-disabled'), 'true');
    const box = await add.boundingBox();
    await locked.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await locked.idle();
    await locked.advance(1000);
    await locked.idle();
    const texts = await locked.texts();
    assert.ok(texts.includes('Изменение этого параметра запрещено текущей политикой.'), JSON.stringify(texts));
    assert.equal(await locked.page.getByRole('listitem', { name: /^C:\\Policy\\/ }).count(), 1, JSON.stringify(texts));
  } finally {
    await locked.close();
  }
});
