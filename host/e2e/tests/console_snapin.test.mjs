// The console's own snap-in as the shipped program starts it (created by class id from the module
// beside the program, against the service daemon the program starts), in a real browser: the
// scope tree shows the product; while the daemon is held the root shows the message view, then
// the dashboard with the daemon's product data, and a person expands it to the groups of its
// components; a person stops the service from the dashboard: with the daemon held the wait dialog
// shows only after 800 ms with a moving clock, and once the daemon answers the dashboard reads
// that the service is not running, and starting it again brings the product data back; the
// daemon ends with the program.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

const kRoot = 'Антивирус Велтроны';
const kGroups = ['Постоянная защита', 'Защита сетевых хранилищ', 'Проверка по требованию', 'Журналы'];

let session;
before(async () => { session = await openConsole({ args: ['--seed', '--daemon-held'] }); });
after(async () => { if (session) await session.close(); });

test('the root shows the message view while it connects, then the dashboard; a person expands it and sees the groups', async () => {
  const { page } = session;
  const root = page.getByRole('treeitem', { name: kRoot, exact: true });
  assert.equal(await root.count(), 1, 'the scope tree shows the product');
  // The selected root connects at once; the held daemon keeps the connection waiting.
  let texts = await session.texts();
  assert.ok(!texts.includes('Образец'), 'not the sample snap-in');
  assert.ok(texts.includes('Соединение с приложением...'), `the message view's title in ${JSON.stringify(texts)}`);
  assert.ok(texts.includes('Устанавливается соединение, пожалуйста, подождите...'), 'its body');
  assert.ok(!texts.includes('Постоянная защита файлов'), 'no dashboard yet');

  await session.daemon('go');
  texts = await session.waitForText((all) => all.includes('Постоянная защита файлов'));
  assert.ok(!texts.includes('Соединение с приложением...'), 'the message view went');
  assert.ok(texts.includes('11.0.1.0'), `the daemon's product version in ${JSON.stringify(texts)}`);
  assert.ok(texts.includes('Остановить Антивирус'), 'the dashboard offers to stop the service');

  await root.dblclick();
  await session.idle();
  assert.equal(await root.getAttribute('aria-expanded'), 'true', 'the person expanded it');
  for (const group of kGroups) {
    assert.equal(await page.getByRole('treeitem', { name: group, exact: true }).count(), 1, group);
  }
});

test('a person stops the service: the wait dialog shows after 800 ms while the daemon is held, then the dashboard reads that the service is not running', async () => {
  const { page } = session;
  try {
    await page.getByText('Остановить Антивирус', { exact: true }).click({ position: { x: 5, y: 5 } });
    await session.idle();
    const question = page.getByRole('dialog', { name: 'Корвейн' });
    assert.equal(await question.count(), 1, 'the question under the product caption');
    assert.ok((await session.texts()).join(' ').includes('Вы действительно хотите остановить службу Антивируса Велтроны?'));
    await session.daemon('hold');
    await question.getByRole('button', { name: 'Да' }).click();
    await session.idle();

    const dialog = page.getByRole('dialog', { name: 'Остановка приложения' });
    const before = await page.screenshot();
    await session.advance(799);
    assert.equal(await session.onScreen(dialog), false, 'nothing is seen before 800 ms');
    assert.ok(before.equals(await page.screenshot()), 'the screen is as it was at the click');
    await session.advance(1);
    assert.equal(await session.onScreen(dialog), true, `shown once 800 ms passed: ${JSON.stringify(await session.texts())}`);
    assert.ok((await session.texts()).join(' ').includes('Выполняется остановка приложения, пожалуйста, подождите...'));
    assert.equal(await dialog.getByRole('button', { name: 'Отмена' }).count(), 0, 'no Cancel');
    // The clock's frames come on the virtual clock's timer and show the time of day, so its
    // second hand moves between frames a real second apart while the text stays.
    const clip = await dialog.boundingBox();
    const frames = [await page.screenshot({ clip })];
    for (let i = 0; i < 3; ++i) {
      await new Promise((resolve) => setTimeout(resolve, 1100));
      await session.advance(1000);
      frames.push(await page.screenshot({ clip }));
    }
    for (let i = 1; i < frames.length; ++i) {
      assert.ok(!frames[i].equals(frames[i - 1]), `frame ${i} differs from the one before`);
    }
    await session.advance(5000);
    assert.equal(await session.onScreen(dialog), true, 'still waiting for the held daemon');
  } finally {
    // A failed check leaves no held daemon behind.
    await session.daemon('go');
  }
  const texts = await session.waitForText((all) => all.includes('Служба Антивируса Велтроны не запущена.'));
  assert.equal(await page.getByRole('dialog', { name: 'Остановка приложения' }).count(), 0, 'the wait dialog closed');
  assert.ok(texts.includes('Запустить Антивирус'), `the dashboard offers the start in ${JSON.stringify(texts)}`);
  for (const group of kGroups) {
    assert.equal(await page.getByRole('treeitem', { name: group, exact: true }).count(), 0, `${group} went`);
  }
  await session.assertNoFailure('the stopped service');
});

test('a person starts the service again from the dashboard and sees the product data', async () => {
  const { page } = session;
  await page.getByText('Запустить Антивирус', { exact: true }).click({ position: { x: 5, y: 5 } });
  await session.idle();
  // The start's wait dialog asks the service on its timer, which runs on the program's clock.
  let texts = await session.texts();
  for (let i = 0; i < 200 && !texts.includes('Остановить Антивирус'); ++i) {
    await session.advance(100);
    await new Promise((resolve) => setTimeout(resolve, 25));
    texts = await session.texts();
  }
  assert.ok(texts.includes('11.0.1.0'), JSON.stringify(texts));
  assert.ok(!texts.includes('Служба Антивируса Велтроны не запущена.'), JSON.stringify(texts));
  await session.assertNoFailure('the started service');
});

test('the program stops its daemon when it ends', async () => {
  const pid = await session.daemon('go');
  assert.ok(pid > 0);
  process.kill(pid, 0);
  const ending = session;
  session = null;
  await ending.close();
  assert.throws(() => process.kill(pid, 0), { code: 'ESRCH' }, 'the daemon ended with the program');
});
