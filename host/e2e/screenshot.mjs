// Saves a picture of the page as the host shows it: node screenshot.mjs OUTPUT.png
import { openConsole } from './harness.mjs';

const output = process.argv[2] || '/tmp/console-host.png';
const session = await openConsole();
try {
  await session.page.screenshot({ path: output });
  console.log(output);
} finally {
  await session.close();
}
