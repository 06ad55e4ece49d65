// The mail and web traffic nodes and pages in the program a person runs, against the seeded
// service stand-in with its traffic tasks: the test module has the real-time protection group
// show the two nodes, which nothing in the console makes, and opens either page in a sheet of its
// own on the task's settings at the service, reading the record back after OK.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openSeededConsole } from '../harness.mjs';

let session;
before(async () => {
  session = await openSeededConsole({ seedArgs: ['--seed-traffic-tasks'] });
  await session.waitForText((texts) => texts.includes('Постоянная защита файлов'));
});
after(async () => { if (session) await session.close(); });

const ok = (dialog) => dialog.getByRole('button', { name: /^(OK|ОК)$/ });

// The record's XML without the version elements of its records.
function plain(xml) {
  return xml.replaceAll('<__VersionInfo><element>1</element><element>0</element></__VersionInfo>', '');
}

test('the mail node tells what it protects', async () => {
  const { page } = session;
  await session.showTrafficNodes();
  await session.openTree('Антивирус Велтроны', 'Постоянная защита');
  await page.getByRole('treeitem', { name: 'Проверка почтового трафика', exact: true }).click();
  await session.waitForText((texts) => texts.includes(
    'Данный компонент защищает сервер от проникновения опасных и подозрительных объектов через электронную почту.'));
  await session.assertNoFailure('the mail node');
});

test('an action by threat type set on the mail page reaches its record', async () => {
  const { page } = session;
  const closed = session.openTrafficPage('mail');
  const sheet = page.getByRole('dialog', { name: 'Проверка почтового трафика', exact: true });
  await sheet.waitFor({ timeout: 15000 });
  await session.idle();
  // The service's task checks incoming messages only.
  assert.equal(await sheet.getByRole('radio', { name: 'Только входящие сообщения', exact: true }).getAttribute('aria-checked'), 'true');
  await sheet.getByRole('button', { name: 'Настройка...', exact: true }).click();
  await session.idle();
  const security = page.getByRole('dialog', { name: 'Параметры безопасности', exact: true });
  await security.waitFor({ timeout: 15000 });
  await security.getByRole('tab', { name: 'Действия', exact: true }).click();
  await session.idle();
  await security.getByRole('checkbox', { name: 'Выполнить действие согласно типу угрозы', exact: true }).click();
  await session.idle();
  await security.getByRole('button', { name: 'Настройка...', exact: true }).click();
  await session.idle();
  const types = page.getByRole('dialog', { name: 'Выбор действий в зависимости от типа угроз', exact: true });
  await types.waitFor({ timeout: 15000 });
  // The first action of the type shown first, "Не определен".
  await types.getByRole('combobox').nth(1).click();
  await session.idle();
  await page.getByRole('option', { name: 'Удалять', exact: true }).click();
  await session.idle();
  for (const dialog of [types, security, sheet]) {
    await ok(dialog).click();
    await session.idle();
    await dialog.waitFor({ state: 'detached', timeout: 15000 });
  }
  const { hr, record } = await closed;
  assert.equal(hr, 0);
  const xml = plain(record);
  assert.match(xml, /<UseAdvancedActions><element>yes<\/element>/, xml);
  assert.match(xml, /<ScanScope><element>2<\/element>/, xml);
  // Verdict 1 now deletes first (action 2) and skips second (4).
  assert.match(xml, /<AdvancedActions><element><element><Verdict>1<\/Verdict><Actions><element><DetectCertainty>0<\/DetectCertainty><FirstAction><ActionType>2<\/ActionType><\/FirstAction><SecondAction><ActionType>4<\/ActionType>/, xml);
  await session.assertNoFailure('the mail page');
});

test('the web page keeps one protocol ticked', async () => {
  const { page } = session;
  const closed = session.openTrafficPage('web');
  const sheet = page.getByRole('dialog', { name: 'Постоянная проверка веб-трафика', exact: true });
  await sheet.waitFor({ timeout: 15000 });
  await session.idle();
  for (const name of ['Проверять FTP-трафик', 'Проверять HTTP-трафик']) {
    await sheet.getByRole('checkbox', { name, exact: true }).click();
    await session.idle();
  }
  const checked = async (name) => sheet.getByRole('checkbox', { name, exact: true }).getAttribute('aria-checked');
  assert.equal(await checked('Проверять FTP-трафик'), 'false');
  assert.equal(await checked('Проверять HTTP-трафик'), 'true');
  await ok(sheet).click();
  await session.idle();
  const { hr, record } = await closed;
  assert.equal(hr, 0);
  const xml = plain(record);
  assert.match(xml, /<EnableHttp><element>yes<\/element>/, xml);
  assert.match(xml, /<EnableFtp><element>no<\/element>/, xml);
});
