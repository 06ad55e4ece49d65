// The console file on the program's command line: a file saved in one run opens in the next on
// this computer, and with "/avserver:" the same file opens on the named computer, a second
// service daemon listening on loopback that the registry's hosts table names, reached through
// the remote connector program.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';
import { remotePrepare, startRemoteDaemon } from '../remote.mjs';

const kRoot = 'Антивирус Велтроны';
const kProduct = '11.0.1.0';

let folder;
let file;
let remote;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'host-e2e-file-'));
  file = path.join(folder, 'saved.msc');
});
after(async () => {
  if (remote) await remote.stop();
  fs.rmSync(folder, { recursive: true, force: true });
});

const connected = (texts) => texts.includes(kProduct);

test('a console file saved in one run opens in the next on this computer', async () => {
  const first = await openConsole({ args: ['--seed'] });
  try {
    await first.waitForText(connected);
    assert.equal(await first.saveConsole(file), 0, 'saved');
  } finally {
    await first.close();
  }
  assert.ok(fs.statSync(file).size > 0, 'the file is there');

  const second = await openConsole({ args: [file] });
  try {
    assert.equal(await second.page.getByRole('treeitem', { name: kRoot, exact: true }).count(), 1,
      'the root of this computer');
    await second.waitForText(connected);
  } finally {
    await second.close();
  }
});

test('with "/avserver:" the same file opens on the named computer', async () => {
  remote = await startRemoteDaemon(folder);
  const session = await openConsole({ args: [file, '/avserver:server1'], prepare: remotePrepare(remote) });
  try {
    const { page } = session;
    const root = page.getByRole('treeitem', { name: `${kRoot} (server1)`, exact: true });
    assert.equal(await root.count(), 1, `the root names the computer: ${JSON.stringify(await session.texts())}`);
    await session.waitForText(connected);
    // The file's view opens with the root expanded; a person expands it otherwise.
    if (await root.getAttribute('aria-expanded') !== 'true') {
      await root.dblclick();
      await session.idle();
    }
    assert.equal(await page.getByRole('treeitem', { name: 'Журналы', exact: true }).count(), 1,
      'the groups of the other computer');
  } finally {
    await session.close();
  }
});
