// One program in the page, in headless Chromium, as a user runs it: real key presses on the
// page, and the canvas compared pixel for pixel with sphere-render's picture.
//   node browser_test.mjs --site DIR --chromium FILE --sphere-render FILE --work-dir DIR
//                         --program sphere640|sphere320 --case NAME
import { mkdirSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { canvasPicture, closeChromium, launchChromium, referencePicture, savedPicture, serveSite, siteUrl }
  from './browser_session.mjs';

const { values: options } = parseArgs({ options: {
  site: { type: 'string' }, chromium: { type: 'string' }, 'sphere-render': { type: 'string' },
  'work-dir': { type: 'string' }, program: { type: 'string' }, case: { type: 'string' },
} });

const slowPace = 30;        // rows per second: keys land while the drawing goes on
const startPace = 2;        // rows per second: a key typed at the start lands before row 1 ends
const rowsBeforeKey = 12;   // rows drawn before the key during the drawing
const drawingTimeout = 120_000;
const stepTimeout = 20_000;

// Cases: the key, pressed at the closing wait or during the drawing, and the exit status.
const cases = {
  'closing-escape': { when: 'closing', key: ['Escape'], status: 1 },
  'closing-letter': { when: 'closing', key: ['KeyA'], status: 0 },
  'closing-up': { when: 'closing', key: ['ArrowUp'], status: 0 },  // 0, 72: both read
  'closing-ctrl-c': { when: 'closing', key: ['Control', 'KeyC'], status: 0 },  // code 3
  'drawing-letter': { when: 'drawing', key: ['KeyQ'], status: 0 },
  'drawing-ctrl-c': { when: 'drawing', key: ['Control', 'KeyC'], status: 130 },  // the break
  // typed as the program starts: the drawing stops after its first row
  'typed-ahead': { when: 'start', key: ['KeyQ'], status: 0 },
};

function fail(message) {
  throw new Error(message);
}

function samePixels(shown, expected, what) {
  if (shown.width !== expected.width || shown.height !== expected.height) {
    fail(`${what}: ${shown.width} × ${shown.height}, expected ${expected.width} × ${expected.height}`);
  }
  let differing = 0, first = -1;
  for (let i = 0; i < expected.rgba.length; i += 4) {
    if (shown.rgba.compare(expected.rgba, i, i + 4, i, i + 4) !== 0) {
      if (first < 0) first = i / 4;
      ++differing;
    }
  }
  if (differing > 0) {
    fail(`${what}: ${differing} pixels differ, the first at (${first % expected.width}, ` +
         `${Math.floor(first / expected.width)})`);
  }
}

// The picture as it stands after `rows` rows: the reference above, black below.
function drawnRows(reference, rows) {
  const rgba = Buffer.from(reference.rgba);
  for (let i = rows * reference.width * 4; i < rgba.length; i += 4) {
    rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
    rgba[i + 3] = 255;
  }
  return { width: reference.width, height: reference.height, rgba };
}

async function press(page, keys) {
  for (const key of keys) await page.keyboard.down(key);
  for (const key of [...keys].reverse()) await page.keyboard.up(key);
}

async function awaitState(page, state, timeout) {
  await page.waitForFunction((wanted) => document.body.dataset.state === wanted, { timeout },
                             state);
}

async function run() {
  const testCase = cases[options.case] ?? fail(`no case ${options.case}`);
  mkdirSync(options['work-dir'], { recursive: true });
  const reference = await referencePicture(options['sphere-render'], options.program,
                                           options['work-dir']);
  const server = await serveSite(options.site);
  const chromium = await launchChromium(options.chromium);
  try {
    const page = await chromium.browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    // the Ctrl-C keydown, kept to see afterwards whether the page kept the browser's copy
    await page.evaluateOnNewDocument(() => {
      window.addEventListener('keydown', (event) => {
        if (event.key === 'c' && event.ctrlKey) window.ctrlCEvent = event;
      });
    });
    const pace = { closing: 0, drawing: slowPace, start: startPace }[testCase.when];
    await page.goto(siteUrl(server, `?program=${options.program}&pace=${pace}`));

    let rowsAtKey = 0;
    if (testCase.when === 'closing') {
      await awaitState(page, 'waiting', drawingTimeout);
      samePixels(await canvasPicture(page), reference, 'canvas at the closing wait');
      samePixels(await savedPicture(page), reference, 'saved picture at the closing wait');
    } else if (testCase.when === 'drawing') {
      await page.waitForFunction((rows) => Number(document.body.dataset.rows) >= rows,
                                 { timeout: stepTimeout }, rowsBeforeKey);
      rowsAtKey = Number(await page.evaluate(() => document.body.dataset.rows));
    }
    await press(page, testCase.key);
    // a loaded machine may take longer than a row between the reading above and the key
    const rowsAfterKey = Number(await page.evaluate(() => document.body.dataset.rows));
    await awaitState(page, 'ended', stepTimeout);

    const status = await page.$eval('#status', (line) => line.textContent);
    if (status !== `exit status ${testCase.status}`) fail(`"${status}", expected status ${testCase.status}`);
    const screen = await canvasPicture(page);
    const broken = testCase.status === 130;  // a break leaves the graphics screen as it stands
    if (!broken && (screen.width !== 640 || screen.height !== 400)) {
      fail(`text screen ${screen.width} × ${screen.height}`);
    }
    if (await page.$eval('#again', (button) => button.hidden)) fail('no button to run it again');
    const consoleText = await page.$eval('#console', (area) => area.textContent);
    const startLine = options.program === 'sphere640' ? 'refrac = 1962' : '';
    if (consoleText !== startLine) fail(`console "${consoleText}", expected "${startLine}"`);

    if (testCase.when === 'start') {
      const rows = Number(await page.evaluate(() => document.body.dataset.rows));
      if (rows !== 1) fail(`stopped after ${rows} rows, not after the first`);
      samePixels(await savedPicture(page), drawnRows(reference, 1), 'picture of the first row');
    }
    if (testCase.when === 'drawing') {
      // the key lands after row rowsAtKey and before row rowsAfterKey + 1 is finished; the
      // drawing stops at the key test after the row it lands in
      const rows = Number(await page.evaluate(() => document.body.dataset.rows));
      if (rows < rowsAtKey || rows > rowsAfterKey + 1) {
        fail(`stopped after ${rows} rows, the key came after ${rowsAtKey}–${rowsAfterKey}`);
      }
      samePixels(await savedPicture(page), drawnRows(reference, rows), `picture of ${rows} rows`);
      if (broken) samePixels(screen, drawnRows(reference, rows), `screen after the break`);
    }
    if (testCase.key.includes('Control') &&
        !(await page.evaluate(() => window.ctrlCEvent?.defaultPrevented))) {
      fail('the browser copied on Ctrl-C while the program ran');
    }
    if (options.case === 'closing-letter') {
      // run it again: a fresh run of the program, to the same picture
      await page.click('#again');
      await awaitState(page, 'waiting', drawingTimeout);
      samePixels(await canvasPicture(page), reference, 'canvas at the closing wait, run again');
      if (await page.$eval('#console', (area) => area.textContent) !== startLine) {
        fail('the console of the second run holds more than its start line');
      }
    }
    if (errors.length > 0) fail(`page errors: ${errors.join('; ')}`);
    console.log(`${options.program} ${options.case}: ${status}`);
  } finally {
    await closeChromium(chromium);
    server.close();
  }
}

run().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
