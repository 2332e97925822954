// The page's fit of the picture, tried in one page across display scales and window sizes:
// the sweep of device pixel ratios (every device pixel of the canvas's area the picture
// enlarged, nothing of the canvas outside it) and the layout (nothing overlaps, no scroll bar).
import { decodePng } from './browser_session.mjs';

function fail(message) {
  throw new Error(message);
}

// Device pixel ratios from 1 to 3 in steps of 0.025, and those of real zooms and scales that
// lie between them: Firefox at 90 % (60/67), 1.33125 (a 133 % zoom rounded as Chromium does),
// 1.925 (a 175 % desktop at 110 %).
export function sweptRatios() {
  const ratios = [];
  for (let step = 0; step <= 80; ++step) ratios.push(1 + step / 40);
  return [...ratios, 60 / 67, 1.33125, 1.925];
}

// The windows of the sweep, in CSS pixels: two for each program, where its picture is exact at
// ratio 1, so that the picture lies at different places.
export const sweptWindows = { sphere640: [[1000, 700], [1180, 760]],
                              sphere320: [[720, 540], [900, 600]] };

const background = 0xFF202020;  // the page's, as a little-endian RGBA word

// The page refitted for the viewport and the canvas measured (in browsers that measure it;
// under the emulated ratios of a test the browser measures CSS pixels, which the page ignores).
async function awaitFit(page) {
  await page.waitForFunction(() => {
    const canvas = document.getElementById('screen');
    const measures = 'devicePixelContentBoxSize' in ResizeObserverEntry.prototype;
    return canvas.dataset.ratio === String(window.devicePixelRatio) &&
           (!measures || canvas.dataset.measured !== undefined);
  }, { timeout: 20_000 });
  // two frames: the last fit painted
  await page.evaluate(() => new Promise((done) =>
    requestAnimationFrame(() => requestAnimationFrame(done))));
}

// The picture's place in the screenshot, found near where the canvas's box says (the box is in
// CSS pixels, whose device pixel the browser rounds): the place with the fewest differing
// pixels within a device pixel of it, and that count; and whether the ring of device pixels
// just around the picture is all the page's background.
export function compareShot(shot, reference, scale, guess) {
  const shotWords = new Uint32Array(shot.rgba.buffer, shot.rgba.byteOffset, shot.rgba.length / 4);
  const referenceWords = new Uint32Array(reference.rgba.buffer, reference.rgba.byteOffset,
                                         reference.rgba.length / 4);
  const width = reference.width * scale, height = reference.height * scale;
  const differingAt = (left, top) => {
    if (left < 0 || top < 0 || left + width > shot.width || top + height > shot.height) {
      return width * height;
    }
    let differing = 0;
    for (let y = 0; y < height; ++y) {
      const shotRow = (top + y) * shot.width + left;
      const referenceRow = Math.floor(y / scale) * reference.width;
      for (let x = 0; x < width; ++x) {
        if (shotWords[shotRow + x] !== referenceWords[referenceRow + Math.floor(x / scale)]) {
          ++differing;
        }
      }
    }
    return differing;
  };
  let best = null;
  for (const dy of [0, -1, 1]) {
    for (const dx of [0, -1, 1]) {
      const left = guess.left + dx, top = guess.top + dy;
      const differing = differingAt(left, top);
      if (!best || differing < best.differing) best = { left, top, differing };
      if (differing === 0) break;
    }
    if (best.differing === 0) break;
  }
  let ring = 0;
  const at = (x, y) => (x < 0 || y < 0 || x >= shot.width || y >= shot.height ? background
                                                                              : shotWords[y * shot.width + x]);
  for (let x = best.left - 1; x <= best.left + width; ++x) {
    if (at(x, best.top - 1) !== background) ++ring;
    if (at(x, best.top + height) !== background) ++ring;
  }
  for (let y = best.top; y < best.top + height; ++y) {
    if (at(best.left - 1, y) !== background) ++ring;
    if (at(best.left + width, y) !== background) ++ring;
  }
  return { ...best, ring };
}

