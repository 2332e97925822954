// The page around sphere640 and sphere320: starts the chosen program's WebAssembly module,
// shows its screen in the canvas and its console text under it, hands it the page's keys and
// taps and the browser's turns, and says how it ended. The program itself reads nothing of this
// page: the choice of program and the pace belong to the page.
'use strict';

// columns, rows: the graphics screen's; periodPace: rows per second on a 386 at 33 MHz with a 387,
// estimated from the 387's clock counts for the instructions the DOS program runs per sample.
const programs = {
  sphere640: { factory: 'createSPHERE640', columns: 640, rows: 480, periodPace: 2,
               picture: 'A glass sphere over a checkerboard in 16 reds, 640 × 480 pixels' },
  sphere320: { factory: 'createSPHERE320', columns: 320, rows: 200, periodPace: 2,
               picture: 'A glass sphere over a checkerboard in 64 greys, 320 × 200 pixels' },
};

// The emulated PC's pace as the window programs take it (platform/pace.h): by default a whole
// picture in this many seconds; a setting of whole rows per second up to the largest, 0 for
// full speed.
const defaultPictureSeconds = 3;
const maxRowsPerSecond = 1_000_000;

// The program's screen at its own size (the picture canvas), and as the page shows it (the
// screen canvas), enlarged in device pixels.
const picture = document.getElementById('picture');
const pictureContext = picture.getContext('2d');
const canvas = document.getElementById('screen');
const context = canvas.getContext('2d');
const stage = document.getElementById('stage');
const consoleArea = document.getElementById('console');
const statusLine = document.getElementById('status');
const againButton = document.getElementById('again');
const saveLink = document.getElementById('save');
const paceControl = document.getElementById('pace');
const fullScreenButton = document.getElementById('fullscreen');

const parameters = new URLSearchParams(location.search);
const programName = parameters.get('program');
const program = Object.hasOwn(programs, programName) ? programs[programName] : null;
// A touch screen's visitor taps; the page says so.
const touch = navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches;
const tap = touch ? 'tap the picture' : 'click the picture';

// What a tap or click on the picture is: the Enter key.
const tapKey = { code: 'Enter', key: 'Enter', modifiers: 0 };

let running = null;  // the module of the run in progress, until it ends
let keyWaiter = null;  // wakes the program waiting for a key press
let runStart = 0;
let fitted = null;  // what the canvas was last fitted for: the stage's size, ratio, picture
let typedWhileStarting = [];  // key presses before the module could take them

// The state, for scripts and tests to read, and when it began (a performance mark).
function setState(state) {
  document.body.dataset.state = state;
  performance.mark(`state-${state}`);
}

// The pace setting: '' for the default, else whole rows per second as text ('0': full speed).
// Text that is no such number gives the default, and a number beyond the largest pace is full
// speed, which is what it asks for.
function paceSettingFromUrl() {
  const text = parameters.get('pace') ?? '';
  if (!/^[0-9]+$/.test(text)) return '';
  const value = Number(text);
  return String(value > maxRowsPerSecond ? 0 : value);
}

function rowsPerSecond(setting) {
  if (setting !== '') return Number(setting);
  return program ? program.rows / defaultPictureSeconds : 0;
}

function rowsText(rows) {
  const shown = Number.isInteger(rows) ? String(rows) : rows.toFixed(1);
  return `${shown} ${rows === 1 ? 'row' : 'rows'}/s`;
}

function paceLabel(setting) {
  if (setting === '0') return 'full speed';
  if (setting === '') {
    const rows = rowsPerSecond('');
    return rows > 0 ? `a picture in ${defaultPictureSeconds} s (${rowsText(rows)})`
                    : `a picture in ${defaultPictureSeconds} s`;
  }
  const rows = Number(setting);
  if (program && rows === program.periodPace) return `386 with a 387 (${rowsText(rows)})`;
  return rowsText(rows);
}

// The default, full speed, the period PC's pace and the URL's own, each once.
function offerPaces(setting) {
  const settings = ['', '0', String(program ? program.periodPace : 2)];
  if (!settings.includes(setting)) settings.push(setting);
  paceControl.replaceChildren();
  for (const offered of settings) paceControl.add(new Option(paceLabel(offered), offered));
  paceControl.value = setting;
}

function currentPace() {
  return rowsPerSecond(paceControl.value);
}

// The step of the lengths that are whole both in CSS and in device pixels: a browser may round
// a place or a size to whole CSS pixels before it scales them to device pixels, or round them
// in device pixels; one whole in both is kept by either.
function wholeStep(ratio) {
  for (let step = 1; step <= 64; ++step) {
    if (Math.abs(step * ratio - Math.round(step * ratio)) < 1e-6) return step;
  }
  return 1;
}

