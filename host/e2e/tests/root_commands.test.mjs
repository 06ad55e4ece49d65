// The root's commands in the local console as a person uses them in a real browser, in the
// program a person runs: the context menu of the root stops the service (after Да to the
// question) and starts it again, a right changed in the access-rights editor is kept by the
// service stand-in, and the about box shows the stand-in's version; none shows a failure.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

const kStoppedText = 'Служба Антивируса Велтроны не запущена.';

// The project's version, which the stand-in reports as the product's.
function projectVersion() {
  const top = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..', 'CMakeLists.txt');
  const match = /project\(\s*\w+\s+VERSION\s+([0-9.]+)/.exec(fs.readFileSync(top, 'utf8'));
  assert.ok(match, 'the top CMakeLists.txt names a version');
  return match[1];
}

let session;
before(async () => { session = await openConsole({ args: ['--seed'] }); });
after(async () => { if (session) await session.close(); });

// Runs the root's command from its context menu; nothing shows a failure before or after.
async function runRootCommand(text) {
  await session.assertNoFailure(`before ${text}`);
  await session.runRootCommand(text);
  await session.assertNoFailure(text);
}

// Whether the texts shown, lines joined by blanks, hold the text.
async function shows(text) { return (await session.texts()).join(' ').includes(text); }

// Waits, the host's clock moving on, until the text shows (or, present false, goes).
async function waitForText(text, present = true) {
  for (let i = 0; i < 200; ++i) {
    await session.advance(100);
    if ((await shows(text)) === present) return;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  assert.fail(`${present ? 'no' : 'still'} ${text} in ${JSON.stringify(await session.texts())}`);
}

test('stopping the service after Да shows the stopped service, and starting connects again', async () => {
  const { page } = session;
  await runRootCommand('Остановить Антивирус');
  const question = page.getByRole('dialog', { name: 'Корвейн' });
  await question.waitFor();
  assert.ok(await shows('Вы действительно хотите остановить службу Антивируса Велтроны?'));
  await question.getByRole('button', { name: 'Да' }).click();
  await waitForText(kStoppedText);
  await session.assertNoFailure('the stopped service');

  await runRootCommand('Запустить Антивирус');
  await waitForText(kStoppedText, false);
  for (const button of ['Обновить', 'Журнал']) {
    assert.ok((await session.texts()).includes(button), `the dashboard's ${button} again`);
  }
  await session.waitForText((texts) => texts.includes('Продукт: 11.0.1.0'));
  await session.assertNoFailure('the started service');
});

test('a right changed in the rights editor is kept by the service', async () => {
  const { page } = session;
  const changed = 'D:(A;;GA;;;BA)(A;;GR;;;AU)';
  await runRootCommand('Изменить права пользователей...');
  let editor = page.getByRole('dialog', { name: 'Антивирус Велтроны' });
  await editor.waitFor();
  const field = editor.getByRole('textbox', { name: 'Разрешения (SDDL):' });
  // Full control for the service's own account and Administrators, generic rights mapped.
  assert.equal(await field.getAttribute('data-value'),
    `D:(A;;0xf03fe;;;S-1-22-1-${process.getuid()})(A;;0xf03fe;;;BA)`);
  await field.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(changed);
  await editor.getByRole('button', { name: 'ОК' }).click();
  await editor.waitFor({ state: 'detached' });
  await session.idle();

  await runRootCommand('Изменить права пользователей...');
  editor = page.getByRole('dialog', { name: 'Антивирус Велтроны' });
  await editor.waitFor();
  assert.equal(await editor.getByRole('textbox', { name: 'Разрешения (SDDL):' }).getAttribute('data-value'),
    'D:(A;;0xf03fe;;;BA)(A;;0x20288;;;AU)', 'read back from the service');
  await editor.getByRole('button', { name: 'Отмена' }).click();
  await editor.waitFor({ state: 'detached' });
});

test("the about box shows the stand-in's version", async () => {
  const { page } = session;
  await runRootCommand('О программе...');
  const about = page.getByRole('dialog', { name: 'О программе' });
  await about.waitFor();
  assert.ok(await shows(`Версия приложения: ${projectVersion()}`), JSON.stringify(await session.texts()));
  await about.getByRole('button', { name: 'ОК' }).click();
  await about.waitFor({ state: 'detached' });
});
