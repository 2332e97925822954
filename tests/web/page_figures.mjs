// Figures of the web page, run by hand after the web and release builds:
//   node tests/web/page_figures.mjs --site build/web/site --chromium /usr/bin/chromium \
//        [--firefox /usr/bin/firefox-esr] \
//        --sphere-render build/release/tools/sphere-render/sphere-render [--runs 5] [--screenshots docs]
// For each program at full speed (&pace=0) in headless Chromium (and Firefox), medians of the
// runs, each a fresh page: the drawing time (from data-state drawing to waiting), and the
// longest gap between animation frames meanwhile (the browser's turns), beside sphere-render's
// whole run, the runs of the two taken in turn; the sizes of the module's WebAssembly (inside
// its .js), of the .js and of the page's own files. With --screenshots, the page half-way
// through sphere640 at the default pace and at its closing wait (in Chromium).
import { spawnSync } from 'node:child_process';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { closeBrowser, launchBrowser, serveSite, siteUrl } from './browser_session.mjs';

const { values: options } = parseArgs({ options: {
  site: { type: 'string' }, chromium: { type: 'string' }, firefox: { type: 'string' },
  'sphere-render': { type: 'string' },
  runs: { type: 'string', default: '5' }, screenshots: { type: 'string' },
} });
const runs = Number(options.runs);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// The longest gap between animation frames while the page says it is drawing.
function watchFrames() {
  let last = 0;
  window.longestFrameGapMs = 0;
  const frame = (now) => {
    if (document.body && document.body.dataset.state === 'drawing' && last > 0) {
      window.longestFrameGapMs = Math.max(window.longestFrameGapMs, now - last);
    }
    last = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

async function timePage(browser, server, program) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(watchFrames);
  await page.goto(siteUrl(server, `?program=${program}&pace=0`));
  await page.waitForFunction(() => document.body.dataset.state === 'waiting',
                             { timeout: 120_000 });
  // the page marks the start of each state
  const drawing = await page.evaluate(() => {
    const [start] = performance.getEntriesByName('state-drawing');
    const [end] = performance.getEntriesByName('state-waiting');
    return end.startTime - start.startTime;
  });
  const gap = await page.evaluate(() => window.longestFrameGapMs);
  await page.close();
  return { drawing, gap };
}

function timeSphereRender(program) {
  const start = process.hrtime.bigint();
  spawnSync(options['sphere-render'], [program, '--indices', '/dev/null'], { stdio: 'ignore' });
  return Number(process.hrtime.bigint() - start) / 1e6;
}

// The page and sphere-render in turn, so that both meet the machine's same load.
async function timeBoth(browser, server, program) {
  const drawn = [], gaps = [], render = [];
  for (let run = 0; run < runs; ++run) {
    const { drawing, gap } = await timePage(browser, server, program);
    drawn.push(drawing);
    gaps.push(gap);
    render.push(timeSphereRender(program));
  }
  return { drawn: median(drawn), longestGap: median(gaps), worstGap: Math.max(...gaps),
           render: median(render) };
}

// The bytes of the WebAssembly inside the module's script (or beside it).
function wasmSize(script) {
  const text = readFileSync(script, 'latin1');
  const inside = text.match(/"data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)"/);
  if (!inside) return statSync(script.replace(/\.js$/, '.wasm')).size;
  return Buffer.from(inside[1], 'base64').length;
}

async function screenshots(browser, server, dir) {
  const page = await browser.newPage();
  await page.setViewport({ width: 900, height: 680 });
  await page.goto(siteUrl(server, '?program=sphere640'));
  await page.waitForFunction(() => Number(document.body.dataset.rows) >= 240,
                             { timeout: 120_000, polling: 'raf' });
  await page.screenshot({ path: join(dir, 'web-page-drawing.png') });
  await page.goto(siteUrl(server, '?program=sphere640'));
  await page.waitForFunction(() => document.body.dataset.state === 'waiting',
                             { timeout: 120_000 });
  await page.screenshot({ path: join(dir, 'web-page-finished.png') });
  await page.close();
}

const server = await serveSite(options.site);
const browsers = [['chromium', options.chromium], ['firefox', options.firefox]]
  .filter(([, path]) => path);
const pageBytes = ['index.html', 'page.css', 'page.js']
  .map((file) => statSync(join(options.site, file)).size);
console.log(`The page's own files: ${pageBytes.join(' + ')} = ` +
            `${pageBytes.reduce((a, b) => a + b)} B (index.html, page.css, page.js)`);
const rows = { sphere640: [], sphere320: [] };
for (const [name, path] of browsers) {
  const browser = await launchBrowser(name, path);
  try {
    for (const program of ['sphere640', 'sphere320']) {
      const page = await timeBoth(browser.browser, server, program);
      rows[program].push(`${page.drawn.toFixed(1)} ms (${(page.drawn / page.render).toFixed(1)}×` +
                         ` ${page.render.toFixed(1)} ms), frame gap ${page.longestGap.toFixed(1)} ms` +
                         ` (worst ${page.worstGap.toFixed(1)})`);
    }
    if (name === 'chromium' && options.screenshots) {
      await screenshots(browser.browser, server, options.screenshots);
    }
  } finally {
    await closeBrowser(browser);
  }
}
console.log(`| program | WebAssembly | .js | ${browsers.map(([name]) => `${name}: drawing (× sphere-render)`).join(' | ')} |`);
console.log(`|---|---|---|${browsers.map(() => '---|').join('')}`);
for (const program of ['sphere640', 'sphere320']) {
  const wasm = wasmSize(join(options.site, `${program}.js`));
  const js = statSync(join(options.site, `${program}.js`)).size;
  console.log(`| ${program} | ${wasm} B | ${js} B | ${rows[program].join(' | ')} |`);
}
server.close();
