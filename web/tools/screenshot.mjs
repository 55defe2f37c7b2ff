// Takes the README's picture of the page: a finished run of a fixed clock.
// Usage: node tools/screenshot.mjs OUTPUT.png [CLOCK] [PHOSPHOR]   (after scripts/web)
import { openPage, runClockAtMax, startBrowserAndServer } from '../tests/support.mjs';

const [output, clock = '7', phosphor = 'green'] = process.argv.slice(2);
if (!output) throw new Error('usage: node tools/screenshot.mjs OUTPUT.png [CLOCK] [PHOSPHOR]');
const { browser, server, close } = await startBrowserAndServer();
try {
  const page = await browser.newPage({ viewport: { width: 1100, height: 720 } });
  await openPage(page, server.url);
  await runClockAtMax(page, Number(clock));
  await page.getByLabel('Phosphor').selectOption(phosphor);
  await page.locator('body').click({ position: { x: 1, y: 1 } });  // no focus ring in the picture
  await page.screenshot({ path: output });
} finally {
  await close();
}
