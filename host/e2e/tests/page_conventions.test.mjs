// The page as a person expects of a desktop console: the frame fills the page, the page has
// its icon, Alt and F10 open the menu bar; in the program a person runs, Shift+F10 and the
// context-menu key open the context menu and a property sheet closes with OK, Cancel and Esc;
// a second console on another port in the same browser keeps its own session.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { kTestSnapInProgram, openConsole, startHost } from '../harness.mjs';

// The program a person runs, beside the test build.
const shippedProgram = path.join(path.dirname(process.env.HOST_TESTING_PROGRAM || '.'), 'host');

let session;
before(async () => { session = await openConsole({ program: kTestSnapInProgram, args: ['--seed', '--snapin', 'sample'] }); });
after(async () => { if (session) await session.close(); });

// The windows on the page as the page stacks them, the topmost first.
function windows(page) {
  return page.evaluate(() => [...window.__host.windows.values()]
    .map((w) => ({ left: w.left, top: w.top, width: w.width, height: w.height, z: Number(w.el.style.zIndex) }))
    .sort((a, b) => b.z - a.z));
}

async function shown(text) {
  await session.idle();
  return (await session.texts()).includes(text);
}

test('the frame fills the page', async () => {
  const { page } = session;
  const viewport = page.viewportSize();
  const [frame] = await windows(page);
  assert.deepEqual([frame.left, frame.top, frame.width, frame.height], [0, 0, viewport.width, viewport.height]);
  await page.setViewportSize({ width: 1100, height: 700 });
  // The size goes over the page's socket: its frame follows.
  await page.waitForFunction(() => [...window.__host.windows.values()].some((w) => w.width === 1100));
  await session.idle();
  const [resized] = await windows(page);
  assert.deepEqual([resized.width, resized.height], [1100, 700], 'no band is left under it');
  await page.setViewportSize(viewport);
  await page.waitForFunction((w) => [...window.__host.windows.values()].some((x) => x.width === w), viewport.width);
});

test('the page has its icon', async () => {
  const { page } = session;
  const href = await page.locator('link[rel="icon"]').getAttribute('href');
  const icon = await page.request.get(new URL(href, session.origin).href);
  assert.equal(icon.status(), 200);
  assert.equal(icon.headers()['content-type'], 'image/svg+xml');
});

test('Alt and F10 open the menu bar', async () => {
  const { page } = session;
  for (const key of ['Alt', 'F10']) {
    await page.getByRole('treeitem').first().click();
    await session.idle();
    const before = (await windows(page)).length;
    await page.keyboard.press(key);
    assert.ok(await shown('Открыть...'), `${key}: the console menu shows`);
    assert.equal((await windows(page)).length, before + 1, `${key}: one menu opened`);
    await page.keyboard.press('Escape');
    await session.idle();
    assert.equal((await windows(page)).length, before, `${key}: Esc closed it`);
  }
});

// The program a person runs has no test routes: its page is watched until it shows the state.
function count(page) { return page.evaluate(() => window.__host.windows.size); }
function waitForCount(page, n) {
  return page.waitForFunction((want) => window.__host.windows.size === want, n, { timeout: 10000 });
}
function waitForText(page, text) {
  return page.waitForFunction((want) => window.__host.texts().includes(want), text, { timeout: 10000 });
}

test("Shift+F10 and the context-menu key open the item's menu; the root's sheet closes", async () => {
  const console = await startHost({
    program: shippedProgram,
    args: (runtime) => ['--seed', '--data', path.join(runtime, 'data')],
  });
  const context = await session.browser.newContext({ viewport: { width: 1280, height: 800 } });
  try {
    const page = await context.newPage();
    await page.goto(console.address);
    const root = page.getByRole('treeitem').first();
    await root.waitFor();
    const frames = await count(page);
    await root.click({ button: 'right' });
    await waitForCount(page, frames + 1);
    await waitForText(page, 'О программе...');
    await page.keyboard.press('Escape');
    await waitForCount(page, frames);
    for (const key of ['Shift+F10', 'ContextMenu']) {
      await root.click();
      await page.keyboard.press(key);
      await waitForCount(page, frames + 1);
      await waitForText(page, 'О программе...');
      const [menu] = await windows(page);
      const box = await root.boundingBox();
      assert.ok(menu.top >= box.y + box.height - 1, `${key}: the menu opens under the item`);
      await page.keyboard.press('Escape');
      await waitForCount(page, frames);
    }
    // The root's sheet (the error page while the service's settings do not come, or its pages)
    // closes with OK, Cancel and Esc.
    for (const close of ['ОК', 'Отмена', 'Escape']) {
      await page.getByText('Свойства', { exact: true }).first().click({ position: { x: 5, y: 5 } });
      await waitForCount(page, frames + 1);
      if (close === 'Escape') await page.keyboard.press('Escape');
      else await page.getByRole('button', { name: close, exact: true }).last().click();
      await waitForCount(page, frames);
    }
  } finally {
    await context.close();
    await console.stop();
  }
});

test('a second console on another port in the same browser keeps its own session', async () => {
  const first = await startHost({ program: kTestSnapInProgram, args: ['--seed', '--snapin', 'sample'] });
  const second = await startHost({ program: kTestSnapInProgram, args: ['--seed', '--snapin', 'sample'] });
  const context = await session.browser.newContext();
  try {
    const one = await context.newPage();
    await one.goto(first.address);
    await one.waitForFunction(() => document.querySelector('[role=treeitem]'));
    const two = await context.newPage();
    await two.goto(second.address);
    await two.waitForFunction(() => document.querySelector('[role=treeitem]'));
    const names = (await context.cookies()).map((c) => c.name);
    assert.equal(new Set(names).size, 2, `a cookie of each console's own: ${names}`);
    // The first console's page keeps its session: a reload opens it again.
    const again = await one.reload();
    assert.equal(again.status(), 200);
    await one.waitForFunction(() => document.querySelector('[role=treeitem]'));
  } finally {
    await context.close();
    await first.stop();
    await second.stop();
  }
});
