// The scan-area tree of the scope editor in the program a person runs, connected to server1
// with an account: in the on-access task's settings view (tree layout) a person expands
// "Мой компьютер", "Жесткие диски" and "C:", sees server1's folders, ticks one, selects another
// node and answers "Да": server1's task holds the folder as a scan area, in the task's overview.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';
import { connectToServer1, kRemoteName, remotePrepare, startRemoteDaemon } from '../remote.mjs';

const kRoot = 'Антивирус Велтроны';
const kTask = 'Постоянная защита файлов';
const kFolder = 'Документы';

let folder;
before(() => { folder = fs.mkdtempSync(path.join(os.tmpdir(), 'host-e2e-tree-')); });
after(() => { fs.rmSync(folder, { recursive: true, force: true }); });

// A click on the check box of the scope editor's tree item name: the box lies left of the item's
// icon, which lies left of its label.
async function tick(session, name) {
  const box = await session.page.getByRole('treeitem', { name, exact: true }).boundingBox();
  assert.ok(box, `${name} is shown`);
  await session.page.mouse.click(box.x - 25, box.y + box.height / 2);
  await session.idle();
}

// The task's editor in its settings view, through its tab.
async function openTask(session) {
  await session.page.getByRole('treeitem', { name: kTask, exact: true }).click();
  await session.idle();
  await session.waitForText((texts) => texts.includes('Настройка области защиты'));
  const tab = await session.textPoint('Настройка области защиты');
  await session.page.mouse.click(tab.x, tab.y);
  await session.idle();
  return session.texts();
}

test("a folder of server1 ticked in the tree becomes a scan area of server1's task", async () => {
  const home = path.join(folder, 'server');
  fs.mkdirSync(home);
  const drive = path.join(home, 'drive-c');
  fs.mkdirSync(path.join(drive, kFolder), { recursive: true });
  fs.mkdirSync(path.join(drive, 'Проекты'));
  fs.writeFileSync(path.join(drive, 'readme.txt'), 'x');
  const remote = await startRemoteDaemon(home, ['--drive', `C:=${drive},fixed`]);
  const session = await openConsole({ args: ['--seed'], prepare: remotePrepare(remote) });
  try {
    const { page } = session;
    await connectToServer1(session);
    const group = page.getByRole('treeitem', { name: 'Постоянная защита', exact: true });
    const root = page.getByRole('treeitem', { name: new RegExp(`^${kRoot} \\(${kRemoteName}`) });
    for (let i = 0; i < 3 && await group.count() === 0; ++i) {
      await root.dblclick();
      await session.idle();
      await new Promise((resolve) => setTimeout(resolve, 500));
      await session.idle();
    }
    if (await page.getByRole('treeitem', { name: kTask, exact: true }).count() === 0) {
      await group.dblclick();
      await session.idle();
    }
    // The drive list comes with the settings read: the task is opened again until C: shows.
    const disks = page.getByRole('treeitem', { name: 'Жесткие диски', exact: true });
    let texts = [];
    for (let i = 0; i < 20 && !texts.includes('C:'); ++i) {
      if (i > 0) {
        await group.click();
        await session.idle();
        await new Promise((resolve) => setTimeout(resolve, 250));
      }
      texts = await openTask(session);
      await disks.dblclick();
      await session.idle();
      texts = await session.texts();
    }
    assert.ok(texts.includes('Мой компьютер') && texts.includes('C:'), JSON.stringify(texts));
    await page.getByRole('treeitem', { name: 'C:', exact: true }).dblclick();
    await session.idle();
    texts = await session.waitForText((shown) => shown.includes(kFolder));
    assert.ok(texts.includes('Проекты') && texts.includes('readme.txt'), JSON.stringify(texts));
    assert.ok(texts.indexOf('Проекты') < texts.indexOf('readme.txt'), 'folders before files');
    // The task protects the whole hard disks at first: they are unticked, then the one folder
    // ticked.
    await tick(session, 'Жесткие диски');
    await tick(session, kFolder);
    await group.click();
    await session.idle();
    await session.waitForText((shown) => shown.includes('Параметры были изменены. Вы хотите сохранить изменения?'));
    await page.getByRole('button', { name: 'Да', exact: true }).click();
    await session.idle();
    await page.getByRole('treeitem', { name: kTask, exact: true }).click();
    await session.idle();
    await session.waitForText((shown) => shown.includes(`C:\\${kFolder}\\`));
    await session.assertNoFailure('after the save');
  } finally {
    await session.close();
    await remote.stop();
  }
});
