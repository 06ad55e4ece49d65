// The drive list of another computer as the console a person runs keeps it: connected to
// server1 with an account through "Подключиться к другому компьютеру...", the settings read of
// its scan task (command 6) stores server1's drives, packed for the scan-scope editor, in the
// connection task data; with server1's daemon serving no WMI class there is none, and the
// connect failure is logged.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';
import { connectToServer1, kRemoteName, remotePrepare, startRemoteDaemon } from '../remote.mjs';

const kConnectLine = `EnumDrives caught exception during connect to '${kRemoteName}', HRESULT:0x`;

let folder;
before(() => { folder = fs.mkdtempSync(path.join(os.tmpdir(), 'host-e2e-drives-')); });
after(() => { fs.rmSync(folder, { recursive: true, force: true }); });

async function connectionData(session) {
  const response = await session.page.request.get(
    `${session.origin}/__test/connection-data?computer=${kRemoteName}`);
  assert.ok(response.ok(), `${response.status()} ${await response.text()}`);
  return response.json();
}

function logText(session) {
  const logs = path.join(session.host.runtime, 'console-host', 'log');
  if (!fs.existsSync(logs)) return '';
  return fs.readdirSync(logs).map((name) => fs.readFileSync(path.join(logs, name), 'utf8')).join('');
}

async function eventually(what, probe) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what} did not come`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

test("the settings read keeps server1's drives in the connection task data", async () => {
  const home = path.join(folder, 'with-wmi');
  fs.mkdirSync(home);
  const drives = ['c', 'd', 'e'].map((name) => {
    const dir = path.join(home, `drive-${name}`);
    fs.mkdirSync(dir);
    return dir;
  });
  const remote = await startRemoteDaemon(home, [
    '--drive', `C:=${drives[0]},fixed`, '--drive', `D:=${drives[1]},cdrom`,
    '--drive', `N:=${drives[2]},remote`, '--drive', `E:=${drives[2]},removable`]);
  const session = await openConsole({ args: ['--seed'], prepare: remotePrepare(remote) });
  try {
    await connectToServer1(session);
    const answer = await eventually('the drive list', async () => {
      const data = await connectionData(session);
      return Array.isArray(data.data) && data.data.length > 0 ? data : null;
    });
    assert.equal(answer.hr, 0);
    // Each drive as 9 elements: type, name, flag, six empty; network drives left out.
    assert.deepEqual(answer.data, [
      [3, 'C:', false, null, null, null, null, null, null],
      [19, 'D:', false, null, null, null, null, null, null],
      [4, 'E:', false, null, null, null, null, null, null],
    ]);
    assert.ok(!logText(session).includes(kConnectLine), 'no failed connect');
  } finally {
    await session.close();
    await remote.stop();
  }
});

test('without the WMI class of server1 there is no list and the connect is logged', async () => {
  const home = path.join(folder, 'without-wmi');
  fs.mkdirSync(home);
  const remote = await startRemoteDaemon(home, ['--no-wmi']);
  const session = await openConsole({ args: ['--seed'], prepare: remotePrepare(remote) });
  try {
    await connectToServer1(session);
    await eventually('the logged connect', async () => logText(session).includes(kConnectLine));
    const answer = await connectionData(session);
    assert.equal(answer.data, null, JSON.stringify(answer));
  } finally {
    await session.close();
    await remote.stop();
  }
});