function wholeAtLeast(length, step) {
  return Math.ceil(length / step - 1e-9) * step;
}

// Where the picture lies on the screen canvas and at which scale.
const view = { scale: 1, left: 0, top: 0 };

// The largest whole scale of device pixels at which the picture fits the stage as it is laid
// out now (at least 1), and the canvas's size in CSS pixels, whole in CSS and device pixels.
function largestFit(ratio, step) {
  const room = stage.getBoundingClientRect();
  const size = (scale) => ({ width: wholeAtLeast((picture.width * scale) / ratio, step),
                             height: wholeAtLeast((picture.height * scale) / ratio, step) });
  const fits = (scale) => size(scale).width <= room.width && size(scale).height <= room.height;
  let scale = 1;
  while (fits(scale + 1)) ++scale;
  return { scale, fits: fits(scale), room, ...size(scale) };
}

// The picture enlarged by the largest whole scale of device pixels that fits the stage, with
// the page's lines under it or beside it, whichever lets it be larger; on a screen canvas
// whose own pixels are the device pixels it covers, centred: each picture pixel is one even
// block of device pixels, and the browser has nothing left to scale. The canvas is whole in
// CSS and device pixels, its few pixels around the picture black.
function fitCanvas() {
  if (stage.hidden) return;
  const ratio = window.devicePixelRatio || 1;
  const step = wholeStep(ratio);
  document.body.classList.add('beside');
  const beside = largestFit(ratio, step);
  document.body.classList.remove('beside');
  let fit = largestFit(ratio, step);
  if (beside.fits && beside.scale > fit.scale) {
    document.body.classList.add('beside');
    fit = beside;
  }
  const { scale, room, width, height } = fit;
  const place = (start, roomLength, length) => {
    const wanted = start + Math.max(0, roomLength - length) / 2;
    const whole = Math.round(wanted / step) * step;
    return (whole < start ? whole + step : whole) - start;
  };
  canvas.style.width = `${width}px`;
  canvas.style.height = `${height}px`;
  canvas.style.left = `${place(room.left, room.width, width)}px`;
  canvas.style.top = `${place(room.top, room.height, height)}px`;
  if (canvas.width !== Math.round(width * ratio)) canvas.width = Math.round(width * ratio);
  if (canvas.height !== Math.round(height * ratio)) canvas.height = Math.round(height * ratio);
  view.scale = scale;
  view.left = Math.floor((canvas.width - picture.width * scale) / 2);
  view.top = Math.floor((canvas.height - picture.height * scale) / 2);
  canvas.dataset.scale = String(scale);
  canvas.dataset.pictureLeft = String(view.left);
  canvas.dataset.pictureTop = String(view.top);
  fitted = { width: room.width, height: room.height, ratio, columns: picture.width,
             rows: picture.height };
  showPicture();
}

// A change of the stage's size: fitted again unless the last fit was for this very size (the
// observer's first call, after the fit at the start).
function onStageResize(entries) {
  const { width, height } = entries[entries.length - 1].contentRect;
  if (fitted && fitted.width === width && fitted.height === height &&
      fitted.ratio === (window.devicePixelRatio || 1) && fitted.columns === picture.width &&
      fitted.rows === picture.height) {
    return;
  }
  fitCanvas();
}

// The picture's rows from `first` on the screen canvas (all of them, and the black around
// them, by default), each pixel a block of scale × scale.
function showPicture(first = 0, count = picture.height) {
  const { scale, left, top } = view;
  if (count === picture.height) {
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
  }
  context.imageSmoothingEnabled = false;
  context.drawImage(picture, 0, first, picture.width, count, left, top + first * scale,
                    picture.width * scale, count * scale);
}

function turnNow(wakeUp) {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => wakeUp();  // a task of its own, without a timer's delay
  channel.port2.postMessage(null);
}

function offerPicture(source) {
  const picture = document.createElement('canvas');
  picture.width = source.width;
  picture.height = source.height;
  picture.getContext('2d').drawImage(source, 0, 0);
  saveLink.href = picture.toDataURL('image/png');
  saveLink.download = `${programName}.png`;
  saveLink.hidden = false;
}

function announceEnd(status) {
  if (!running) return;
  running = null;
  keyWaiter = null;
  document.body.dataset.status = String(status);
  statusLine.textContent = `exit status ${status}`;
  againButton.hidden = false;
  setState('ended');
}

