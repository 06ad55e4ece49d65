// The detailed pages of a scan area in the program a person runs, on "Постоянная защита файлов":
// a person selects "C:", presses "Настройка...", switches the archives to "Только новые архивы",
// chooses the masks type and adds tmp in "Список масок расширений", limits the scan to 1234
// seconds (it reads 999), returns to "Обзор и управление" and saves; the pages, opened anew from
// what the service keeps, show all three.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openSeededConsole } from '../harness.mjs';

const kTask = 'Постоянная защита файлов';

let session;
before(async () => {
  session = await openSeededConsole();
  await session.waitForText((texts) => texts.includes('11.0.1.0'));
  await session.openTree('Антивирус Велтроны', 'Постоянная защита');
});
after(async () => { if (session) await session.close(); });

async function clickText(text) {
  const point = await session.textPoint(text);
  assert.ok(point, `${text} is shown: ${JSON.stringify(await session.texts())}`);
  await session.page.mouse.click(point.x, point.y);
  await session.idle();
}

// A click where the control is drawn, near its left edge (the group boxes' elements lie over
// the controls inside them).
async function clickOn(locator, dx = 6) {
  const box = await locator.boundingBox();
  assert.ok(box, 'the control is on the page');
  await session.page.mouse.click(box.x + dx, box.y + box.height / 2);
  await session.idle();
}

// The task's settings view with C: selected, on its detailed pages.
async function openAreaPages() {
  const { page } = session;
  await page.getByRole('treeitem', { name: kTask, exact: true }).click();
  await session.idle();
  await session.waitForText((texts) => texts.includes('Настройка области защиты'));
  await clickText('Настройка области защиты');
  const disks = page.getByRole('treeitem', { name: 'Жесткие диски', exact: true });
  await disks.waitFor({ timeout: 15000 });
  await disks.dblclick();
  await session.idle();
  await page.getByRole('treeitem', { name: 'C:', exact: true }).click();
  await session.idle();
  const customize = page.getByRole('button', { name: 'Настройка...', exact: true });
  if (await customize.count() > 0) {
    await customize.click();
    await session.idle();
  }
}

// The archives box, owner-drawn: its name carries its state before the caption.
function archivesBox(caption) {
  return session.page.getByRole('button', { name: new RegExp(`^[01]?${caption}$`) });
}

test('archives, masks and the time limit set on the pages are kept by the service', async () => {
  const { page } = session;
  await openAreaPages();
  const onlyNew = page.getByRole('checkbox', { name: 'Проверка только новых и измененных файлов', exact: true });
  if (await onlyNew.getAttribute('aria-checked') === 'true') {
    await clickOn(onlyNew);
  }
  let box = archivesBox('Все архивы');
  if (await box.count() === 0) {
    // The area's archives are of new ones already: back to all first.
    await clickOn(archivesBox('Только новые архивы'), 30);
    box = archivesBox('Все архивы');
  }
  // The link is the caption's first word, after the box.
  await clickOn(box, 27);
  assert.equal(await archivesBox('Только новые архивы').count(), 1, JSON.stringify(await session.texts()));

  await clickOn(page.getByRole('radio', { name: 'Объекты, проверяемые по указанным маскам расширений:', exact: true }));
  await clickOn(page.getByRole('button', { name: 'Изменить...', exact: true }).first(), 20);
  const dialog = page.getByRole('dialog', { name: 'Список масок расширений', exact: true });
  await dialog.waitFor({ timeout: 15000 });
  await session.typeInto(dialog.getByRole('textbox').first(), 'tmp');
  await dialog.getByRole('button', { name: 'Добавить', exact: true }).click();
  await session.idle();
  await dialog.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await dialog.waitFor({ state: 'detached', timeout: 5000 });
  assert.ok((await session.texts()).some((text) => text.includes('*.tmp')), 'the list shows the mask');

  await clickText('Производительность');
  const limit = page.getByRole('checkbox', { name: 'Останавливать проверку, если она длится более (сек.)', exact: true });
  if (await limit.getAttribute('aria-checked') !== 'true') {
    await clickOn(limit);
  }
  // The seconds field lies right of the box.
  const row = await limit.boundingBox();
  await page.mouse.click(row.x + row.width + 15, row.y + row.height / 2);
  await session.idle();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('1234');
  await session.idle();
  assert.ok((await session.texts()).includes('999'), `the limit reads 999: ${JSON.stringify(await session.texts())}`);

  await clickText('Обзор и управление');
  await session.waitForText((shown) => shown.includes('Параметры были изменены. Вы хотите сохранить изменения?'));
  await page.getByRole('button', { name: 'Да', exact: true }).click();
  await session.idle();
  await session.assertNoFailure('after the save');

  await page.getByRole('treeitem', { name: 'Постоянная защита', exact: true }).click();
  await session.idle();
  await openAreaPages();
  assert.equal(await archivesBox('Только новые архивы').count(), 1, 'the archives of new ones');
  assert.ok((await session.texts()).some((text) => text.includes('*.tmp')), 'the mask is kept');
  await clickText('Производительность');
  assert.ok((await session.texts()).includes('999'), 'the limit is kept');
  await session.assertNoFailure('the pages opened anew');
  // And the service holds them in the area's settings.
  const stored = session.daemonCommand(['print-task', '--task', '4097']);
  // All three in one area's scan settings.
  assert.match(stored, /<ScanExtensionMasks><element>\*\.tmp<\/element><\/ScanExtensionMasks>(?:(?!<\/ScanSettings>).)*<TimeLimit>999<\/TimeLimit>(?:(?!<\/ScanSettings>).)*<ScanArchivedMode>2<\/ScanArchivedMode>/s, stored);
});
