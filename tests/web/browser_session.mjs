// The site served on 127.0.0.1 and Debian's Chromium or Firefox, headless, driven by
// puppeteer-core (which never downloads a browser) through the DevTools protocol or WebDriver
// BiDi, and the pictures to compare.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { execFileSync } from 'node:child_process';
import { inflateSync } from 'node:zlib';
import puppeteer from 'puppeteer-core';

const contentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
};

// Serves the files of siteDir on a free port of 127.0.0.1; resolves to the server.
export function serveSite(siteDir) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(siteDir, path.endsWith('/') ? `${path}index.html` : path);
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': contentTypes[extname(file)] ?? 'text/plain' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export function siteUrl(server, query) {
  return `http://127.0.0.1:${server.address().port}/index.html${query}`;
}

// Chromium with a fresh profile, nothing fetched from outside; --no-sandbox only as root,
// where Chromium refuses to start without it.
// At a ratio, Chromium is started with it as its screen's: its emulated ratios (the DevTools
// protocol's) round a place to whole CSS pixels before they scale it, as no screen does.
export async function launchChromium(chromiumPath, ratio = 1) {
  const profileDir = mkdtempSync(join(tmpdir(), 'sphere-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update',
                '--disable-sync', `--user-data-dir=${profileDir}`,
                `--force-device-scale-factor=${ratio}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromiumPath, args,
                                           headless: true, pipe: true });
  return { browser, profileDir, name: 'chromium' };
}

// Firefox (Debian's firefox-esr) with a fresh profile, through WebDriver BiDi; its updates,
// telemetry and other fetches from outside turned off.
export async function launchFirefox(firefoxPath) {
  const profileDir = mkdtempSync(join(tmpdir(), 'sphere-firefox-'));
  const browser = await puppeteer.launch({
    browser: 'firefox', executablePath: firefoxPath, headless: true, userDataDir: profileDir,
    extraPrefsFirefox: { 'app.update.enabled': false, 'network.captive-portal-service.enabled':
                         false, 'datareporting.policy.dataSubmissionEnabled': false,
                         'toolkit.telemetry.enabled': false, 'browser.safebrowsing.malware.enabled':
                         false, 'browser.safebrowsing.phishing.enabled': false },
  });
  return { browser, profileDir, name: 'firefox' };
}

// The browser named (chromium or firefox) at its path, for a screen of the ratio.
export function launchBrowser(name, path, ratio = 1) {
  return name === 'firefox' ? launchFirefox(path) : launchChromium(path, ratio);
}

// A window of width × height CSS pixels at the ratio, a touch screen or not: Firefox emulates
// the ratio (and lays the page out in device pixels for it); Chromium keeps the one it was
// started with (launchChromium), and its 0 is "the screen's own".
export function setWindow(browserName, page, { width, height, ratio = 1, touch = false }) {
  return page.setViewport({ width, height, deviceScaleFactor: browserName === 'firefox' ? ratio : 0,
                            hasTouch: touch, isMobile: touch });
}

// Closes the browser and removes its profile.
export async function closeChromium({ browser, profileDir }) {
  await browser.close();
  rmSync(profileDir, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });
}

// An 8-bit PNG (indexed, RGB or RGBA, not interlaced) as RGBA bytes.
export function decodePng(bytes) {
  let offset = 8;
  let width = 0, height = 0, colourType = 0, palette = null;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit, non-interlaced PNG');
      colourType = body[9];
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const channels = { 2: 3, 3: 1, 6: 4 }[colourType];
  if (!channels) throw new Error(`PNG colour type ${colourType}`);
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const lines = Buffer.alloc(stride * height);
  // each filter's loop of its own: a screenshot is tens of megabytes
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const from = y * (stride + 1) + 1, to = y * stride, up = to - stride;
    if (filter === 0 || (filter === 2 && y === 0)) {
      raw.copy(lines, to, from, from + stride);
    } else if (filter === 1) {
      for (let x = 0; x < channels; ++x) lines[to + x] = raw[from + x];
      for (let x = channels; x < stride; ++x) {
        lines[to + x] = (raw[from + x] + lines[to + x - channels]) & 0xFF;
      }
    } else if (filter === 2) {
      for (let x = 0; x < stride; ++x) lines[to + x] = (raw[from + x] + lines[up + x]) & 0xFF;
    } else if (filter === 3) {
      for (let x = 0; x < stride; ++x) {
        const left = x >= channels ? lines[to + x - channels] : 0;
        const above = y > 0 ? lines[up + x] : 0;
        lines[to + x] = (raw[from + x] + ((left + above) >> 1)) & 0xFF;
      }
    } else if (filter === 4) {
      for (let x = 0; x < stride; ++x) {
        const left = x >= channels ? lines[to + x - channels] : 0;
        const above = y > 0 ? lines[up + x] : 0;
        const upLeft = y > 0 && x >= channels ? lines[up + x - channels] : 0;
        const p = left + above - upLeft;
        const pa = Math.abs(p - left), pb = Math.abs(p - above), pc = Math.abs(p - upLeft);
        const predictor = pa <= pb && pa <= pc ? left : pb <= pc ? above : upLeft;
        lines[to + x] = (raw[from + x] + predictor) & 0xFF;
      }
    } else {
      throw new Error(`PNG filter ${filter}`);
    }
  }
  if (channels === 4) return { width, height, rgba: lines };
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    if (colourType === 3) {
      palette.copy(rgba, i * 4, lines[i] * 3, lines[i] * 3 + 3);
      rgba[i * 4 + 3] = 255;
    } else {
      lines.copy(rgba, i * 4, i * channels, i * channels + 3);
      rgba[i * 4 + 3] = channels === 4 ? lines[i * 4 + 3] : 255;
    }
  }
  return { width, height, rgba };
}

// sphere-render's picture of the program (the host build), as RGBA.
export function referencePicture(sphereRender, program, workDir) {
  const file = join(workDir, `${program}-reference.png`);
  execFileSync(sphereRender, [program, '--png', file], { stdio: ['ignore', 'ignore', 'inherit'] });
  return readFile(file).then(decodePng);
}

export const closeBrowser = closeChromium;

// The program's screen as it stands now (the page's picture canvas, at the screen's own size),
// as RGBA.
export async function canvasPicture(page) {
  const { width, height, base64 } = await page.evaluate(() => {
    const canvas = document.getElementById('picture');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000) {
      text += String.fromCharCode(...pixels.subarray(i, i + 0x8000));
    }
    return { width: canvas.width, height: canvas.height, base64: btoa(text) };
  });
  return { width, height, rgba: Buffer.from(base64, 'base64') };
}

// The picture that the page's link saves.
export async function savedPicture(page) {
  const href = await page.$eval('#save', (link) => (link.hidden ? '' : link.href));
  if (!href.startsWith('data:image/png;base64,')) throw new Error('no picture to save');
  return decodePng(Buffer.from(href.slice('data:image/png;base64,'.length), 'base64'));
}
