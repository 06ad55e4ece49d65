// A drop-down list in the program a person runs: on the cloud protection node's properties the
// person opens the authentication list of "Настройки соединения" with the mouse, sees its
// options over the sheet and clicks one, and the box shows it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

const kChoice = 'Использовать имя и пароль пользователя';

let session;
before(async () => {
  session = await openConsole({ args: ['--seed'] });
  await session.waitForText((texts) => texts.includes('11.0.1.0'));
});
after(async () => { if (session) await session.close(); });

test('a person picks an authentication method from the open list by mouse', async () => {
  const { page } = session;
  await session.openTree('Антивирус Велтроны', 'Постоянная защита');
  // Selected first, so that the menu is the node's own; on the start of its name, which the
  // tree pane cuts.
  const node = page.getByRole('treeitem', { name: 'Защита с использованием облачных технологий', exact: true });
  await node.click({ position: { x: 30, y: 5 } });
  await session.idle();
  await node.click({ button: 'right', position: { x: 30, y: 5 } });
  await session.idle();
  await session.waitForText((texts) => texts.includes('Запустить'));
  const properties = await session.textPoint('Свойства');
  assert.ok(properties, `the menu shows no "Свойства": ${JSON.stringify(await session.texts())}`);
  await page.mouse.click(properties.x, properties.y);
  await session.idle();
  const tab = page.getByRole('tab', { name: 'Настройки соединения', exact: true });
  await tab.waitFor({ timeout: 15000 });
  await tab.click();
  await session.idle();

  const combo = page.getByRole('combobox');
  assert.equal(await combo.count(), 1);
  assert.notEqual(await combo.getAttribute('aria-label'), kChoice, 'not the method yet');
  await combo.click();
  await session.idle();
  const list = page.getByRole('listbox');
  assert.equal(await list.count(), 1, 'the list is open');
  const option = list.getByRole('option', { name: kChoice, exact: true });
  assert.equal(await option.count(), 1, JSON.stringify(await session.texts()));
  // The list lies over the sheet, below the box, and draws its options.
  const [comboBox, listBox] = [await combo.boundingBox(), await list.boundingBox()];
  assert.ok(Math.abs(listBox.y - (comboBox.y + comboBox.height)) <= 1, JSON.stringify({ comboBox, listBox }));
  const drawn = await session.textPoint(kChoice);
  const optionBox = await option.boundingBox();
  assert.ok(drawn && drawn.y >= optionBox.y && drawn.y <= optionBox.y + optionBox.height,
    'the option is drawn where it is read');

  await option.click();
  await session.idle();
  await list.waitFor({ state: 'detached', timeout: 5000 });
  assert.equal(await combo.getAttribute('aria-label'), kChoice);
  assert.ok((await session.texts()).includes(kChoice));
  await session.assertNoFailure('the chosen method');
  await page.getByRole('button', { name: 'Отмена', exact: true }).click();
  await session.idle();
});
