// The journals in the program a person runs, against its service daemon: a person opens the
// properties of "Журналы", chooses "Критические события" for "Постоянная защита файлов", ОК, and
// the stand-in's reporting section holds that level for the component.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openSeededConsole } from '../harness.mjs';

const kProduct = '11.0.1.0';

let session;
before(async () => {
  session = await openSeededConsole();
  await session.waitForText((texts) => texts.includes(kProduct));
  await session.openTree('Антивирус Велтроны');
});
after(async () => { if (session) await session.close(); });

test('"Критические события" for "Постоянная защита файлов" reaches the reporting section', async () => {
  const { page } = session;
  const sheet = await session.openProperties('Журналы');
  await session.assertNoFailure('the journals properties');
  // The sheet opens on the real-time component; its level is the combo beside "Уровень:".
  const shown = await session.texts();
  assert.ok(shown.includes('Постоянная защита файлов') && shown.includes('Уровень:'), JSON.stringify(shown));
  const label = await session.textPoint('Уровень:');
  await page.mouse.click(label.x + 150, label.y);
  await session.idle();
  await session.clickText('Критические события');
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
  await session.assertNoFailure('after the journals properties');
  const section = session.daemonCommand(['print-section', '--section', '4']);
  const start = section.indexOf('<FileMonitorEventsStoreSettings>');
  assert.ok(start >= 0, section);
  const store = section.slice(start, section.indexOf('</FileMonitorEventsStoreSettings>', start));
  // The effective value of the lockable field is its first element.
  const level = /<EventSeverity>(\d+)<\/EventSeverity>/.exec(store);
  assert.equal(level && level[1], '1', store);
  assert.ok(store.includes('<UseCustomEvents>no</UseCustomEvents>'), store);
});