// The sweep for each program (references: each program's picture), in a page that has drawn
// the whole picture and waits for its closing key, at each ratio that pageAt(ratio, program)
// gives (in Chromium a browser of its own for each ratio, which lays a page out in device
// pixels only at a ratio it was started with: its emulated ratios round places to whole CSS
// pixels and then scale them, as no screen does); the focus is taken off the canvas so that
// its ring does not show.
export async function sweepRatios(pageAt, setWindow, references, screenshotOptions = {}) {
  const failures = [];
  let shots = 0;
  for (const ratio of sweptRatios()) {
   for (const [program, reference] of Object.entries(references)) {
    const page = await pageAt(ratio, program);
    await page.evaluate(() => document.getElementById('screen').blur());
    for (const [cssWidth, cssHeight] of sweptWindows[program]) {
      // below ratio 1 the window grows, to hold as many device pixels
      const width = Math.ceil(cssWidth / Math.min(ratio, 1));
      const height = Math.ceil(cssHeight / Math.min(ratio, 1));
      await setWindow(page, { width, height, ratio });
      await awaitFit(page);
      const layout = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const box = canvas.getBoundingClientRect();
        const root = document.documentElement;
        return { left: box.left, top: box.top, ratio: window.devicePixelRatio,
                 scale: Number(canvas.dataset.scale), fit: document.body.dataset.fit,
                 columns: canvas.width, rows: canvas.height,
                 scrolls: root.scrollWidth > root.clientWidth ||
                          root.scrollHeight > root.clientHeight };
      });
      const where = `${program}, ratio ${ratio} (${layout.ratio}), ${width} × ${height}`;
      if (Math.abs(layout.ratio - ratio) > 1e-6) failures.push(`${where}: not the ratio asked for`);
      if (layout.fit !== 'exact') {
        failures.push(`${where}: fitted ${layout.fit}`);
        continue;
      }
      if (layout.scrolls) failures.push(`${where}: the page scrolls`);
      if (layout.columns !== reference.width * layout.scale ||
          layout.rows !== reference.height * layout.scale) {
        failures.push(`${where}: canvas ${layout.columns} × ${layout.rows} at scale ${layout.scale}`);
      }
      const shot = decodePng(Buffer.from(await page.screenshot({ type: 'png',
                                                                  ...screenshotOptions })));
      ++shots;
      const guess = { left: Math.round(layout.left * layout.ratio),
                      top: Math.round(layout.top * layout.ratio) };
      const found = compareShot(shot, reference, layout.scale, guess);
      if (found.differing > 0 || found.ring > 0) {
        failures.push(`${where}: scale ${layout.scale}, at (${found.left}, ${found.top}) ` +
                      `${found.differing} device pixels differ, ${found.ring} around it are ` +
                      'not the background');
      }
    }
   }
  }
  if (failures.length > 0) fail(`${failures.length} of ${shots} screens:\n  ${failures.join('\n  ')}`);
  return `${shots} screens exact`;
}

// Window sizes from a phone held upright to a 4K screen, each at a ratio such a screen has, and
// the fit of each program's picture where the rule for small screens decides it.
export const layoutWindows = [
  { size: [320, 568, 2], fit: { sphere640: 'reduced', sphere320: 'uneven' } },
  { size: [360, 640, 3] },
  { size: [390, 844, 3], fit: { sphere640: 'uneven', sphere320: 'exact' } },
  { size: [412, 915, 2.625] },
  { size: [568, 320, 2] },
  { size: [844, 390, 3] },
  { size: [768, 1024, 2] },
  { size: [960, 540, 1] },
  { size: [1280, 500, 1], fit: { sphere640: 'reduced', sphere320: 'exact' } },
  { size: [1024, 768, 1] },
  { size: [1366, 768, 1] },
  { size: [1536, 864, 1.25] },
  { size: [1920, 1080, 1], fit: { sphere640: 'exact', sphere320: 'exact' } },
  { size: [2560, 1440, 1.5] },
  { size: [3840, 2160, 1] },
];

