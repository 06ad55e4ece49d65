// The quarantine in the program a person runs, against its service daemon with the quarantine
// component and a million stored objects: a person selects "Карантин" and reads the count in the
// status bar, adds a real file through "&Добавить..." with "Удалять
// файлы после добавления" ticked in the file dialog, and the stand-in holds the new object while
// the file is gone. On the node's "Общие" a limit of 5 with a threshold of 7 shows 4, and after
// "ОК" the stand-in holds both.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { openSeededConsole } from '../harness.mjs';

const kRoot = 'Антивирус Велтроны';
const kNode = 'Карантин';
const kSeeded = 1000000;

let session;
let folder;
before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quarantine-e2e-'));
  session = await openSeededConsole({
    seedArgs: ['--components', '1,2,3,5,10,11,12', '--seed-objects', String(kSeeded)],
  });
  await session.openTree(kRoot);
});
after(async () => {
  if (session) await session.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// The objects the stand-in's quarantine holds a body of.
function storedBodies() {
  const folder = path.join(session.dataFolder, 'quarantine');
  return fs.existsSync(folder) ? fs.readdirSync(folder).filter((name) => name.endsWith('.records')) : [];
}

// The console's status bar as the snap-in set it: its panes joined by "|"; null without one.
function statusBar() {
  return session.page.evaluate(() => {
    const bar = document.querySelector('[role="group"][aria-label^="|"]');
    return bar ? bar.getAttribute('aria-label') : null;
  });
}

test('a person selects "Карантин" and reads the count of its objects in the status bar', async () => {
  const { page } = session;
  await page.getByRole('treeitem', { name: kNode, exact: true }).click({ position: { x: 30, y: 5 } });
  await session.idle();
  await session.assertNoFailure('the quarantine node');
  const end = Date.now() + 60000;
  let bar = await statusBar();
  while (bar === null && Date.now() < end) {
    await session.idle();
    bar = await statusBar();
  }
  assert.equal(bar, `|Всего записей: ${kSeeded}|`);
});

test('"&Добавить..." of "Карантин" adds a file, deleting it as ticked', async () => {
  const { page } = session;
  const node = page.getByRole('treeitem', { name: kNode, exact: true });
  await node.click({ position: { x: 30, y: 5 } });
  await session.idle();
  await session.assertNoFailure('the quarantine node');
  const before = storedBodies();
  const source = path.join(folder, 'sample.bin');
  fs.writeFileSync(source, 'a sample body for the quarantine');

  await node.click({ button: 'right', position: { x: 30, y: 5 } });
  await session.idle();
  const add = await session.textPoint('Добавить...');
  assert.ok(add, `the node's menu offers the add: ${JSON.stringify(await session.texts())}`);
  await page.mouse.click(add.x, add.y);
  await session.idle();
  const open = page.getByRole('dialog', { name: 'Открыть', exact: true });
  await open.waitFor({ timeout: 15000 });
  const box = open.getByRole('checkbox', { name: 'Удалять файлы после добавления', exact: true });
  await box.click();
  await session.idle();
  assert.equal(await box.isChecked(), true);
  await session.typeInto(open.getByRole('textbox').first(), source);
  await open.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await open.waitFor({ state: 'detached', timeout: 15000 });
  await session.assertNoFailure('after the add');

  const end = Date.now() + 15000;
  while (fs.existsSync(source) && Date.now() < end) await session.idle();
  assert.equal(fs.existsSync(source), false, 'the source goes once the service holds its copy');
  assert.equal(storedBodies().length, before.length + 1, 'the stand-in holds the new object');
});

// The own value of a lockable field in the record's XML: its first element.
function ownValue(xml, field) {
  const match = xml.match(new RegExp(`<${field}><element>([^<]*)</element>`));
  assert.ok(match, `${field} in ${xml}`);
  return match[1];
}

test('"Общие" of "Карантин" keeps the threshold below the limit and the stand-in holds both', async () => {
  const { page } = session;
  const sheet = await session.openProperties(kNode);
  const limitBox = sheet.getByRole('checkbox', { name: 'Максимальный размер карантина:', exact: true });
  // The group box lies over its controls in the page: clicks go to where each is drawn.
  const clickOn = async (locator) => {
    const box = await locator.boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await session.idle();
  };
  const typeOver = async (locator, text) => {
    await clickOn(locator);
    await page.keyboard.press('Control+A');
    await page.keyboard.type(text);
    await session.idle();
  };
  if (!(await limitBox.isChecked())) await clickOn(limitBox);
  assert.equal(await limitBox.isChecked(), true);
  // The two number boxes have no labels of their own: found by the stand-in's values, 200 and 50.
  const byValue = async (value) => {
    for (const box of await sheet.getByRole('textbox').all()) {
      if (await box.getAttribute('data-value') === value) {
        return sheet.locator(`[data-hwnd="${await box.getAttribute('data-hwnd')}"]`);
      }
    }
    assert.fail(`no box holds ${value}`);
  };
  const limit = await byValue('200');
  const threshold = await byValue('50');
  await typeOver(threshold, '7');
  await typeOver(limit, '5');
  assert.equal(await threshold.getAttribute('data-value'), '4',
    `the threshold stays below the limit of ${await limit.getAttribute('data-value')}`);
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
  await session.assertNoFailure('after the quarantine settings');
  const xml = session.daemonCommand(['print-section', '--section', '2']);
  assert.equal(ownValue(xml, 'SizeLimit'), '5', xml);
  assert.equal(ownValue(xml, 'FreeSpaceThreshold'), '4', xml);
  assert.equal(ownValue(xml, 'CheckSizeLimit'), 'yes', xml);
});
