// The application's properties in the program a person runs, against its service daemon: the
// process count and the traced components are set, a wrong component is refused and corrected,
// OK saves under the wait dialog and the stand-in holds the values; a field the policy locks
// shows the policy's value, disabled, and the pointer resting on it tells why; the tiered-storage
// sheet stores the chosen HSM kind.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { kDaemonProgram, openConsole } from '../harness.mjs';


let session;
let dataFolder;
before(async () => {
  session = await openConsole({
    args: (runtime) => ['--data', path.join(runtime, 'service')],
    prepare: (runtime) => {
      dataFolder = path.join(runtime, 'service');
      fs.mkdirSync(dataFolder, { recursive: true, mode: 0o700 });
      execFileSync(kDaemonProgram, ['lock-common', '--data', dataFolder]);
    },
  });
  await session.waitForText((texts) => texts.some((text) => text.includes('11.0.1.0')));
});
after(async () => { if (session) await session.close(); });

// The section as the stand-in stores it, in XML.
function storedSection(section) {
  return execFileSync(kDaemonProgram, ['print-section', '--section', String(section), '--data', dataFolder],
    { encoding: 'utf8' });
}


async function openSheet(open, title) {
  await open();
  await session.idle();
  const sheet = session.page.getByRole('dialog', { name: title, exact: true })
    .filter({ has: session.page.getByRole('button', { name: 'ОК', exact: true }) });
  await sheet.waitFor({ timeout: 15000 });
  await session.idle();
  await session.assertNoFailure(title);
  return sheet;
}

test('the process count and the traced components reach the service', async () => {
  const { page } = session;
  const sheet = await openSheet(() => page.getByText('Свойства', { exact: true }).click({ position: { x: 5, y: 5 } }),
    'Свойства: Антивирус Велтроны');
  await page.getByRole('radio', { name: 'Задать количество рабочих процессов вручную', exact: true }).click();
  await session.idle();
  await session.typeInto(page.getByRole('textbox', { name: 'Максимальное число активных процессов:', exact: true }), '3');

  // The policy locks the recovery count: it shows the policy's value and stays disabled.
  const locked = page.getByRole('textbox', { name: 'Выполнять восстановление проверок по требованию не более:', exact: true });
  assert.equal(await locked.getAttribute('aria-disabled'), 'true');
  assert.equal(await locked.getAttribute('data-value'), '5');
  // Resting the pointer on it, inside its group box, tells why.
  const kPolicyText = 'Изменение этого параметра запрещено текущей политикой.';
  const place = await locked.boundingBox();
  await page.mouse.move(place.x + place.width / 2, place.y + place.height / 2);
  await session.idle();
  await session.advance(1000);
  await session.idle();
  assert.ok((await session.texts()).includes(kPolicyText), JSON.stringify(await session.texts()));
  await page.mouse.move(5, 5);
  await session.idle();

  await sheet.getByRole('tab', { name: 'Диагностика сбоев', exact: true }).click();
  await session.idle();
  const components = page.getByRole('textbox', { name: 'Отлаживаемые компоненты:', exact: true });
  await session.typeInto(components, 'gui,foo');
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  const warning = page.getByRole('dialog', { name: 'Корвейн', exact: true });
  await warning.waitFor({ timeout: 15000 });
  assert.ok((await session.texts()).includes('Компонент foo не найден в списке отлаживаемых компонентов.'),
    JSON.stringify(await session.texts()));
  await warning.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await session.typeInto(components, 'gui');

  // The wait dialog shows while the service has not answered.
  await session.daemon('hold');
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await page.getByRole('dialog', { name: 'Сохранение параметров', exact: true }).waitFor({ timeout: 15000 });
  await session.daemon('go');
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
  await session.assertNoFailure('after OK');

  const common = storedSection(1);
  assert.match(common, /<ScalabilityProcessCount>\s*<[^>]*>3</, common);
  assert.match(common, /<TraceSubsystems>\s*<[^>]*>gui</, common);
});

test('the tiered-storage sheet stores the HSM kind chosen', async () => {
  const { page } = session;
  const sheet = await openSheet(() => session.runRootCommand('Иерархическое хранилище...'), 'HSM-system settings');
  await page.getByRole('radio', { name: 'HSM client uses Reparse points', exact: true }).click();
  await session.idle();
  await sheet.getByRole('button', { name: 'ОК', exact: true }).click();
  await session.idle();
  await sheet.waitFor({ state: 'detached', timeout: 15000 });
  assert.match(storedSection(9), /<ActionType>\s*<[^>]*>3</, storedSection(9));
});
