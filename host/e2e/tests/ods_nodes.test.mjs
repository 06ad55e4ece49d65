// The on-demand scan group of the console's snap-in in a real browser, against the seeded
// service: a person expands "Проверка по требованию" and finds the predefined scans first, the
// rule generator nowhere, then the other tasks by name; starts a user task from its menu and
// watches it run to its end; starts another from its state page and follows its progress in the
// status bar; opens a task's statistics; deletes a user task.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

const kRoot = 'Антивирус Велтроны';
const kGroup = 'Проверка по требованию';

let session;
before(async () => { session = await openConsole({ args: ['--seed'] }); });
after(async () => { if (session) await session.close(); });

test('a person expands the on-demand group: the predefined scans first, no rule generator', async () => {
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
  const order = ['Full scan', 'Critical areas scan', 'Quarantine scan', 'Startup objects scan',
    'Application integrity check', 'Scan of the archive', 'Scan of the server group',
    'Scan of the web root'];
  assert.ok(at(order[0]) > at(kGroup), `the tasks under the group in ${JSON.stringify(names)}`);
  for (let i = 1; i < order.length; ++i) {
    assert.ok(at(order[i - 1]) >= 0 && at(order[i - 1]) < at(order[i]),
      `${order[i - 1]} before ${order[i]}: the predefined tasks first, then by name, in ${JSON.stringify(names)}`);
  }
  assert.equal(at('Rule generator'), -1, 'the rule generator is shown elsewhere');
});

// Right-clicks the task's node and clicks the menu item with the text.
async function runMenuItem(name, text) {
  const { page } = session;
  await page.keyboard.press('Escape');
  const node = page.getByRole('treeitem', { name, exact: true });
  await node.click({ position: { x: 30, y: 5 } });
  await session.idle();
  await node.click({ button: 'right', position: { x: 30, y: 5 } });
  await session.idle();
  const item = await session.textPoint(text);
  assert.ok(item, `the menu of ${name} offers ${text}: ${JSON.stringify(await session.texts())}`);
  await page.mouse.click(item.x, item.y);
  await session.idle();
}

// A text as the list shows it: whole, or cut with "...".
function shows(shown, text) {
  return shown.startsWith(text) || (shown.endsWith('...') && text.startsWith(shown.slice(0, -3)));
}

// The texts on the line of the result pane's row of the name (perhaps cut).
function rowTexts(name) {
  return session.page.evaluate((wanted) => {
    const shows = (shown, text) =>
      shown === text || (shown.endsWith('...') && text.startsWith(shown.slice(0, -3)));
    for (const w of window.__host.windows.values()) {
      const texts = [];
      const walk = (ops) => {
        for (const op of ops) {
          if (op.k === 7) texts.push(op);
          if (op.n) walk(op.n);
        }
      };
      for (const ops of w.ops.values()) walk(ops);
      const first = texts.find((op) => shows(op.tx, wanted) && op.tx !== wanted) ??
        texts.find((op) => op.tx === wanted);
      if (!first) continue;
      const line = texts.filter((op) => Math.abs(op.r[1] - first.r[1]) < 3 && op.r[0] > first.r[0]);
      if (line.length > 0) return line.map((op) => op.tx);
    }
    return [];
  }, name);
}

// Waits, moving the host's clock, until the row of the task shows a text starting with text.
async function waitRow(name, text, limitMs = 40000) {
  const end = Date.now() + limitMs;
  let row = await rowTexts(name);
  while (!row.some((shown) => shows(shown, text)) && Date.now() < end) {
    await session.advance(1000);
    await new Promise((resolve) => setTimeout(resolve, 200));
    row = await rowTexts(name);
  }
  assert.ok(row.some((shown) => shows(shown, text)), `${text} in the row of ${name}: ${JSON.stringify(row)}`);
}

// Starts the task from its menu and follows its row in the group's list until it is done.
async function runToTheEnd(name, start = 'Запустить') {
  await runMenuItem(name, start);
  await session.page.getByRole('treeitem', { name: kGroup, exact: true }).click({ position: { x: 30, y: 5 } });
  await session.idle();
  await waitRow(name, 'Выполняется');
  await waitRow(name, 'Завершена');
}