// The functions the module calls (platform/web/page.cpp).
const spherePage = {
  show(rgba, width, height, firstChanged, lastChanged, rows) {
    const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4);
    const image = new ImageData(pixels, width, height);
    if (picture.width !== width || picture.height !== height) {
      picture.width = width;
      picture.height = height;
      pictureContext.putImageData(image, 0, 0);
      canvas.setAttribute('aria-label', height === program.rows ? program.picture
                                                                 : 'The program\'s text screen');
      fitCanvas();
    } else if (firstChanged <= lastChanged) {
      const count = lastChanged - firstChanged + 1;
      pictureContext.putImageData(image, 0, 0, 0, firstChanged, width, count);
      showPicture(firstChanged, count);
    }
    document.body.dataset.rows = String(rows);
  },
  keepPicture() {
    offerPicture(picture);
  },
  writeConsole(bytes) {
    // BEL is a sound on a PC; here it shows as the control picture for BEL
    consoleArea.textContent += String.fromCharCode(...bytes).replaceAll('\x07', '\u2407');
  },
  announceKeyWait() {
    const seconds = ((performance.now() - runStart) / 1000).toFixed(2);
    statusLine.textContent = `Drawn in ${seconds} s. Press a key or ${tap} to end ` +
                             '(Escape: exit status 1).';
    document.body.dataset.drawnMs = String(performance.now() - runStart);
    setState('waiting');
    offerPicture(picture);
  },
  announceEnd,
  takeTurn(delayMs, wakeUp) {
    if (delayMs > 0) {
      setTimeout(wakeUp, delayMs);
    } else {
      turnNow(wakeUp);
    }
  },
  awaitKeyPress(wakeUp) {
    keyWaiter = wakeUp;
  },
};

function modifiersOf(event) {
  return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
         (event.getModifierState('AltGraph') ? 8 : 0);
}

// The browser's own shortcuts, which stay the browser's: full screen, developer tools,
// reload, the address bar, find, save, print, tabs and windows, zoom and history. Ctrl with
// any other letter is the program's control code (Ctrl-C its break).
const browserKeys = new Set(['F5', 'F6', 'F11', 'F12', 'BrowserBack', 'BrowserForward',
                             'BrowserRefresh']);
const browserCtrlKeys = new Set(['KeyR', 'KeyL', 'KeyF', 'KeyG', 'KeyS', 'KeyP', 'KeyT',
                                 'KeyW', 'KeyN', 'KeyH', 'KeyO', 'KeyU', 'KeyD', 'KeyJ',
                                 'Tab', 'PageUp', 'PageDown', 'Minus', 'Equal', 'Digit0',
                                 'NumpadAdd', 'NumpadSubtract', 'Numpad0', 'F5']);
const browserCtrlShiftKeys = new Set(['KeyI', 'KeyC', 'KeyB', 'Delete']);
const browserAltKeys = new Set(['ArrowLeft', 'ArrowRight', 'Home', 'KeyD', 'F4']);

function isBrowserShortcut(event) {
  if (event.metaKey || browserKeys.has(event.code)) return true;
  const altGraph = event.getModifierState('AltGraph');
  if (event.ctrlKey && !event.altKey && !altGraph) {
    return browserCtrlKeys.has(event.code) ||
           (event.shiftKey && browserCtrlShiftKeys.has(event.code));
  }
  return event.altKey && !event.ctrlKey && !altGraph && browserAltKeys.has(event.code);
}

// Hands a key press to the module; returns how many codes it put in the type-ahead.
function pressKey(module, { code, key, modifiers }) {
  const keyTextCapacity = 64;  // platform/web/keyboard.h
  const codeText = module._sphereKeyText();
  const keyText = codeText + keyTextCapacity;
  module.stringToUTF8(code, codeText, keyTextCapacity);
  module.stringToUTF8(key, keyText, keyTextCapacity);
  return module._sphereKeyDown(codeText, keyText, modifiers);
}

// A key press of the visitor's for the program; true when the program took it.
function deliver(press) {
  if (document.body.dataset.state === 'starting') {
    typedWhileStarting.push(press);  // typed ahead, as on a PC while the program loads
    return true;
  }
  if (!running) return false;
  const count = pressKey(running, press);
  if (count === 0) return false;
  const wakeUp = keyWaiter;
  keyWaiter = null;
  if (wakeUp) wakeUp();
  return true;
}

function onKeyDown(event) {
  // the pace control keeps the keys that choose in it; the others are the program's
  if (event.target === paceControl &&
      ['ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown', 'Enter', 'Space', 'Tab']
        .includes(event.code)) {
    return;
  }
  if (event.target instanceof HTMLButtonElement && ['Enter', 'Space'].includes(event.code)) return;
  if (isBrowserShortcut(event)) return;
  const press = { code: event.code, key: event.key, modifiers: modifiersOf(event) };
  // the program's key: no copy for Ctrl-C, no scrolling for arrows
  if (deliver(press)) event.preventDefault();
}

