// The cloud reputation and script-checking nodes in the program a person runs, against its
// service daemon: on the cloud node's properties a person accepts the terms, chooses the given
// proxy with an address, port 70000 (it reads 65535), an account and a password, and the sheet
// shows them again when opened anew; on the script-checking node's properties the person allows,
// then blocks suspicious scripts, and the sheet shows each again.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

const kProduct = 'Продукт: 11.0.1.0';
const kNubis = 'Защита с использованием облачных технологий';
const kScript = 'Script checking';

let session;
before(async () => {
  session = await openConsole({ args: ['--seed'] });
  await session.waitForText((texts) => texts.includes(kProduct));
  const { page } = session;
  await page.getByRole('treeitem', { name: 'Антивирус Велтроны', exact: true }).dblclick();
  await session.idle();
  await page.getByRole('treeitem', { name: 'Постоянная защита', exact: true }).dblclick();
  await session.idle();
});
after(async () => { if (session) await session.close(); });

// The node's own sheet from its context menu; waits for the control given.
async function openProperties(node, control) {
  const { page } = session;
  await page.getByRole('treeitem', { name: node, exact: true }).click({ button: 'right' });
  await session.idle();
  await page.getByRole('menuitem', { name: 'Свойства', exact: true }).click();
  await session.idle();
  await control.waitFor({ timeout: 15000 });
}

test('a person sets the cloud service\'s terms and proxy and the service keeps them', async () => {
  const { page } = session;
  const consent = page.getByRole('checkbox', {
    name: 'Пользователь согласен с условиями предоставления услуг Nubis', exact: true });
  await openProperties(kNubis, consent);
  await consent.click();
  await session.idle();
  await page.getByRole('tab', { name: 'Настройки соединения', exact: true }).click();
  await session.idle();
  const given = page.getByRole('radio', { name: 'Использовать параметры указанного прокси-сервера', exact: true });
  await given.click();
  await session.idle();
  const address = page.getByRole('textbox', { name: 'Адрес:', exact: true });
  await address.fill('proxy.local');
  const port = page.getByRole('textbox', { name: 'Порт:', exact: true });
  await port.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type('70000');
  await session.idle();
  assert.equal(await port.inputValue(), '65535', 'the port is corrected while typing');
  await page.getByRole('textbox', { name: 'Имя пользователя:', exact: true }).fill('DOM\\proxyuser');
  await page.getByRole('textbox', { name: 'Пароль:', exact: true }).fill('Секрет-1');
  await session.idle();
  await page.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await consent.waitFor({ state: 'detached', timeout: 10000 });

  const again = page.getByRole('checkbox', {
    name: 'Пользователь согласен с условиями предоставления услуг Nubis', exact: true });
  await openProperties(kNubis, again);
  assert.equal(await again.getAttribute('aria-checked'), 'true', 'the service kept the consent');
  await page.getByRole('tab', { name: 'Настройки соединения', exact: true }).click();
  await session.idle();
  assert.equal(await given.getAttribute('aria-checked'), 'true', 'the service kept the proxy mode');
  assert.equal(await port.inputValue(), '65535');
  assert.equal(await page.getByRole('textbox', { name: 'Пароль:', exact: true }).inputValue(),
               '--------------------', 'the password is never shown');
  await page.getByRole('button', { name: 'Отмена', exact: true }).click();
  await session.idle();
  await session.assertNoFailure('after the cloud service\'s properties');
});

test('a person allows, then blocks suspicious scripts and the service keeps each', async () => {
  const { page } = session;
  for (const name of ['Разрешать выполнение', 'Блокировать выполнение']) {
    const radio = page.getByRole('radio', { name, exact: true });
    await openProperties(kScript, radio);
    await radio.click();
    await session.idle();
    await page.getByRole('button', { name: 'Применить', exact: true }).click();
    await session.idle();
    await page.getByRole('button', { name: 'ОК', exact: true }).click();
    await session.idle();
    await radio.waitFor({ state: 'detached', timeout: 10000 });
    await openProperties(kScript, radio);
    assert.equal(await radio.getAttribute('aria-checked'), 'true', `the service kept "${name}"`);
    await page.getByRole('button', { name: 'Отмена', exact: true }).click();
    await session.idle();
    await radio.waitFor({ state: 'detached', timeout: 10000 });
  }
  await session.assertNoFailure('after the script-checking properties');
});
