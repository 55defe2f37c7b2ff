// The page's shape and what assistive technology meets: the screen fits every window
// without scrolling, phones either way up, without JavaScript, and axe-core finds
// nothing wrong in any state a person can put the page in.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { WIDTH, HEIGHT, browserSuite, runClockAtMax } from './support.mjs';

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const suite = browserSuite();
const freshPage = (options = {}) => suite.open('', options);

// Where everything is, in CSS pixels.
function measure() {
  const box = (element) => element.getBoundingClientRect().toJSON();
  return {
    innerWidth: window.innerWidth,
    innerHeight: window.innerHeight,
    scrollWidth: document.documentElement.scrollWidth,
    scrollHeight: document.documentElement.scrollHeight,
    screen: box(document.getElementById('screen')),
    status: box(document.getElementById('status')),
    controls: [...document.querySelectorAll('input, select, button')].filter((e) => !e.hidden)
      .map((e) => ({ id: e.id, ...box(e) })),
  };
}

function assertFits(layout) {
  const { innerWidth, innerHeight } = layout;
  assert.ok(layout.scrollWidth <= innerWidth && layout.scrollHeight <= innerHeight,
            `the page scrolls: ${layout.scrollWidth}x${layout.scrollHeight} in ${innerWidth}x${innerHeight}`);
  for (const [name, r] of [['screen', layout.screen], ['status', layout.status], ...layout.controls.map((c) => [c.id, c])]) {
    assert.ok(r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5,
              `${name} is out of view: ${JSON.stringify(r)}`);
  }
  for (const control of layout.controls) {
    assert.ok(control.height >= 40, `#${control.id} is too small to touch: ${control.height} px`);
  }
}

test('the screen keeps its shape and fills its room, one way or the other', async () => {
  for (const viewport of [{ width: 1000, height: 900 }, { width: 1200, height: 1000 }, { width: 1600, height: 700 }]) {
    const { page, close } = await freshPage({ viewport });
    try {
      await runClockAtMax(page, 2);
      for (const [aspect, shape] of [['monitor', 4 / 3], ['square', WIDTH / HEIGHT]]) {
        await page.getByLabel('Pixel shape').selectOption(aspect);
        const [screen, room] = await page.evaluate(() => ['screen', 'screen-area'].map(
          (id) => document.getElementById(id).getBoundingClientRect().toJSON()));
        const where = `${aspect} in ${viewport.width}x${viewport.height}: ${screen.width}x${screen.height} in ${room.width}x${room.height}`;
        assert.ok(Math.abs(screen.width / screen.height - shape) < 0.01, where);
        assert.ok(screen.left >= room.left - 0.5 && screen.right <= room.right + 0.5 &&
                  screen.top >= room.top - 0.5 && screen.bottom <= room.bottom + 0.5, `out of its room: ${where}`);
        assert.ok(room.width - screen.width <= 2 || room.height - screen.height <= 2, `room to spare: ${where}`);
      }
    } finally {
      await close();
    }
  }
});

const phones = [
  { name: 'upright', viewport: { width: 390, height: 844 }, minimum: { width: 370 } },
  { name: 'on its side', viewport: { width: 844, height: 390 }, minimum: { height: 360 } },
];

