// The console file through the frame's console menu in a real browser: "Сохранить как..." writes
// the file through the file dialog a person answers, and the host started again with the file's
// path opens the snap-in from it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

const kRoot = 'Антивирус Велтроны';

let folder;
before(() => { folder = fs.mkdtempSync(path.join(os.tmpdir(), 'console-file-')); });
after(() => { fs.rmSync(folder, { recursive: true, force: true }); });

test('save as writes the console file, and the host opens it again', async () => {
  const file = path.join(folder, 'console.msc');
  let session = await openConsole({ args: ['--seed'] });
  try {
    assert.ok((await session.texts()).includes(kRoot), 'the snap-in is loaded');
    await session.openConsoleMenu(kRoot);
    // "Сохранить &как..." by its mnemonic.
    await session.page.keyboard.type('к');
    await session.idle();
    const dialog = session.page.getByRole('dialog', { name: 'Сохранить как' });
    assert.equal(await dialog.count(), 1, 'the save dialog asks for a name');
    await dialog.getByRole('textbox').first().click();
    await session.page.keyboard.type(file);
    await session.page.keyboard.press('Enter');
    await session.idle();
    assert.equal(await dialog.count(), 0, 'the dialog closed');
    assert.ok(fs.existsSync(file), 'the file is written');
  } finally {
    await session.close();
  }

  session = await openConsole({ args: ['--seed', file] });
  try {
    assert.ok((await session.texts()).includes(kRoot), 'the snap-in comes from the file');
    await session.openConsoleMenu(kRoot);
    // "&Сохранить" goes to the file opened, asking nothing.
    const before = fs.statSync(file).mtimeMs;
    await new Promise((resolve) => setTimeout(resolve, 20));
    await session.page.keyboard.type('с');
    await session.idle();
    assert.equal(await session.page.getByRole('dialog', { name: 'Сохранить как' }).count(), 0);
    assert.ok(fs.statSync(file).mtimeMs > before, 'saved again to the same file');
  } finally {
    await session.close();
  }
});