test('a person starts a user task and watches it run until it is done', async () => {
  await runToTheEnd('Scan of the shared folders');
  await session.assertNoFailure('the run of a user task');
});

// The text of the console's status bar: its panes as the snap-in set them ("|%40": a progress
// of 40 in the middle pane); null when it has none.
function statusBar() {
  return session.page.evaluate(() => {
    const bar = document.querySelector('[role="group"][aria-label^="|"]');
    return bar ? bar.getAttribute('aria-label') : null;
  });
}

// Waits, moving the host's clock, until the task's state page shows a text starting with text
// and the status bar passes check; the last texts and status bar.
async function waitPage(text, check, limitMs = 40000) {
  const end = Date.now() + limitMs;
  for (;;) {
    await session.idle();
    const texts = await session.texts();
    const bar = await statusBar();
    if (texts.some((shown) => shown.startsWith(text)) && check(bar)) return { texts, bar };
    assert.ok(Date.now() < end, `${text} with the status bar ${bar} in ${JSON.stringify(texts)}`);
    await session.advance(1000);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

test('a person starts a user task from its state page and follows its progress in the status bar', async () => {
  const { page } = session;
  await page.keyboard.press('Escape');
  await page.getByRole('treeitem', { name: 'Scan of the removable drives', exact: true })
    .click({ position: { x: 30, y: 5 } });
  await session.idle();
  await session.waitForText((texts) => texts.includes('Обзор и управление'));
  const start = await session.textPoint('Запустить');
  assert.ok(start, `the state page offers "Запустить": ${JSON.stringify(await session.texts())}`);
  await page.mouse.click(start.x, start.y);
  await session.idle();
  const progress = (bar) => /^\|%(\d+)$/.exec(bar ?? '');
  const running = await waitPage('Выполняется', (bar) => progress(bar) !== null);
  assert.ok(Number(progress(running.bar)[1]) <= 100, running.bar);
  const done = await waitPage('Завершена', (bar) => bar === '|');
  assert.ok(!done.texts.includes('Выполняется'), JSON.stringify(done.texts));
  await session.assertNoFailure('the run from the state page');
});

test('a person opens the statistics of the running integrity check', async () => {
  const { page } = session;
  const name = 'Application integrity check';
  await runMenuItem(name, 'Запустить задачу');
  await page.getByRole('treeitem', { name: kGroup, exact: true }).click({ position: { x: 30, y: 5 } });
  await session.idle();
  await waitRow(name, 'Выполняется');
  await runMenuItem('Application integrity check', 'Просмотреть статистику');
  const sheet = page.getByRole('dialog', { name: 'Статус выполнения задачи', exact: true });
  await sheet.waitFor({ timeout: 15000 });
  await session.idle();
  const texts = await session.texts();
  for (const row of ['Обнаружено угроз', 'Обнаружено зараженных объектов', 'Проверено объектов']) {
    assert.ok(texts.includes(row), `${row} in ${JSON.stringify(texts)}`);
  }
  assert.ok(texts.includes('Application integrity check'), 'the task name');
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
  await session.assertNoFailure('the statistics of the integrity check');
  await page.getByRole('treeitem', { name: kGroup, exact: true }).click({ position: { x: 30, y: 5 } });
  await session.idle();
  await waitRow(name, 'Завершена');
});

test('a person deletes a user task with "Да" and it leaves the tree', async () => {
  const { page } = session;
  const name = 'Scan of the archive';
  await runMenuItem(name, 'Удалить задачу');
  const question = page.getByRole('dialog', { name: 'Корвейн', exact: true });
  await question.waitFor({ timeout: 15000 });
  assert.ok((await session.texts()).includes('Вы действительно хотите удалить задачу?'));
  await question.getByRole('button', { name: 'Да', exact: true }).click();
  await session.idle();
  const node = page.getByRole('treeitem', { name, exact: true });
  const end = Date.now() + 20000;
  while ((await node.count()) > 0 && Date.now() < end) {
    await session.advance(1000);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  assert.equal(await node.count(), 0, 'the deleted task left the tree');
  assert.equal(await page.getByRole('treeitem', { name: 'Full scan', exact: true }).count(), 1,
               'the other tasks stay');
  await session.assertNoFailure('the deletion of a user task');
});
