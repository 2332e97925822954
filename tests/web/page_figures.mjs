// Figures of the web page, run by hand after the web and release builds:
//   node build/web/tests/web/page_figures.mjs --site build/web/site --chromium /usr/bin/chromium \
//        --sphere-render build/release/tools/sphere-render/sphere-render [--runs 11] [--screenshots docs]
// For each program at full speed in headless Chromium, medians of the runs: the time from
// starting the program (module start included) to its finished picture, and the longest gap
// between animation frames meanwhile (the browser's turns), beside sphere-render's whole run;
// the sizes of the .wasm and .js files. With --screenshots, the page half-way through
// sphere640 at the period pace and at its closing wait.
import { spawnSync } from 'node:child_process';
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { closeChromium, launchChromium, serveSite, siteUrl } from './browser_session.mjs';

const { values: options } = parseArgs({ options: {
  site: { type: 'string' }, chromium: { type: 'string' }, 'sphere-render': { type: 'string' },
  runs: { type: 'string', default: '11' }, screenshots: { type: 'string' },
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
  const drawn = [], gaps = [];
  for (let run = 0; run < runs; ++run) {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(watchFrames);
    await page.goto(siteUrl(server, `?program=${program}`));
    await page.waitForFunction(() => document.body.dataset.state === 'waiting',
                               { timeout: 120_000 });
    drawn.push(Number(await page.evaluate(() => document.body.dataset.drawnMs)));
    gaps.push(await page.evaluate(() => window.longestFrameGapMs));
    await page.close();
  }
  return { drawn: median(drawn), longestGap: median(gaps), worstGap: Math.max(...gaps) };
}

function timeSphereRender(program) {
  const times = [];
  for (let run = 0; run < runs; ++run) {
    const start = process.hrtime.bigint();
    spawnSync(options['sphere-render'], [program, '--indices', '/dev/null'], { stdio: 'ignore' });
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return median(times);
}

async function screenshots(browser, server, dir) {
  const page = await browser.newPage();
  await page.setViewport({ width: 900, height: 680 });
  await page.goto(siteUrl(server, '?program=sphere640&pace=2'));
  await page.waitForFunction(() => Number(document.body.dataset.rows) >= 240,
                             { timeout: 300_000, polling: 100 });
  await page.screenshot({ path: join(dir, 'web-page-drawing.png') });
  await page.goto(siteUrl(server, '?program=sphere640'));
  await page.waitForFunction(() => document.body.dataset.state === 'waiting',
                             { timeout: 120_000 });
  await page.screenshot({ path: join(dir, 'web-page-finished.png') });
  await page.close();
}

const server = await serveSite(options.site);
const chromium = await launchChromium(options.chromium);
try {
  console.log('| program | .wasm | .js | page, to finished picture | longest frame gap (worst run) | sphere-render |');
  console.log('|---|---|---|---|---|---|');
  for (const program of ['sphere640', 'sphere320']) {
    const wasm = statSync(join(options.site, `${program}.wasm`)).size;
    const js = statSync(join(options.site, `${program}.js`)).size;
    const page = await timePage(chromium.browser, server, program);
    const render = timeSphereRender(program);
    console.log(`| ${program} | ${wasm} B | ${js} B | ${page.drawn.toFixed(1)} ms ` +
                `(${(page.drawn / render).toFixed(1)}×) | ${page.longestGap.toFixed(1)} ms ` +
                `(${page.worstGap.toFixed(1)} ms) | ` +
                `${render.toFixed(1)} ms |`);
  }
  if (options.screenshots) await screenshots(chromium.browser, server, options.screenshots);
} finally {
  await closeChromium(chromium);
  server.close();
}