for (const { name, viewport, minimum } of phones) {
  test(`a phone ${name}: everything in view without scrolling, the screen as large as it can be`, async () => {
    const { page, close } = await freshPage({ viewport, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    try {
      await page.waitForFunction(() => window.linetrail.steps() > 0);
      const layout = await page.evaluate(measure);
      assertFits(layout);
      for (const [side, least] of Object.entries(minimum)) {
        assert.ok(layout.screen[side] >= least, `the screen is ${layout.screen.width}x${layout.screen.height}`);
      }
      await page.getByRole('button', { name: 'Restart' }).tap();
      await page.waitForFunction(() => window.linetrail.runsStarted() === 2);
    } finally {
      await close();
    }
  });
}

test('a laptop window (1366 x 650) shows the screen larger than 720 x 348 with all in view', async () => {
  const { page, close } = await freshPage({ viewport: { width: 1366, height: 650 } });
  try {
    const layout = await page.evaluate(measure);
    assertFits(layout);
    assert.ok(layout.screen.width > WIDTH && layout.screen.height > HEIGHT, JSON.stringify(layout.screen));
  } finally {
    await close();
  }
});

test('without JavaScript the page says why there is nothing to show, and nothing says Loading', async () => {
  const context = await suite.browser.newContext({ javaScriptEnabled: false });
  try {
    const page = await context.newPage();
    await page.goto(suite.server.url);
    const text = await page.locator('body').innerText();
    assert.match(text, /JavaScript/);
    assert.doesNotMatch(text, /Loading/);
    assert.equal(await page.getByRole('button').count(), 0, 'controls that cannot work are offered');
  } finally {
    await context.close();
  }
});

test('every control has a name a screen reader can announce, and the status is a live region', async () => {
  const { page, close } = await freshPage();
  try {
    assert.equal(await page.getByRole('textbox', { name: 'Fixed clock or seed' }).count(), 1);
    assert.match(await page.getByLabel('Fixed clock or seed').getAttribute('aria-describedby'), /clock-hint/);
    for (const combo of ['Speed', 'Phosphor', 'Pixel shape']) {
      assert.equal(await page.getByRole('combobox', { name: new RegExp(combo) }).count(), 1, combo);
    }
    for (const button of ['Restart', 'Pause', 'Stop', 'Fullscreen', 'Save PNG']) {
      assert.equal(await page.getByRole('button', { name: button, exact: true }).count(), 1, button);
    }
    assert.equal(await page.getByRole('img', { name: /screen/ }).count(), 1);
    assert.equal(await page.getByRole('status').getAttribute('aria-live'), 'polite');
  } finally {
    await close();
  }
});

async function axeViolations(page) {
  await page.addScriptTag({ path: axePath });
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

test('axe-core finds no violation running, paused, finished, refusing a clock, and in fullscreen', async () => {
  const { page, close } = await freshPage();
  try {
    const states = {};
    await page.waitForFunction(() => window.linetrail.steps() > 0);
    states.running = await axeViolations(page);
    await page.getByRole('button', { name: 'Pause' }).click();
    states.paused = await axeViolations(page);
    await runClockAtMax(page, 8);
    states.finished = await axeViolations(page);
    await page.getByLabel('Fixed clock or seed').fill('-1');
    await page.keyboard.press('Enter');
    states.refused = await axeViolations(page);
    await page.getByRole('button', { name: 'Fullscreen' }).click();
    await page.waitForFunction(() => document.fullscreenElement !== null);
    states.fullscreen = await axeViolations(page);
    assert.deepEqual(states, { running: [], paused: [], finished: [], refused: [], fullscreen: [] });
  } finally {
    await close();
  }
});

for (const [name, options] of [['reduced motion, not started', { reducedMotion: 'reduce' }],
                               ['a phone on its side', { viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true }]]) {
  test(`axe-core finds no violation with ${name}`, async () => {
    const { page, close } = await freshPage(options);
    try {
      assert.deepEqual(await axeViolations(page), []);
    } finally {
      await close();
    }
  });
}

// Small screens, upright and not: the picture gets the room first and stays readable,
// the controls scroll below it, and a touch screen shows no keyboard hints.
for (const { viewport, least } of [
  { viewport: { width: 375, height: 667 }, least: { width: 355, height: 266 } },
  { viewport: { width: 412, height: 480 }, least: { width: 380, height: 285 } },
  { viewport: { width: 320, height: 240 }, least: { width: 180, height: 135 } },
]) {
  test(`a ${viewport.width} x ${viewport.height} touch screen: the picture at least ${least.width} x ${least.height}, the controls scroll below it`, async () => {
    const { page, close } = await freshPage({ viewport, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    try {
      await page.waitForFunction(() => window.linetrail.steps() > 0);
      const layout = await page.evaluate(measure);
      assert.ok(layout.screen.width >= least.width && layout.screen.height >= least.height,
                `the picture is ${layout.screen.width}x${layout.screen.height}`);
      assert.ok(layout.scrollWidth <= layout.innerWidth && layout.scrollHeight <= layout.innerHeight, 'the page scrolls');
      const panel = await page.evaluate(() => {
        const element = document.querySelector('.panel');
        const box = element.getBoundingClientRect();
        return { top: box.top, bottom: box.bottom, scrolls: element.scrollHeight > element.clientHeight };
      });
      assert.ok(panel.top >= layout.screen.bottom - 0.5, 'the controls cover the picture');
      // Every control can be scrolled to and used.
      const restart = page.getByRole('button', { name: 'Restart' });
      await restart.scrollIntoViewIfNeeded();
      await restart.tap();
      await page.waitForFunction(() => window.linetrail.runsStarted() === 2);
      assert.equal(await page.locator('#keys').isVisible(), false, 'keyboard hints on a touch-only screen');
    } finally {
      await close();
    }
  });
}

test('a window with a mouse shows the keyboard hints', async () => {
  const { page, close } = await freshPage();
  try {
    assert.equal(await page.locator('#keys').isVisible(), true);
  } finally {
    await close();
  }
});

test('in fullscreen the button that leaves it covers no part of the picture', async () => {
  for (const viewport of [{ width: 1366, height: 768 }, { width: 1280, height: 800 }, { width: 800, height: 1000 }]) {
    const { page, close } = await freshPage({ viewport });
    try {
      await page.getByRole('button', { name: 'Fullscreen' }).click();
      await page.waitForFunction(() => document.fullscreenElement !== null);
      await page.waitForFunction(() => !document.getElementById('leave-fullscreen').hidden);
      await page.waitForTimeout(200);
      const [screen, button] = await page.evaluate(() => ['screen', 'leave-fullscreen'].map(
        (id) => document.getElementById(id).getBoundingClientRect().toJSON()));
      const overlaps = screen.left < button.right && button.left < screen.right &&
                       screen.top < button.bottom && button.top < screen.bottom;
      assert.ok(!overlaps, `${viewport.width}x${viewport.height}: the button ${JSON.stringify(button)} is over the picture ${JSON.stringify(screen)}`);
      assert.ok(screen.width >= viewport.width * 0.8 || screen.height >= viewport.height * 0.8,
                `${viewport.width}x${viewport.height}: the picture is only ${screen.width}x${screen.height}`);
    } finally {
      await close();
    }
  }
});

test('the page describes itself and its scripts wait for the document', async () => {
  const { page, close } = await freshPage();
  try {
    const description = await page.locator('meta[name="description"]').getAttribute('content');
    assert.ok(description && description.length > 40, `description: ${description}`);
    const scripts = await page.evaluate(() => [...document.scripts].map((s) => ({ src: s.getAttribute('src'), defer: s.defer })));
    assert.ok(scripts.length > 0 && scripts.every((s) => s.src && s.defer), JSON.stringify(scripts));
  } finally {
    await close();
  }
});

test('a window that grows never shows a smaller picture', async () => {
  const { page, close } = await freshPage({ viewport: { width: 320, height: 240 } });
  try {
    for (const sizes of [
      [...Array(17).keys()].map((i) => [320 + i * 40, 320]),
      [...Array(17).keys()].map((i) => [320 + i * 40, 400]),
      [...Array(14).keys()].map((i) => [900, 240 + i * 40]),
      [...Array(12).keys()].map((i) => [375, 240 + i * 50]),
    ]) {
      let last = 0;
      let lastSize = '';
      for (const [width, height] of sizes) {
        await page.setViewportSize({ width, height });
        await page.waitForFunction(([w, h]) => window.innerWidth === w && window.innerHeight === h, [width, height]);
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        const shown = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().width);
        assert.ok(shown >= last - 0.5, `the picture shrank from ${last} to ${shown} px wide going from ${lastSize} to ${width}x${height}`);
        last = shown;
        lastSize = `${width}x${height}`;
      }
    }
  } finally {
    await close();
  }
});
