// The export wizard in the program a person runs, against its service daemon: the welcome page,
// a typed path, the result tree with its three groups, the finish page and Закрыть; the file the
// service wrote is there with the settings document. With the service refusing exports the
// error page shows and a file that was there keeps its bytes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

const kProduct = '11.0.1.0';

let session;
let folder;
before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'export-wizard-'));
  session = await openConsole({ args: ['--seed'] });
  await session.waitForText((texts) => texts.includes(kProduct));
});
after(async () => {
  if (session) await session.close();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

// The page's texts as a person reads them: lines wrapped in a label joined again.
const shows = (phrase) => (texts) => texts.join(' ').includes(phrase);

async function next(page) {
  await page.getByRole('button', { name: 'Далее >', exact: true }).click();
  await session.idle();
}

test('a person exports the settings of the whole application', async () => {
  const { page } = session;
  const file = path.join(folder, 'settings.xml');
  await session.runRootCommand('&Экспортировать параметры...'.replace('&', ''));
  await session.waitForText(shows('Добро пожаловать в мастер экспорта параметров Корвейна.'));
  await next(page);
  await page.getByRole('textbox').first().click();
  await page.keyboard.type(file);
  await session.idle();
  await next(page);
  await session.waitForText((texts) => texts.includes('Параметры приложения') &&
    texts.includes('Параметры задач') && texts.includes('Шаблоны задач'));
  await next(page);
  await session.waitForText(shows('Экспорт параметров приложения завершен.'));
  const close = page.getByRole('button', { name: 'Закрыть', exact: true });
  await close.click();
  await session.idle();
  await close.waitFor({ state: 'detached', timeout: 5000 });
  await session.assertNoFailure('after the export');
  const written = fs.readFileSync(file, 'utf8');
  assert.ok(written.includes('Settings'), written.slice(0, 200));
  assert.deepEqual(fs.readdirSync(folder), ['settings.xml']);
});

test('a refused export ends on the error page and leaves the file that was there', async () => {
  const failing = await openConsole({ args: ['--seed', '--fail-exports', '80004005'] });
  try {
    await failing.waitForText((texts) => texts.includes(kProduct));
    const file = path.join(folder, 'kept.xml');
    fs.writeFileSync(file, 'old bytes');
    const before = fs.readdirSync(folder).sort();
    await failing.runRootCommand('Экспортировать параметры...');
    await failing.waitForText(shows('Добро пожаловать в мастер экспорта параметров Корвейна.'));
    const next = async () => {
      await failing.page.getByRole('button', { name: 'Далее >', exact: true }).click();
      await failing.idle();
    };
    await next();
    await failing.page.getByRole('textbox').first().click();
    await failing.page.keyboard.type(file);
    await failing.idle();
    await next();
    await failing.waitForText(shows('Ошибка экспорта параметров приложения.'));
    assert.equal(fs.readFileSync(file, 'utf8'), 'old bytes');
    assert.deepEqual(fs.readdirSync(folder).sort(), before, 'nothing is left beside it');
    const close = failing.page.getByRole('button', { name: 'Закрыть', exact: true });
    await close.click();
    await failing.idle();
    await close.waitFor({ state: 'detached', timeout: 5000 });
  } finally {
    await failing.close();
  }
});
