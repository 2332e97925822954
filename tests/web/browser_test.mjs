// One program in the page, in headless Chromium or Firefox, as a user runs it: real key presses
// and taps on the page, and the canvas compared pixel for pixel with sphere-render's picture.
//   node browser_test.mjs --site DIR --browser chromium|firefox --browser-path FILE
//                         --sphere-render FILE --work-dir DIR --program sphere640|sphere320
//                         --case NAME [--screen WxH@RATIO[+touch]]
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { canvasPicture, closeBrowser, decodePng, launchBrowser, referencePicture, savedPicture,
         serveSite, setWindow, siteUrl } from './browser_session.mjs';
import { checkLayout, compareShot, sweepRatios } from './fit_cases.mjs';
import { accessibility, keyboardOnly, slowMachine, titleAtClosing } from './visitor_cases.mjs';

const { values: options } = parseArgs({ options: {
  site: { type: 'string' }, browser: { type: 'string', default: 'chromium' },
  'browser-path': { type: 'string' }, 'sphere-render': { type: 'string' },
  'work-dir': { type: 'string' }, program: { type: 'string' }, case: { type: 'string' },
  screen: { type: 'string' },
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


// The browser's own shortcuts, which the page leaves to the browser while the program draws.
const browserShortcuts = [['F11'], ['F12'], ['Control', 'KeyR'], ['Control', 'KeyL'],
                          ['Control', 'KeyF'], ['Control', 'KeyS'], ['Control', 'KeyP'],
                          ['Alt', 'ArrowLeft'], ['Control', 'Minus']];

// A screen as "WxH@RATIO", "+touch" for a touch screen (a phone).
function screenOf(text) {
  const [, width, height, ratio, touch] = /^(\d+)x(\d+)@([\d.]+)(\+touch)?$/.exec(text) ??
    fail(`no screen ${text}`);
  return { width: Number(width), height: Number(height), deviceScaleFactor: Number(ratio),
           hasTouch: Boolean(touch), isMobile: Boolean(touch) };
}

// The screenshot's canvas area holds the picture enlarged by a whole scale, the largest that
// fits the page's stage, centred in it, and nothing of the canvas around it; the page has no
// scroll bar. Where the page fits the picture unevenly (a phone's small device pixels), it
// fills the stage and the page says so.
async function expectFittedPicture(page, reference, screen) {
  await page.evaluate(() => document.getElementById('screen').blur());  // no focus ring
  const layout = await page.evaluate(() => {
    const rect = (element) => {
      const { left, top, width, height } = element.getBoundingClientRect();
      return { left, top, width, height };
    };
    const root = document.documentElement;
    const canvas = document.getElementById('screen');
    return { canvas: rect(canvas), stage: rect(document.getElementById('stage')),
             scale: Number(canvas.dataset.scale), fit: document.body.dataset.fit,
             note: !document.getElementById('fit-note').hidden,
             scrolls: root.scrollWidth > root.clientWidth || root.scrollHeight > root.clientHeight };
  });
  if (layout.scrolls) fail('the page scrolls');
  const ratio = screen.deviceScaleFactor;
  const { scale } = layout;
  const slack = 2;  // device pixels: the stage's edges need not be whole
  const stageWidth = layout.stage.width * ratio, stageHeight = layout.stage.height * ratio;
  if (layout.fit === 'uneven') {
    const fill = Math.min(stageWidth / reference.width, stageHeight / reference.height);
    if (!(ratio >= 2 && fill < 2 && fill * 2 > 3) || !layout.note) {
      fail(`fitted unevenly at ratio ${ratio} for a fill of ${fill}`);
    }
    if (Math.abs(layout.canvas.width * ratio - fill * reference.width) > slack * 2) {
      fail(`uneven fit ${layout.canvas.width * ratio} wide, not the stage's fill`);
    }
    return 'uneven';
  }
  if (layout.fit !== 'exact' || !(scale >= 1 && Number.isInteger(scale))) {
    fail(`fitted ${layout.fit} at scale ${scale}`);
  }
  if ((scale + 1) * reference.width + slack <= stageWidth &&
      (scale + 1) * reference.height + slack <= stageHeight) {
    fail(`scale ${scale}, but ${scale + 1} fits ${stageWidth} × ${stageHeight} device pixels`);
  }
  const left = Math.round(layout.canvas.left * ratio);
  const top = Math.round(layout.canvas.top * ratio);
  const centreLeft = layout.stage.left * ratio + (stageWidth - scale * reference.width) / 2;
  const centreTop = layout.stage.top * ratio + (stageHeight - scale * reference.height) / 2;
  if (Math.abs(left - centreLeft) > slack || Math.abs(top - centreTop) > slack) {
    fail(`picture at (${left}, ${top}), centred would be (${centreLeft}, ${centreTop})`);
  }
  const png = Buffer.from(await page.screenshot({ type: 'png' }));
  writeFileSync(join(options['work-dir'], 'screenshot.png'), png);
  const shot = decodePng(png);
  if (Math.abs(shot.width - screen.width * ratio) > 1) fail(`screenshot ${shot.width} wide`);
  const found = compareShot(shot, reference, scale, { left, top });
  if (found.differing > 0 || found.ring > 0) {
    fail(`screenshot at scale ${scale}, picture at (${found.left}, ${found.top}): ` +
         `${found.differing} device pixels differ, ${found.ring} around it are not the background`);
  }
  return `scale ${scale}`;
}

async function firstRun(page, reference) {
  const screen = screenOf(options.screen ?? fail('--screen is needed'));
  await setWindow(options.browser, page, { width: screen.width, height: screen.height,
                                           ratio: screen.deviceScaleFactor, touch: screen.hasTouch });
  await page.goto(siteUrl(await server(), `?program=${options.program}&pace=0`));
  await awaitState(page, 'waiting', drawingTimeout);
  const fit = await expectFittedPicture(page, reference, screen);
  const status = await page.$eval('#status', (line) => line.textContent);
  // Firefox over WebDriver BiDi emulates no touch screen: the page says what it can know
  const touch = await page.evaluate(() => navigator.maxTouchPoints > 0);
  if (touch !== screen.hasTouch && options.browser !== 'firefox') fail('no touch screen emulated');
  const hint = touch ? 'tap the picture' : 'click the picture';
  if (!status.includes(hint)) fail(`the closing wait's line says "${status}", not "${hint}"`);
  return fit;
}

// A tap on the picture is a key: it ends the closing wait, on a phone.
const tapRatio = 3;
async function tapAtClosing(page, reference) {
  await setWindow(options.browser, page, { width: 390, height: 844, ratio: tapRatio, touch: true });
  await page.goto(siteUrl(await server(), `?program=${options.program}&pace=0`));
  await awaitState(page, 'waiting', drawingTimeout);
  samePixels(await canvasPicture(page), reference, 'canvas at the closing wait');
  await page.tap('#screen');
  await awaitState(page, 'ended', stepTimeout);
  return page.$eval('#status', (line) => line.textContent);
}

// The pace chosen with the keyboard in its control; the next key is the program's.
async function paceThenKey(page) {
  await page.goto(siteUrl(await server(), `?program=${options.program}&pace=${slowPace}`));
  await page.waitForFunction(() => Number(document.body.dataset.rows) >= 3,
                             { timeout: stepTimeout });
  await page.focus('#pace');
  await press(page, ['ArrowUp']);  // from the URL's pace to the period PC's
  await page.waitForFunction(() => new URL(location.href).searchParams.get('pace') === '2',
                             { timeout: stepTimeout });
  await press(page, ['KeyQ']);
  await awaitState(page, 'ended', stepTimeout);
  const rows = Number(await page.evaluate(() => document.body.dataset.rows));
  const { height } = await canvasPicture(page);
  if (rows >= height) fail(`the key came after the drawing (${rows} rows)`);
  return page.$eval('#status', (line) => line.textContent);
}

// The browser's shortcuts during the drawing: not taken from the browser, and the drawing goes
// on; Ctrl-C is then the break.
async function shortcuts(page) {
  await page.evaluateOnNewDocument(() => {
    window.shortcutEvents = [];
    window.addEventListener('keydown', (event) => {
      if (!['Control', 'Alt', 'Shift'].includes(event.key)) window.shortcutEvents.push(event);
    });
  });
  await page.goto(siteUrl(await server(), `?program=${options.program}&pace=${slowPace}`));
  await page.waitForFunction(() => Number(document.body.dataset.rows) >= 3,
                             { timeout: stepTimeout });
  for (const keys of browserShortcuts) await press(page, keys);
  const taken = await page.evaluate(() => window.shortcutEvents
    .filter((event) => event.defaultPrevented).map((event) => event.code));
  if (taken.length > 0) fail(`the page took the browser's shortcuts ${taken.join(', ')}`);
  const seen = await page.evaluate(() => window.shortcutEvents.length);
  if (seen !== browserShortcuts.length) fail(`${seen} of ${browserShortcuts.length} shortcuts seen`);
  const rows = Number(await page.evaluate(() => document.body.dataset.rows));
  await page.waitForFunction((before) => Number(document.body.dataset.rows) > before,
                             { timeout: stepTimeout }, rows);
  if (await page.evaluate(() => document.body.dataset.state) !== 'drawing') {
    fail('a shortcut stopped the drawing');
  }
  await press(page, ['Control', 'KeyC']);
  await awaitState(page, 'ended', stepTimeout);
  return page.$eval('#status', (line) => line.textContent);
}

// The page opened from the disk, as a downloaded site is.
async function fromDisk(page, reference) {
  const url = pathToFileURL(join(options.site, 'index.html'));
  url.search = `?program=${options.program}&pace=0`;
  await page.goto(url.href);
  await awaitState(page, 'waiting', drawingTimeout);
  samePixels(await canvasPicture(page), reference, 'canvas at the closing wait');
  await press(page, ['Escape']);
  await awaitState(page, 'ended', stepTimeout);
  return page.$eval('#status', (line) => line.textContent);
}

// What a visitor reads: the canvas's name, the paces offered and what they say, a program asked
// for that is none, the full-screen button; and at the default pace the picture builds up.
async function pageText(page) {
  const url = (query) => siteUrl(siteServer, query);
  await server();
  const paces = [
    ['', 'a picture in 3 s'], ['&pace=0', 'full speed'], ['&pace=1', '1 row/s'],
    ['&pace=2147483648', 'full speed'], ['&pace=4294967297', 'full speed'],
    ['&pace=1000000', '1000000 rows/s'], ['&pace=-5', 'a picture in 3 s'],
  ];
  for (const [query, label] of paces) {
    await page.goto(url(`?program=${options.program}${query}`));
    const shown = await page.$eval('#pace', (select) => select.selectedOptions[0].textContent);
    if (!shown.startsWith(label)) fail(`${query || 'no pace'}: the pace says "${shown}", not "${label}"`);
  }
  await page.goto(url(`?program=${options.program}`));
  await page.waitForFunction(() => Number(document.body.dataset.rows) >= 1,
                             { timeout: stepTimeout });
  const { state, rows, height } = await page.evaluate(() => ({
    state: document.body.dataset.state, rows: Number(document.body.dataset.rows),
    height: document.getElementById('picture').height }));
  if (state !== 'drawing' || rows >= height) fail(`at the default pace: ${state} after ${rows} rows`);
  const screen = await page.$eval('#screen', (canvas) => [canvas.getAttribute('role'),
                                                           canvas.getAttribute('aria-label')]);
  if (screen[0] !== 'img' || !screen[1].startsWith('A glass sphere over a checkerboard')) {
    fail(`the canvas is "${screen[0]}", "${screen[1]}"`);
  }
  if (await page.$eval('#fullscreen', (button) => button.hidden)) fail('no full-screen button');
  await page.goto(url('?program=sphere999%3Cb%3E'));
  const unknown = await page.$eval('#unknown', (line) => [line.hidden, line.textContent,
                                                          line.children.length]);
  if (unknown[0] || !unknown[1].includes('“sphere999<b>”') || unknown[2] !== 0) {
    fail(`for sphere999<b> the page says "${unknown[1]}"`);
  }
  if (await page.$eval('#choice', (choice) => choice.hidden)) fail('no choice offered');
  return null;
}

// Cases of their own, each with the status line it ends with (null: none).
const ownCases = {
  'first-run': { run: firstRun, status: null },
  'tap-at-closing': { run: tapAtClosing, status: 'exit status 0' },
  'pace-then-key': { run: paceThenKey, status: 'exit status 0' },
  shortcuts: { run: shortcuts, status: 'exit status 130' },
  'from-disk': { run: fromDisk, status: 'exit status 1' },
  'page-text': { run: pageText, status: null },
  scales: { run: sweep, status: null },
  layout: { run: (page) => checkLayout(page, context()), status: null },
  'keyboard-only': { run: (page, reference) => keyboardOnly(page, reference, context()),
                     status: 'exit status 0' },
  'slow-machine': { run: (page) => slowMachine(page, context()), status: null },
  accessibility: { run: (page) => accessibility(page, context()), status: null },
  'title-at-closing': { run: (page) => titleAtClosing(page, context()), status: 'exit status 0' },
};

// The sweep of ratios, both programs: in Firefox in a page for each, in Chromium in pages of
// a browser started at each ratio.
async function sweep(page) {
  const references = {};
  for (const program of ['sphere640', 'sphere320']) {
    references[program] = await referencePicture(options['sphere-render'], program,
                                                 options['work-dir']);
  }
  let chromium = null, chromiumRatio = null;
  const pages = {};
  const pageAt = async (ratio, program) => {
    if (options.browser === 'firefox') {
      if (!pages[program]) {
        pages[program] = program === options.program ? page : await page.browser().newPage();
        await closingWait(pages[program], program);
      }
      await pages[program].bringToFront();  // a tab behind another gets no frames
      return pages[program];
    }
    if (chromiumRatio !== ratio) {
      if (chromium) await closeBrowser(chromium);
      chromium = await launchBrowser('chromium', options['browser-path'], ratio);
      chromiumRatio = ratio;
      // both programs' pages drawn at once
      for (const each of Object.keys(references)) {
        pages[each] = chromium.browser.newPage()
          .then((opened) => closingWait(opened, each).then(() => opened));
      }
    }
    const ratioPage = await pages[program];
    await ratioPage.bringToFront();
    return ratioPage;
  };
  const windowOf = (shown, size) => setWindow(options.browser, shown, size);
  // Chromium's quicker compression of its screenshots (Firefox has one)
  const shotOptions = options.browser === 'firefox' ? {} : { optimizeForSpeed: true };
  try {
    return await sweepRatios(pageAt, windowOf, references, shotOptions);
  } finally {
    if (chromium) await closeBrowser(chromium);
  }
}

// The page at the closing wait of a run at full speed.
async function closingWait(page, program = options.program) {
  await page.goto(siteUrl(await server(), `?program=${program}&pace=0`));
  await awaitState(page, 'waiting', drawingTimeout);
}

// What the cases of other files need of this one.
function context() {
  return { program: options.program, browser: options.browser, workDir: options['work-dir'],
           url: async (query) => siteUrl(await server(), query), awaitState, press,
           samePixels, savedPicture, canvasPicture, fail };
}

let siteServer = null;
async function server() {
  siteServer ??= await serveSite(options.site);
  return siteServer;
}

// The ratio of the screen a case runs on, which Chromium is started with.
function caseRatio() {
  if (options.screen) return screenOf(options.screen).deviceScaleFactor;
  return options.case === 'tap-at-closing' ? tapRatio : 1;
}

async function runOwnCase(ownCase, reference) {
  const chromium = await launchBrowser(options.browser, options['browser-path'], caseRatio());
  try {
    const page = await chromium.browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    const result = await ownCase.run(page, reference);
    if (ownCase.status !== null && result !== ownCase.status) {
      fail(`"${result}", expected "${ownCase.status}"`);
    }
    if (errors.length > 0) fail(`page errors: ${errors.join('; ')}`);
    console.log(`${options.browser} ${options.program} ${options.case}` +
                `${options.screen ? ` ${options.screen}` : ''}: ` +
                `${result ?? 'as expected'}`);
  } finally {
    await closeBrowser(chromium);
    siteServer?.close();
  }
}

async function run() {
  mkdirSync(options['work-dir'], { recursive: true });
  if (Object.hasOwn(ownCases, options.case)) {
    const reference = await referencePicture(options['sphere-render'], options.program,
                                             options['work-dir']);
    return runOwnCase(ownCases[options.case], reference);
  }
  const testCase = cases[options.case] ?? fail(`no case ${options.case}`);
  const reference = await referencePicture(options['sphere-render'], options.program,
                                           options['work-dir']);
  const server = await serveSite(options.site);
  const chromium = await launchBrowser(options.browser, options['browser-path']);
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
    await closeBrowser(chromium);
    server.close();
  }
}

run().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
