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
const runArea = document.getElementById('run');
const fitNote = document.getElementById('fit-note');
const progress = document.getElementById('progress');
const meaning = document.getElementById('meaning');
const finished = document.getElementById('finished');
const finishedPicture = document.getElementById('finished-picture');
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

// Where the picture lies: its scale in device pixels and how it is fitted ('exact': a whole
// number of device pixels to a picture pixel; 'uneven' and 'reduced' as fitPicture says).
const view = { scale: 1, fit: 'exact' };

// The stage's whole device pixels, in the viewport's device pixels: those that lie inside it.
function deviceRoom(box, ratio) {
  const slack = 1e-3;  // a layout unit's rounding at most
  const left = Math.ceil(box.left * ratio - slack), top = Math.ceil(box.top * ratio - slack);
  const right = Math.floor(box.right * ratio + slack);
  const bottom = Math.floor(box.bottom * ratio + slack);
  return { left, top, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
}

// How the picture is shown in the stage's box at a ratio, in device pixels. Exact wherever it
// can be: the largest whole number of device pixels to a picture pixel that fits. Two cases are
// not: where not even one device pixel to a picture pixel fits (sphere640 on a phone held
// upright), the picture is reduced to fit; and where device pixels are too small to see one by
// one (two or more to a CSS pixel) and the exact picture, at one device pixel to a picture
// pixel, would fill less than two thirds of the room, it is enlarged unevenly to fill it.
function fitPicture(box, ratio) {
  const room = deviceRoom(box, ratio);
  const fill = Math.min(room.width / picture.width, room.height / picture.height);
  const whole = Math.floor(fill);
  const exact = whole >= 1 && !(ratio >= 2 && whole === 1 && fill * 2 > 3);
  const size = exact ? whole : fill;
  const width = Math.round(picture.width * size), height = Math.round(picture.height * size);
  return { fit: exact ? 'exact' : fill >= 1 ? 'uneven' : 'reduced', scale: exact ? whole : 1,
           size, width, height, left: room.left + Math.floor((room.width - width) / 2),
           top: room.top + Math.floor((room.height - height) / 2) };
}

// The picture in the stage as it is laid out now, with the page's lines under it or beside it,
// whichever lets it be larger.
function chooseLayout(ratio) {
  document.body.classList.add('beside');
  const besideBox = stage.getBoundingClientRect();
  const beside = fitPicture(besideBox, ratio);
  document.body.classList.remove('beside');
  const underBox = stage.getBoundingClientRect();
  const under = fitPicture(underBox, ratio);
  if (beside.size > under.size) {
    document.body.classList.add('beside');
    return { box: besideBox, ...beside };
  }
  return { box: underBox, ...under };
}

// The screen canvas's own pixels are the device pixels it covers, picture × scale of them,
// centred in the stage: each picture pixel is one even block of device pixels, and the browser
// has nothing left to scale. Its place and size are those in device pixels over the ratio,
// which the browser lays out in device pixels again; where it measures the canvas's device
// pixels (ResizeObserver's devicePixelContentBoxSize), a size it rounded to a device pixel more
// or less is corrected (onCanvasMeasured).
function fitCanvas() {
  if (runArea.hidden) return;
  const ratio = window.devicePixelRatio || 1;
  // the note on an inexact fit only takes room: a fit found without it stays inexact with it
  fitNote.hidden = true;
  let chosen = chooseLayout(ratio);
  if (chosen.fit !== 'exact') {
    sayHowFitted(chosen.fit);
    chosen = chooseLayout(ratio);
    // with less room an uneven fit may become exact, which holds in the room without the note
    if (chosen.fit === 'exact') fitNote.hidden = true;
  }
  const { box, fit, scale, left, top, width, height } = chosen;
  // placed in the viewport, whose corner is a device pixel's: a place in the stage would add
  // the stage's own, which the browser rounds to its layout units
  canvas.style.left = `${left / ratio}px`;
  canvas.style.top = `${top / ratio}px`;
  canvas.style.width = `${width / ratio}px`;
  canvas.style.height = `${height / ratio}px`;
  const columns = picture.width * scale, rows = picture.height * scale;
  if (canvas.width !== columns) canvas.width = columns;
  if (canvas.height !== rows) canvas.height = rows;
  Object.assign(view, { scale, fit, cssWidth: width / ratio, cssHeight: height / ratio,
                        corrections: 0 });
  document.body.dataset.fit = fit;
  canvas.dataset.scale = String(scale);
  canvas.dataset.ratio = String(ratio);
  measureCanvas();
  fitted = { width: box.width, height: box.height, ratio, columns: picture.width,
             rows: picture.height };
  showPicture();
}

// The canvas's size in device pixels as the browser laid it out: where it is one or two device
// pixels off its own pixels' (only where the picture is exact), its CSS size moves by the
// difference, at most twice. A size further off is not a rounding: a browser that emulates a
// device pixel ratio for its developer tools reports the CSS size there, and is left alone.
function onCanvasMeasured(entries) {
  const measured = entries[entries.length - 1].devicePixelContentBoxSize?.[0];
  if (!measured) return;
  const ratio = window.devicePixelRatio || 1;
  const offWidth = canvas.width - measured.inlineSize;
  const offHeight = canvas.height - measured.blockSize;
  const rounded = Math.abs(offWidth) <= 2 && Math.abs(offHeight) <= 2;
  if (view.fit === 'exact' && rounded && (offWidth || offHeight) && view.corrections < 2) {
    ++view.corrections;
    view.cssWidth += offWidth / ratio;
    view.cssHeight += offHeight / ratio;
    canvas.style.width = `${view.cssWidth}px`;
    canvas.style.height = `${view.cssHeight}px`;
    measureCanvas();
    return;
  }
  canvas.dataset.measured = `${measured.inlineSize}x${measured.blockSize}`;
}

// The canvas measured once it is laid out (observed anew: an observer reports a box when it
// starts observing, and otherwise only when the box changes).
let canvasObserver = null;
function measureCanvas() {
  delete canvas.dataset.measured;
  if (!canvasObserver) return;
  canvasObserver.unobserve(canvas);
  canvasObserver.observe(canvas, { box: 'device-pixel-content-box' });
}

// What the page says of a fit that is not exact.
function sayHowFitted(fit) {
  fitNote.hidden = false;
  fitNote.textContent = fit === 'reduced'
    ? 'The picture is reduced to fit this window, so not every pixel shows: a larger window, ' +
      'Full screen or a phone turned sideways shows it exactly.'
    : 'The picture is enlarged to fill this high-density screen, its pixels not all the same ' +
      'number of device pixels wide.';
}

// A change of the stage's size or of the device pixel ratio: fitted again unless the last fit
// was for this very size (the observer's first call, after the fit at the start).
function onStageResize() {
  const { width, height } = stage.getBoundingClientRect();
  if (fitted && fitted.width === width && fitted.height === height &&
      fitted.ratio === (window.devicePixelRatio || 1) && fitted.columns === picture.width &&
      fitted.rows === picture.height) {
    return;
  }
  fitCanvas();
}

// A new device pixel ratio (a zoom, another screen) may leave the stage's CSS size as it was.
function watchRatio() {
  const ratio = window.devicePixelRatio || 1;
  matchMedia(`(resolution: ${ratio}dppx)`).addEventListener('change', () => {
    onStageResize();
    watchRatio();
  }, { once: true });
}

// The picture's rows from `first` on the screen canvas (all of them by default), each pixel a
// block of scale × scale.
function showPicture(first = 0, count = picture.height) {
  const { scale } = view;
  context.imageSmoothingEnabled = false;
  context.drawImage(picture, 0, first, picture.width, count, 0, first * scale,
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

// What each exit status says, as the programs give it.
const statusMeanings = {
  0: 'The program ended after a key, as it does for every key but Escape.',
  1: 'Escape ended the program: the programs give exit status 1 for it, 0 for any other key.',
  130: 'Ctrl-C during the drawing is DOS\'s break: it ends the program at once, leaving its ' +
       'graphics screen as it stands.',
};

function announceEnd(status) {
  if (!running) return;
  running = null;
  keyWaiter = null;
  document.body.dataset.status = String(status);
  statusLine.textContent = `exit status ${status}`;
  meaning.textContent = statusMeanings[status] ?? '';
  // the program has returned its screen to text mode: the picture it drew is shown beside it
  if (picture.height !== program.rows && saveLink.href) {
    const rows = Number(document.body.dataset.rows);
    finishedPicture.src = saveLink.href;
    finishedPicture.alt = rows < program.rows ? `${program.picture}, stopped after ${rows} rows`
                                              : program.picture;
    finished.hidden = false;
    fitCanvas();
  }
  againButton.hidden = false;
  document.title = programName;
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
      canvas.setAttribute('aria-label', height === program.rows
        ? program.picture : 'The program\'s text screen, to which it returned at its end');
      fitCanvas();
    } else if (firstChanged <= lastChanged) {
      const count = lastChanged - firstChanged + 1;
      pictureContext.putImageData(image, 0, 0, 0, firstChanged, width, count);
      showPicture(firstChanged, count);
    }
    document.body.dataset.rows = String(rows);
    progress.value = Math.min(rows, program.rows);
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
    document.title = `${programName} — press a key`;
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

// The keys that a control of the page keeps for itself, beside Tab, which moves on from it;
// any other key is the program's, wherever the focus is.
const controlKeys = {
  SELECT: ['ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown', 'Enter', 'Space'],
  BUTTON: ['Enter', 'Space'],
  A: ['Enter'],
};

function onKeyDown(event) {
  const target = event.target;
  const onPicture = target === canvas || target === document.body;
  if (!onPicture && (event.code === 'Tab' || controlKeys[target.tagName]?.includes(event.code))) {
    return;
  }
  // the way out of the picture for the keyboard, as the page says: Tab is a program key, as on
  // a PC, and Shift+Tab moves the focus back to the page's controls
  if (onPicture && event.code === 'Tab' && event.shiftKey && !event.ctrlKey && !event.altKey) {
    return;
  }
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
  saveLink.removeAttribute('href');
  finished.hidden = true;
  meaning.textContent = '';
  consoleArea.textContent = '';
  delete document.body.dataset.status;
  document.body.dataset.rows = '0';
  progress.max = program.rows;
  progress.value = 0;
  if (document.body.dataset.state !== 'starting') {
    statusLine.textContent = `Starting ${programName}…`;
    setState('starting');
  }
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
    if (running) running._sphereSetPace(currentPace());  // the focus stays on the control
    const url = new URL(location.href);
    if (chosen === '') {
      url.searchParams.delete('pace');
    } else {
      url.searchParams.set('pace', chosen);
    }
    history.replaceState(null, '', url);
    linkPrograms(chosen);
  });
  linkPrograms(setting);
  offerFullScreen();
  if (!program) {
    // the page offers both programs to choose, and names a program asked for that is none
    if (programName !== null) {
      const unknown = document.getElementById('unknown');
      // a long name asked for is shown by its start
      const name = programName.length > 40 ? `${programName.slice(0, 40)}…` : programName;
      unknown.textContent = `There is no program “${name}” here: choose sphere640 or sphere320.`;
      unknown.hidden = false;
    }
    return;
  }
  document.getElementById('choice').hidden = true;
  runArea.hidden = false;
  document.title = programName;
  canvas.setAttribute('aria-label', program.picture);
  // fitted to the program's screen before it starts
  picture.width = program.columns;
  picture.height = program.rows;
  window.addEventListener('keydown', onKeyDown);
  canvas.addEventListener('click', onTap);
  fitCanvas();  // now, rather than at the first frame, which may come during the drawing
  new ResizeObserver(onStageResize).observe(stage);
  // a browser that cannot measure device pixels keeps the size the fit gave
  if ('devicePixelContentBoxSize' in ResizeObserverEntry.prototype) {
    canvasObserver = new ResizeObserver(onCanvasMeasured);
    measureCanvas();
  }
  window.addEventListener('resize', onStageResize);
  watchRatio();
  againButton.addEventListener('click', () => run());
  const script = document.createElement('script');
  script.src = `${programName}.js`;
  script.onload = () => run();
  script.onerror = () => showProblem(
    `${programName}.js, the program, could not be loaded beside this page. Keep the files of ` +
    'the site together in one folder, and open index.html from there (or serve the folder, ' +
    'for example with python3 -m http.server).');
  // the module takes a moment to arrive on a slow network: the page says so meanwhile, and
  // keys typed meanwhile are typed ahead
  statusLine.textContent = `Loading ${programName}…`;
  setState('starting');
  canvas.focus();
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
