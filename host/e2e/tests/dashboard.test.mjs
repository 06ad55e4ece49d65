// The root's product dashboard in the program a person runs, against the seeded service
// stand-in, in a real browser: it shows the on-access protection and the stand-in's version; a
// quarantine filled past its free-space threshold brings the orange threshold line with the next
// refresh; the title of the file protection selects its task, and the title of the databases the
// database update task with the root's branch closed, which it opens.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

let session;
before(async () => { session = await openConsole({ args: ['--seed'] }); });
after(async () => { if (session) await session.close(); });

const kThreshold = 'Порог свободного места карантина превышен на';

// Whether a shown text starts with the text.
function showsStart(texts, start) { return texts.some((text) => text.startsWith(start)); }

test('the dashboard shows the protection and the version of the stand-in', async () => {
  const texts = await session.waitForText((all) => all.includes('Постоянная защита файлов'));
  assert.ok(texts.includes('11.0.1.0'), `the version in ${JSON.stringify(texts)}`);
  for (const text of ['Защита', 'Обновление', 'Карантин', 'Базы актуальны', 'Критическое исправление модуля проверки']) {
    assert.ok(texts.includes(text), `${text} in ${JSON.stringify(texts)}`);
  }
  assert.ok(!showsStart(texts, kThreshold), 'the quarantine is within its limits');
  await session.assertNoFailure('the dashboard');
});

test('a quarantine past its threshold shows the orange line after the next refresh', async () => {
  await session.daemon('quarantine');
  let texts = await session.texts();
  for (let i = 0; i < 100 && !showsStart(texts, kThreshold); ++i) {
    await session.advance(1000);
    await new Promise((resolve) => setTimeout(resolve, 25));
    texts = await session.texts();
  }
  assert.ok(showsStart(texts, kThreshold), `the threshold line in ${JSON.stringify(texts)}`);
  await session.assertNoFailure('the full quarantine');
});

test('the title of the file protection selects its task', async () => {
  const { page } = session;
  const root = page.getByRole('treeitem', { name: 'Антивирус Велтроны', exact: true });
  await root.dblclick();
  await session.idle();
  // The title takes clicks on its text, at the left of its line.
  await page.getByText('Постоянная защита файлов', { exact: true }).click({ position: { x: 5, y: 5 } });
  await session.idle();
  await session.advance(100);
  // The task's view shows once its settings are loaded.
  const texts = await session.waitForText((all) => all.includes('Обзор и управление'));
  assert.ok(!texts.includes('Подключиться к другому компьютеру'), `the dashboard went: ${JSON.stringify(texts)}`);
  await session.assertNoFailure('the file protection task');
});

test('the title of the databases selects the database update task with the tree still closed', async () => {
  const { page } = session;
  // The previous test opened the root's branch: the console as it opens has it closed.
  const root = page.getByRole('treeitem', { name: 'Антивирус Велтроны', exact: true });
  await root.dblclick();
  await session.idle();
  await root.click();
  await session.waitForText((all) => all.includes('Обновление баз'));
  assert.equal(await page.getByRole('treeitem', { name: 'Обновление', exact: true }).count(), 0);
  await page.getByText('Обновление баз', { exact: true }).click({ position: { x: 5, y: 5 } });
  await session.idle();
  await session.advance(100);
  const texts = await session.texts();
  assert.ok(!texts.includes('Подключиться к другому компьютеру'), `the dashboard went: ${JSON.stringify(texts)}`);
  // The updates group selects its database update task.
  const selected = page.getByRole('treeitem', { name: 'Database update', exact: true, selected: true });
  assert.equal(await selected.count(), 1, `the database update selected in ${JSON.stringify(texts)}`);
  await session.assertNoFailure('the updates group');
});
