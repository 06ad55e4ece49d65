// The Isilon protection task in the program a person runs, against its service daemon: a person
// selects the ICAP task and sees its state page, chooses "Максимальная скорость" on its "Общие"
// and the stand-in's first area holds that level; the scan settings sheet's "Действия" confirmed
// untouched changes nothing the stand-in holds; the node's export wizard cancelled and confirmed
// ends and the console goes on; a port the stand-in refuses is reported with its reason and the
// sheet stays.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openSeededConsole } from '../harness.mjs';

const kProduct = '11.0.1.0';
const kGroup = 'Защита сетевых хранилищ';
const kTask = 'ICAP scanner';

let session;
before(async () => {
  session = await openSeededConsole();
  await session.waitForText((texts) => texts.includes(kProduct));
  await session.openTree('Антивирус Велтроны', kGroup);
});
after(async () => { if (session) await session.close(); });

// The first area's scan settings in the record's XML.
function firstArea(xml) {
  const start = xml.indexOf('<ScanSettings>');
  assert.ok(start >= 0, xml);
  return xml.slice(start, xml.indexOf('</ScanSettings>', start));
}

// The node selected, then the item of its context menu chosen.
async function runNodeCommand(text) {
  const { page } = session;
  const node = page.getByRole('treeitem', { name: kTask, exact: true });
  await node.click({ position: { x: 30, y: 5 } });
  await session.idle();
  await node.click({ button: 'right', position: { x: 30, y: 5 } });
  await session.idle();
  const item = await session.textPoint(text);
  assert.ok(item, `the node's menu offers "${text}": ${JSON.stringify(await session.texts())}`);
  await page.mouse.click(item.x, item.y);
  await session.idle();
}

async function openProperties() {
  const { page } = session;
  await runNodeCommand('Свойства');
  const sheet = page.getByRole('dialog', { name: `Свойства: ${kTask}`, exact: true });
  await sheet.waitFor({ timeout: 15000 });
  await session.idle();
  return sheet;
}

test('the task shows its state page and "Максимальная скорость" reaches the first area', async () => {
  const { page } = session;
  await page.getByRole('treeitem', { name: kTask, exact: true }).click({ position: { x: 30, y: 5 } });
  await session.idle();
  // The state page with its start link.
  const shown = await session.waitForText((texts) => texts.includes('Запустить'));
  assert.ok(shown.includes('Запустить'), JSON.stringify(shown));
  await session.assertNoFailure('the state page');
  const sheet = await openProperties();
  await session.assertNoFailure('the Isilon properties');
  await sheet.getByRole('combobox').first().click();
  await session.idle();
  const speed = await session.textPoint('Максимальная скорость');
  assert.ok(speed, JSON.stringify(await session.texts()));
  await page.mouse.click(speed.x, speed.y);
  await session.idle();
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
  await session.assertNoFailure('after the Isilon properties');
  const area = firstArea(session.daemonCommand(['print-task', '--task', '514']));
  assert.ok(area.includes('<ScanType>3</ScanType>'), area);
  assert.ok(area.includes('<ScanOle>no</ScanOle>'), area);
});

test('"Действия" confirmed untouched leaves the stand-in\'s actions as they were', async () => {
  const { page } = session;
  const before = session.daemonCommand(['print-task', '--task', '514']);
  const sheet = await openProperties();
  await sheet.getByRole('button', { name: 'Настройка...', exact: true }).click();
  await session.idle();
  const settings = page.getByRole('dialog', { name: 'Настройки защиты ICAP-хранилищ', exact: true });
  await settings.waitFor({ timeout: 15000 });
  await settings.getByRole('tab', { name: 'Действия', exact: true }).click();
  await session.idle();
  await settings.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await settings.waitFor({ state: 'detached', timeout: 15000 });
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
  await session.assertNoFailure('after the scan settings');
  assert.equal(session.daemonCommand(['print-task', '--task', '514']), before);
});

test('the node\'s export wizard cancelled and confirmed ends, and the console goes on', async () => {
  const { page } = session;
  const shows = (phrase) => (texts) => texts.join(' ').includes(phrase);
  await runNodeCommand('Экспортировать параметры...');
  await session.waitForText(shows('Добро пожаловать в мастер экспорта параметров Корвейна.'));
  await page.getByRole('button', { name: 'Отмена', exact: true }).click();
  await session.idle();
  const box = page.getByRole('dialog', { name: 'Корвейн', exact: true });
  await box.waitFor({ timeout: 15000 });
  await box.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await session.waitForText(shows('Экспорт параметров приложения прерван.'));
  await page.getByRole('button', { name: 'Закрыть', exact: true }).click();
  await session.idle();
  const gone = await session.waitForText((texts) => !shows('Экспорт параметров приложения прерван.')(texts));
  assert.ok(!shows('Экспорт параметров приложения прерван.')(gone), JSON.stringify(gone));
  await session.assertNoFailure('after the cancelled export');
  const sheet = await openProperties();
  await sheet.getByRole('button', { name: 'Отмена', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
});

test('a port the stand-in refuses is shown with its reason and the sheet stays', async () => {
  const { page } = session;
  const sheet = await openProperties();
  await session.typeInto(sheet.getByRole('textbox', { name: 'Номер сетевого порта для ICAP-сервера', exact: true }), '70000');
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  const texts = await session.waitForText((shown) => shown.some((text) => text.startsWith('Не удалось сохранить параметры. (')));
  assert.ok(texts.some((text) => text.startsWith('Не удалось сохранить параметры. (')), JSON.stringify(texts));
  const box = page.getByRole('dialog', { name: 'Корвейн', exact: true });
  await box.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ timeout: 15000 });
  assert.ok(!session.daemonCommand(['print-task', '--task', '514']).includes('<ServerPort><element>70000'));
});
