// The console's own snap-in as the shipped program starts it (created by class id from the module
// beside the program, against the service daemon the program starts), in a real browser: the
// scope tree shows the product; while the daemon is held the root shows the message view, then
// the dashboard with the daemon's product data, and a person expands it to the groups of its
// components; a person stops the service from the dashboard, which then reads that it is not
// running.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

const kRoot = 'Антивирус Велтроны';
const kGroups = ['Постоянная защита', 'Защита сетевых хранилищ', 'Журналы'];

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
  assert.ok(!texts.some((text) => text.startsWith('Продукт: ')), 'no dashboard yet');

  await session.daemon('go');
  texts = await session.waitForText((all) => all.some((text) => text.startsWith('Продукт: ')));
  assert.ok(!texts.includes('Соединение с приложением...'), 'the message view went');
  assert.ok(texts.includes('Продукт: 11.0.1.0'), `the daemon's product in ${JSON.stringify(texts)}`);
  assert.ok(texts.includes('Постоянная защита: On-access file protection, состояние 0'), 'its on-access task');

  await root.dblclick();
  await session.idle();
  assert.equal(await root.getAttribute('aria-expanded'), 'true', 'the person expanded it');
  for (const group of kGroups) {
    assert.equal(await page.getByRole('treeitem', { name: group, exact: true }).count(), 1, group);
  }
});

test('a person stops the service from the dashboard, which then reads that it is not running', async () => {
  const { page } = session;
  await page.getByRole('button', { name: 'Остановить службу' }).click();
  await session.idle();
  const question = page.getByRole('dialog', { name: 'Корвейн' });
  assert.equal(await question.count(), 1, 'the question under the product caption');
  assert.ok((await session.texts()).join(' ').includes('Вы действительно хотите остановить службу Антивируса Велтроны?'));
  await question.getByRole('button', { name: 'Да' }).click();
  const texts = await session.waitForText((all) => all.some((text) => text.startsWith('Служба Антивируса')));
  assert.ok(texts.includes('Служба Антивируса Велтроны не запущена.'), `the dashboard's text in ${JSON.stringify(texts)}`);
  for (const group of kGroups) {
    assert.equal(await page.getByRole('treeitem', { name: group, exact: true }).count(), 0, `${group} went`);
  }
});
