// The import wizard in the program a person runs, against its service daemon: the settings
// exported first, a value changed in the root's properties, then the import of the exported
// file (the warning on its welcome page, the result tree, the finish page); the service holds the
// exported value again.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { kDaemonProgram, openConsole } from '../harness.mjs';


let session;
let dataFolder;
let folder;
before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'import-wizard-'));
  session = await openConsole({
    args: (runtime) => ['--data', path.join(runtime, 'service')],
    prepare: (runtime) => {
      dataFolder = path.join(runtime, 'service');
      fs.mkdirSync(dataFolder, { recursive: true, mode: 0o700 });
    },
  });
  await session.waitForText((texts) => texts.some((text) => text.includes('11.0.1.0')));
});
after(async () => {
  if (session) await session.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// The process count of the Common section as the stand-in stores it.
function storedProcessCount() {
  const common = execFileSync(kDaemonProgram, ['print-section', '--section', '1', '--data', dataFolder],
    { encoding: 'utf8' });
  const found = /<ScalabilityProcessCount>\s*<[^>]*>(\d+)</.exec(common);
  assert.ok(found, common);
  return found[1];
}

// The page's texts as a person reads them: lines wrapped in a label joined again.
const shows = (phrase) => (texts) => texts.join(' ').includes(phrase);

async function next(page) {
  await page.getByRole('button', { name: 'Далее >', exact: true }).click();
  await session.idle();
}

async function closeWizard(page) {
  const close = page.getByRole('button', { name: 'Закрыть', exact: true });
  await close.click();
  await session.idle();
  await close.waitFor({ state: 'detached', timeout: 5000 });
}

async function choosePath(page, file) {
  await page.getByRole('textbox').first().click();
  await page.keyboard.type(file);
  await session.idle();
  await next(page);
}

test('a person imports the settings exported before a change', async () => {
  const { page } = session;
  const file = path.join(folder, 'settings.xml');
  const exported = storedProcessCount();

  await session.runRootCommand('Экспортировать параметры...');
  await session.waitForText(shows('Добро пожаловать в мастер экспорта параметров Корвейна.'));
  await next(page);
  await choosePath(page, file);
  await session.waitForText((texts) => texts.includes('Параметры приложения'));
  await next(page);
  await session.waitForText(shows('Экспорт параметров приложения завершен.'));
  await closeWizard(page);

  await page.getByText('Свойства', { exact: true }).click({ position: { x: 5, y: 5 } });
  await session.idle();
  const sheet = page.getByRole('dialog', { name: 'Свойства: Антивирус Велтроны', exact: true })
    .filter({ has: page.getByRole('button', { name: 'ОК', exact: true }) });
  await sheet.waitFor({ timeout: 15000 });
  await session.idle();
  await page.getByRole('radio', { name: 'Задать количество рабочих процессов вручную', exact: true }).click();
  await session.idle();
  const count = page.getByRole('textbox', { name: 'Максимальное число активных процессов:', exact: true });
  const changed = exported === '3' ? '4' : '3';
  await count.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(changed);
  await session.idle();
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
  assert.equal(storedProcessCount(), changed);

  await session.runRootCommand('Импортировать параметры...');
  await session.waitForText(shows('Добро пожаловать в мастер импорта параметров Корвейна.'));
  await session.waitForText(
    shows('После импорта параметров восстановление текущих параметров приложения будет невозможно.'));
  await next(page);
  await choosePath(page, file);
  await session.waitForText((texts) => texts.includes('Параметры приложения'), 15000);
  await next(page);
  await session.waitForText(shows('Импорт параметров приложения завершен.'));
  await closeWizard(page);
  await session.assertNoFailure('after the import');
  assert.equal(storedProcessCount(), exported);
});
