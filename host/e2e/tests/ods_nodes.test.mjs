// The on-demand scan group of the console's snap-in in a real browser, against the seeded
// service: a person expands "Проверка по требованию" and finds the integrity check first, the
// rule generator nowhere, then the other tasks by name.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

const kRoot = 'Антивирус Велтроны';
const kGroup = 'Проверка по требованию';

let session;
before(async () => { session = await openConsole({ args: ['--seed'] }); });
after(async () => { if (session) await session.close(); });

test('a person expands the on-demand group: the integrity check first, no rule generator', async () => {
  const { page } = session;
  await session.waitForText((all) => all.includes('Постоянная защита файлов'));
  const root = page.getByRole('treeitem', { name: kRoot, exact: true });
  await root.dblclick();
  await session.idle();
  const group = page.getByRole('treeitem', { name: kGroup, exact: true });
  assert.equal(await group.count(), 1, 'the group is there');
  await group.dblclick();
  await session.idle();
  assert.equal(await group.getAttribute('aria-expanded'), 'true', 'the person expanded it');
  const names = await page.getByRole('treeitem').evaluateAll(
    (items) => items.map((item) => item.getAttribute('aria-label') ?? item.textContent ?? ''));
  const at = (name) => names.findIndex((text) => text.trim() === name);
  assert.ok(at('Application integrity check') > at(kGroup), `the tasks under the group in ${JSON.stringify(names)}`);
  assert.ok(at('Application integrity check') < at('Critical areas scan'), 'the integrity check first');
  assert.ok(at('Critical areas scan') < at('Full scan'), 'then by name');
  assert.ok(at('Full scan') < at('Scan of the web root'), 'user tasks among them by name');
  assert.equal(at('Rule generator'), -1, 'the rule generator is shown elsewhere');
});
