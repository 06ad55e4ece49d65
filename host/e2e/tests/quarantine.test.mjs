// The quarantine in the program a person runs, against its service daemon with the quarantine
// component: a person selects "Карантин", adds a real file through "&Добавить..." with "Удалять
// файлы после добавления" ticked in the file dialog, and the stand-in holds the new object while
// the file is gone.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { openSeededConsole } from '../harness.mjs';

const kRoot = 'Антивирус Велтроны';
const kNode = 'Карантин';

let session;
let folder;
before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quarantine-e2e-'));
  session = await openSeededConsole({ seedArgs: ['--components', '1,2,3,5,10,11,12'] });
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
