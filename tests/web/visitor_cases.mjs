// The page as a visitor meets it beyond the picture: with the keyboard alone, with a screen
// reader's checker (axe-core), on a slow machine, and the window's title at the closing wait.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const stepTimeout = 20_000;

// Presses Tab (or Shift+Tab) until the focus is on what the selector names; at most limit times.
async function tabTo(page, selector, { back = false, limit = 12, press, fail }) {
  for (let i = 0; i < limit; ++i) {
    if (await page.evaluate((wanted) => document.activeElement?.matches(wanted), selector)) return;
    await press(page, back ? ['Shift', 'Tab'] : ['Tab']);
  }
  const at = await page.evaluate(() => document.activeElement?.id || document.activeElement?.tagName);
  fail(`${limit} × ${back ? 'Shift+Tab' : 'Tab'} did not reach ${selector} (the focus is on ${at})`);
}

async function focusedId(page) {
  return page.evaluate(() => document.activeElement?.id ?? '');
}

// From the page's load to a saved picture and a second run, with keys alone: Tab to the
// program's link, Enter; the focus on the picture; Shift+Tab out of it to the pace, a pace
// chosen with the arrows (the focus stays there and the program draws on); Tab back to the
// picture, a key at the closing wait; Tab to the Save link, Enter (the link's click, whose
// picture is sphere-render's); Shift+Tab to Run it again, Enter; and a key to end the second
// run.
export async function keyboardOnly(page, reference, context) {
  const { program, url, awaitState, press, fail, samePixels, savedPicture } = context;
  const keys = { press, fail };
  await page.goto(await url(''));
  await tabTo(page, `nav a[data-program="${program}"]`, keys);
  await Promise.all([page.waitForNavigation(), press(page, ['Enter'])]);
  await awaitState(page, 'drawing', stepTimeout);
  if (await focusedId(page) !== 'screen') fail('the picture has no focus as the program draws');
  const wayOut = await page.$eval('#keys', (line) => line.textContent);
  if (!wayOut.includes('Shift+Tab')) fail(`the page says "${wayOut}" of the way out`);
  const ring = await page.$eval('#screen', (canvas) => getComputedStyle(canvas).outlineStyle);
  if (ring === 'none') fail('no focus ring on the picture');
  await tabTo(page, '#pace', { ...keys, back: true });
  for (const [key, pace] of [['ArrowDown', '0'], ['ArrowDown', '2'], ['ArrowUp', '0']]) {
    await press(page, [key]);
    await page.waitForFunction((wanted) => document.getElementById('pace').value === wanted,
                               { timeout: stepTimeout }, pace);
    if (await focusedId(page) !== 'pace') fail(`${key} on the pace moved the focus away`);
    const state = await page.evaluate(() => document.body.dataset.state);
    if (state !== 'drawing' && state !== 'waiting') fail(`${key} on the pace: ${state}`);
  }
  await tabTo(page, '#screen', keys);
  await awaitState(page, 'waiting', stepTimeout);
  await press(page, ['Enter']);
  await awaitState(page, 'ended', stepTimeout);
  await page.evaluate(() => {
    window.clicked = [];
    document.addEventListener('click', (event) => {
      window.clicked.push(event.target.id);
      event.preventDefault();  // the download itself is the browser's
    }, { capture: true });
  });
  await tabTo(page, '#save', keys);
  await press(page, ['Enter']);
  if (!(await page.evaluate(() => window.clicked.includes('save')))) fail('Enter on Save did nothing');
  samePixels(await savedPicture(page), reference, 'the saved picture');
  await tabTo(page, '#again', { ...keys, back: true });
  await press(page, ['Enter']);
  await awaitState(page, 'waiting', stepTimeout * 3);
  if (await focusedId(page) !== 'screen') fail('the picture has no focus on the second run');
  await press(page, ['KeyA']);
  await awaitState(page, 'ended', stepTimeout);
  return page.$eval('#status', (line) => line.textContent);
}

// The default pace on a machine 20 times slower (Chromium's CPU throttling) still draws the
// picture in about its 3 seconds: the rows that fell behind are drawn together.
export const slowMachineLimitMs = 4500;
export async function slowMachine(page, { program, url, awaitState, fail }) {
  const session = await page.createCDPSession();
  await session.send('Emulation.setCPUThrottlingRate', { rate: 20 });
  await page.goto(await url(`?program=${program}`));
  await awaitState(page, 'waiting', 60_000);
  const drawingMs = await page.evaluate(() =>
    performance.getEntriesByName('state-waiting')[0].startTime -
    performance.getEntriesByName('state-drawing')[0].startTime);
  if (drawingMs > slowMachineLimitMs) {
    fail(`at 20 × throttling the default pace took ${Math.round(drawingMs)} ms`);
  }
  return `drawn in ${Math.round(drawingMs)} ms at 20 × throttling`;
}

// axe-core's rules over the page as it chooses, draws, waits and has ended: no violation.
export async function accessibility(page, { program, url, awaitState, press, fail }) {
  const require = createRequire(import.meta.url);
  const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  const violations = [];
  const check = async (what) => {
    await page.addScriptTag({ content: axeSource });
    const found = await page.evaluate(async () => {
      const result = await window.axe.run(document, { resultTypes: ['violations'] });
      return result.violations.map((violation) => `${violation.id} (${violation.nodes
        .map((node) => node.target.join(' ')).join(', ')})`);
    });
    for (const violation of found) violations.push(`${what}: ${violation}`);
  };
  await page.goto(await url(''));
  await check('choosing');
  await page.goto(await url(`?program=${program}&pace=20`));
  await page.waitForFunction(() => Number(document.body.dataset.rows) >= 2, { timeout: stepTimeout });
  await check('drawing');
  await page.goto(await url(`?program=${program}&pace=0`));
  await awaitState(page, 'waiting', stepTimeout);
  await check('waiting');
  await press(page, ['KeyA']);
  await awaitState(page, 'ended', stepTimeout);
  await check('ended');
  if (violations.length > 0) fail(`axe-core:\n  ${violations.join('\n  ')}`);
  return null;
}

// The window's title says that the program waits for a key, and only then.
export async function titleAtClosing(page, { program, url, awaitState, press, fail }) {
  await page.goto(await url(`?program=${program}&pace=30`));
  await awaitState(page, 'drawing', stepTimeout);
  if (await page.title() !== program) fail(`while drawing the title is "${await page.title()}"`);
  await page.select('#pace', '0');
  await awaitState(page, 'waiting', stepTimeout);
  const waiting = await page.title();
  if (waiting !== `${program} — press a key`) fail(`at the closing wait the title is "${waiting}"`);
  await page.focus('#screen');
  await press(page, ['KeyA']);
  await awaitState(page, 'ended', stepTimeout);
  if (await page.title() !== program) fail(`at the end the title is "${await page.title()}"`);
  return page.$eval('#status', (line) => line.textContent);
}
