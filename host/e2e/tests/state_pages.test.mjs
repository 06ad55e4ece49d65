// The task state pages in the program a person runs, against its service daemon: a person
// selects the script-checking node and the cloud node, reads the state with its indicator and
// colour, clicks "Запустить" on the page and sees "Остановить" and "Приостановить" with the green
// indicator as the stand-in runs the task, and switches the cloud task's statistics between the
// full and the short list.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { openConsole } from '../harness.mjs';

const kProduct = '11.0.1.0';
const kCloud = 'Защита с использованием облачных технологий';
const kScripts = 'Script checking';
// The status colours as COLORREFs.
const kBlack = 0x000000;
const kAmber = 0x058dc8;

let session;
before(async () => {
  session = await openConsole({
    args: (runtime) => ['--data', path.join(runtime, 'service'), '--seed'],
  });
  await session.waitForText((texts) => texts.includes(kProduct));
  await session.openTree('Антивирус Велтроны', 'Постоянная защита');
});
after(async () => { if (session) await session.close(); });

// What the state page shows, from the window that draws "Статус задачи:": its texts with their
// page points, the status (the text right of that label) with its colour, and the light drawn
// beside the "Управление" caption ('g', 'y', 'r' or null).
function look() {
  return session.page.evaluate(() => {
    for (const w of window.__host.windows.values()) {
      const lines = [];
      const images = [];
      let caption = null;
      let label = null;
      const walk = (ops, dx, dy) => {
        for (const op of ops) {
          const [l, t, r, b] = op.r;
          const rect = [l + dx, t + dy, r + dx, b + dy];
          if (op.k === 7) {
            if (op.tx === 'Управление') caption = rect;
            if (op.tx === 'Статус задачи:') label = rect;
            lines.push({ rect, text: op.tx, colour: op.tc });
          }
          if (op.k === 8 && op.px) images.push({ rect, px: op.px });
          if (op.n) walk(op.n, dx + op.r[0] - op.src[0], dy + op.r[1] - op.src[1]);
        }
      };
      // Each window's ops are in its own client coordinates; its layer places it.
      for (const layer of w.layers) {
        const ops = w.ops.get(layer.id);
        if (ops) walk(ops, layer.x, layer.y);
      }
      if (!label) continue;
      let light = null;
      if (caption) {
        const middle = (caption[1] + caption[3]) / 2;
        let nearest = Infinity;
        for (const { rect, px } of images) {
          if (Math.abs((rect[1] + rect[3]) / 2 - middle) > 16) continue;
          const distance = Math.abs(rect[2] - caption[0]);
          if (distance > 80 || distance >= nearest) continue;
          const bytes = atob(px.d);
          const at = (Math.floor(px.h / 2) * px.w + Math.floor(px.w / 2)) * 4;
          const blue = bytes.charCodeAt(at);
          const green = bytes.charCodeAt(at + 1);
          const red = bytes.charCodeAt(at + 2);
          nearest = distance;
          light = red > 200 && green < 100 ? 'r' : red < 100 && green > blue ? 'g' : 'y';
        }
      }
      let status = null;
      const middle = (label[1] + label[3]) / 2;
      for (const line of lines) {
        if (line.rect[0] < label[2] || Math.abs((line.rect[1] + line.rect[3]) / 2 - middle) > 6) continue;
        if (!status || line.rect[0] < status.rect[0]) status = line;
      }
      const box = w.el.getBoundingClientRect();
      const points = {};
      for (const { rect, text } of lines) {
        points[text] = { x: box.left + (rect[0] + rect[2]) / 2, y: box.top + (rect[1] + rect[3]) / 2 };
      }
      return {
        texts: lines.map((line) => line.text),
        points,
        status: status && status.text,
        statusColour: status && status.colour,
        light,
      };
    }
    return { texts: [], points: {}, status: null, statusColour: null, light: null };
  });
}

async function select(name) {
  const node = session.page.getByRole('treeitem', { name, exact: true });
  await node.click({ position: { x: 30, y: 5 } });
  await session.idle();
}

// Clicks the page's link that reads text.
async function clickLink(text) {
  const { texts, points } = await look();
  const point = points[text];
  assert.ok(point, `the page offers ${text}: ${JSON.stringify(texts)}`);
  await session.page.mouse.click(point.x, point.y);
  await session.idle();
}

// Waits, moving the host's clock, until the page shows every text.
async function waitForTexts(wanted) {
  const end = Date.now() + 30000;
  for (;;) {
    await session.idle();
    const { texts } = await look();
    if (wanted.every((text) => texts.includes(text))) return;
    assert.ok(Date.now() < end, `${JSON.stringify(wanted)} not in ${JSON.stringify(texts)}`);
    await session.advance(1000);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

test('a click on "Запустить" of the script-checking page runs the task: stop and pause, green', async () => {
  await select(kScripts);
  await waitForTexts(['Запустить', 'Заблокировано скриптов']);
  const before = await look();
  assert.ok(before.texts.includes('Запустить'), `the start link in ${JSON.stringify(before.texts)}`);
  assert.ok(!before.texts.includes('Остановить'), 'no stop before the start');
  assert.equal(before.light, 'y', 'the yellow light of a task that does not run');
  await clickLink('Запустить');
  await waitForTexts(['Остановить', 'Приостановить', 'Выполняется']);
  const running = await look();
  assert.ok(!running.texts.includes('Запустить'), 'the start link gave way');
  assert.equal(running.status, 'Выполняется');
  assert.equal(running.statusColour, kBlack, 'a running task\'s status is black');
  assert.equal(running.light, 'g', 'the green light beside "Управление"');
  await session.assertNoFailure('the started script check');
});

test('the cloud page: amber and yellow while it waits, green once started; full and short statistics', async () => {
  await select(kCloud);
  await waitForTexts(['Запустить', 'Краткая статистика']);
  const idle = await look();
  assert.ok(idle.status, `a status right of its label in ${JSON.stringify(idle.texts)}`);
  assert.equal(idle.statusColour, kAmber, `"${idle.status}" of an idle task is amber`);
  assert.equal(idle.light, 'y', 'the yellow light beside "Управление"');

  // The page opens on the full statistics; its link shows the short list and back.
  const fullCount = idle.texts.length;
  assert.ok(idle.texts.includes('Вылечено объектов'), 'a row of the full list');
  await clickLink('Краткая статистика');
  await waitForTexts(['Полная статистика']);
  const short = await look();
  assert.ok(short.texts.length < fullCount, 'the short list shows fewer rows');
  assert.ok(!short.texts.includes('Вылечено объектов'), 'not a row of the short list');
  await clickLink('Полная статистика');
  await waitForTexts(['Краткая статистика', 'Вылечено объектов']);

  await clickLink('Запустить');
  await waitForTexts(['Остановить', 'Приостановить']);
  const running = await look();
  assert.match(running.status, /^Выполняется/);
  assert.equal(running.light, 'g');
  assert.equal(running.statusColour, kBlack);
  await session.assertNoFailure('the started cloud task');
});