// What overlaps or lies outside the window, and whether the page scrolls: the boxes of what the
// page shows, each against the others (a canvas lies on its stage, and a box inside another
// counts only where neither holds the other).
function layoutFaults() {
  const shown = (element) => {
    if (element.closest('[hidden]')) return false;
    const box = element.getBoundingClientRect();
    return box.width > 0 && box.height > 0;
  };
  const parts = ['h1', 'nav a', '#pace', '#fullscreen', '#readme', '#about', '#unknown',
                 '#choice', '#screen', '#console', '#status', '#meaning', '#progress', '#keys',
                 '#fit-note', '#finished img', '#finished figcaption', '#again', '#save'];
  const boxes = [];
  for (const selector of parts) {
    for (const element of document.querySelectorAll(selector)) {
      if (shown(element)) boxes.push({ name: element.id || selector, box: element.getBoundingClientRect() });
    }
  }
  const faults = [];
  const root = document.documentElement;
  if (root.scrollWidth > root.clientWidth || root.scrollHeight > root.clientHeight) {
    faults.push(`scrolls: ${root.scrollWidth} × ${root.scrollHeight} in ${root.clientWidth} × ` +
                `${root.clientHeight}`);
  }
  const slack = 0.5;
  for (const { name, box } of boxes) {
    if (box.left < -slack || box.top < -slack || box.right > innerWidth + slack ||
        box.bottom > innerHeight + slack) {
      faults.push(`${name} outside the window (${box.left}, ${box.top}, ${box.right}, ${box.bottom})`);
    }
  }
  for (let i = 0; i < boxes.length; ++i) {
    for (let j = i + 1; j < boxes.length; ++j) {
      const a = boxes[i].box, b = boxes[j].box;
      if (a.left < b.right - slack && b.left < a.right - slack && a.top < b.bottom - slack &&
          b.top < a.bottom - slack) {
        faults.push(`${boxes[i].name} overlaps ${boxes[j].name}`);
      }
    }
  }
  return { faults, fit: document.body.dataset.fit,
           fitNote: !document.getElementById('fit-note').hidden };
}

// Every window size in the page as it chooses, draws and has ended (after a key during the
// drawing: the text screen with the picture beside it), for one program; a long unknown
// program's name asked for as well.
export async function checkLayout(page, { program, url, awaitState, press }) {
  const failures = [];
  const tryAll = async (what, program) => {
    for (const { size: [width, height, ratio], fit } of layoutWindows) {
      await page.setViewport({ width, height, deviceScaleFactor: ratio });
      await page.waitForFunction(() => {
        const canvas = document.getElementById('screen');
        return document.getElementById('run').hidden ||
               canvas.dataset.ratio === String(window.devicePixelRatio);
      }, { timeout: 20_000 });
      await page.evaluate(() => new Promise((done) =>
        requestAnimationFrame(() => requestAnimationFrame(done))));
      const found = await page.evaluate(layoutFaults);
      const where = `${what}, ${width} × ${height} at ${ratio}`;
      for (const fault of found.faults) failures.push(`${where}: ${fault}`);
      if (program && what === 'drawing' && fit && found.fit !== fit[program]) {
        failures.push(`${where}: fitted ${found.fit}, not ${fit[program]}`);
      }
      if (program && what === 'drawing' && found.fitNote !== (found.fit !== 'exact')) {
        failures.push(`${where}: fitted ${found.fit}, the note ${found.fitNote ? 'shown' : 'hidden'}`);
      }
    }
  };
  await page.goto(await url(''));
  await tryAll('choosing', null);
  await page.goto(await url(`?program=${'sphere-with-a-very-long-name-'.repeat(12)}`));
  await tryAll('an unknown program', null);
  await page.goto(await url(`?program=${program}&pace=20`));
  await page.waitForFunction(() => Number(document.body.dataset.rows) >= 2, { timeout: 20_000 });
  await tryAll('drawing', program);
  await press(page, ['KeyQ']);
  await awaitState(page, 'ended', 20_000);
  await tryAll('ended', program);
  if (failures.length > 0) fail(`${failures.length} faults:\n  ${failures.join('\n  ')}`);
  return null;
}
