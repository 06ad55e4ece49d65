// The console's own snap-in, as the shipped program starts it (created by class id from the
// module beside the program), in a real browser: the scope tree shows the product and the result
// pane holds the dashboard, whose server the host found by the dashboard's class id.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

let session;
before(async () => { session = await openConsole({ args: ['--seed'] }); });
after(async () => { if (session) await session.close(); });

test("the scope tree shows the product and its root's dashboard", async () => {
  const texts = await session.texts();
  assert.ok(texts.includes('Антивирус Велтроны'), `the root in ${JSON.stringify(texts)}`);
  for (const button of ['Обновить', 'Журнал', 'Подключиться к компьютеру']) {
    assert.ok(texts.includes(button), `the dashboard's ${button}`);
  }
  assert.ok(!texts.includes('Образец'), 'not the sample snap-in');
});