function onTap(event) {
  if (deliver(tapKey)) event.preventDefault();
}

function showProblem(text) {
  statusLine.textContent = text;
  statusLine.setAttribute('role', 'alert');
}

async function run() {
  againButton.hidden = true;
  saveLink.hidden = true;
  consoleArea.textContent = '';
  statusLine.textContent = `Loading ${programName}…`;
  delete document.body.dataset.status;
  document.body.dataset.rows = '0';
  setState('starting');
  canvas.focus();
  runStart = performance.now();
  typedWhileStarting = [];
  let module;
  try {
    module = await window[program.factory]({ spherePage });
  } catch (error) {
    showProblem(`${programName} could not start in this browser (${error.message}). It needs ` +
                'WebAssembly with its vector instructions: a browser of 2021 or later.');
    return;
  }
  running = module;
  module._sphereSetPace(currentPace());
  for (const press of typedWhileStarting) pressKey(module, press);
  statusLine.textContent = `Drawing: a key or a ${touch ? 'tap' : 'click'} on the picture ` +
                           'stops it after the row in progress.';
  setState('drawing');
  const status = await module.ccall('main', 'number', ['number', 'number'], [0, 0],
                                    { async: true });
  announceEnd(status);
}

// The links to the programs keep the pace chosen.
function linkPrograms(setting) {
  for (const link of document.querySelectorAll('a[data-program]')) {
    link.search = `?program=${link.dataset.program}` + (setting === '' ? '' : `&pace=${setting}`);
    link.classList.toggle('current', link.dataset.program === programName);
  }
}

function offerFullScreen() {
  if (!document.fullscreenEnabled) return;
  fullScreenButton.hidden = false;
  fullScreenButton.addEventListener('click', () => {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      document.documentElement.requestFullscreen();
    }
    canvas.focus();
  });
  document.addEventListener('fullscreenchange', () => {
    fullScreenButton.textContent = document.fullscreenElement ? 'Leave full screen'
                                                              : 'Full screen';
  });
}

function start() {
  const setting = paceSettingFromUrl();
  offerPaces(setting);
  paceControl.addEventListener('change', () => {
    const chosen = paceControl.value;
    if (running) running._sphereSetPace(currentPace());
    const url = new URL(location.href);
    if (chosen === '') {
      url.searchParams.delete('pace');
    } else {
      url.searchParams.set('pace', chosen);
    }
    history.replaceState(null, '', url);
    linkPrograms(chosen);
    if (program) canvas.focus();  // the keys are the program's again
  });
  linkPrograms(setting);
  offerFullScreen();
  if (!program) {
    // the page offers both programs to choose, and names a program asked for that is none
    if (programName !== null) {
      const unknown = document.getElementById('unknown');
      unknown.textContent = `There is no program “${programName}” here: ` +
                            'choose sphere640 or sphere320.';
      unknown.hidden = false;
    }
    return;
  }
  document.getElementById('choice').hidden = true;
  stage.hidden = false;
  consoleArea.hidden = false;
  document.title = programName;
  canvas.setAttribute('aria-label', program.picture);
  // fitted to the program's screen before it starts
  picture.width = program.columns;
  picture.height = program.rows;
  window.addEventListener('keydown', onKeyDown);
  canvas.addEventListener('click', onTap);
  fitCanvas();  // now, rather than at the first frame, which may come during the drawing
  new ResizeObserver(onStageResize).observe(stage);
  window.addEventListener('resize', fitCanvas);  // a new device pixel ratio, same stage size
  againButton.addEventListener('click', () => run());
  const script = document.createElement('script');
  script.src = `${programName}.js`;
  script.onload = () => run();
  script.onerror = () => showProblem(
    `${programName}.js, the program, could not be loaded beside this page. Keep the files of ` +
    'the site together in one folder, and open index.html from there (or serve the folder, ' +
    'for example with python3 -m http.server).');
  document.head.append(script);
  prepareConsoleFont();
}

// The console's font looked up and its digits and letters shaped now, while the program
// loads: the first text in it, which the program writes as it starts, would otherwise wait
// for that in the drawing's first frame.
function prepareConsoleFont() {
  const measure = document.createElement('canvas').getContext('2d');
  measure.font = getComputedStyle(consoleArea).font;
  measure.measureText('refrac = 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz');
}

start();
