// The page around sphere640 and sphere320: starts the chosen program's WebAssembly module,
// shows its screen in the canvas and its console text under it, hands it the page's keys and
// the browser's turns, and says how it ended. The program itself reads nothing of this page:
// the choice of program and the pace belong to the page.
'use strict';

// periodPace: rows per second on a 386 at 33 MHz with a 387, estimated from the 387's clock
// counts for the instructions the DOS program runs per sample (docs/design.md).
const programs = {
  sphere640: { factory: 'createSPHERE640', periodPace: 2 },
  sphere320: { factory: 'createSPHERE320', periodPace: 2 },
};

const canvas = document.getElementById('screen');
const context = canvas.getContext('2d');
const consoleArea = document.getElementById('console');
const statusLine = document.getElementById('status');
const againButton = document.getElementById('again');
const saveLink = document.getElementById('save');
const paceControl = document.getElementById('pace');

const parameters = new URLSearchParams(location.search);
const programName = parameters.get('program');
const program = Object.hasOwn(programs, programName) ? programs[programName] : null;

let running = null;  // the module of the run in progress, until it ends
let keyWaiter = null;  // wakes the program waiting for a key press
let runStart = 0;
let typedWhileStarting = [];  // keydowns before the module could take them

function setState(state) {
  document.body.dataset.state = state;
}

// The pace from the URL (rows per second, 0 full speed), offered beside full speed and the
// period PC's pace.
function paceFromUrl() {
  const pace = Number.parseInt(parameters.get('pace') ?? '0', 10);
  return Number.isFinite(pace) && pace > 0 ? pace : 0;
}

function offerPaces(pace) {
  const offered = new Map([[0, 'full speed']]);
  if (program) offered.set(program.periodPace, `386 with a 387 (${program.periodPace} rows/s)`);
  if (!offered.has(pace)) offered.set(pace, `${pace} rows/s`);
  paceControl.replaceChildren();
  for (const [value, label] of offered) paceControl.add(new Option(label, String(value)));
  paceControl.value = String(pace);
}

function currentPace() {
  return Number.parseInt(paceControl.value, 10);
}

// The largest whole scale of device pixels at which the screen fits the window.
function fitCanvas() {
  const ratio = window.devicePixelRatio || 1;
  const others = document.body.scrollHeight - canvas.getBoundingClientRect().height;
  const roomWidth = (document.documentElement.clientWidth - 32) * ratio;
  const roomHeight = (window.innerHeight - others - 8) * ratio;
  const scale = Math.max(1, Math.floor(Math.min(roomWidth / canvas.width,
                                                roomHeight / canvas.height)));
  canvas.style.width = `${(canvas.width * scale) / ratio}px`;
  canvas.style.height = `${(canvas.height * scale) / ratio}px`;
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
  show(rgba, width, height, rows) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      fitCanvas();
    }
    const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, width * height * 4);
    context.putImageData(new ImageData(pixels, width, height), 0, 0);
    document.body.dataset.rows = String(rows);
  },
  keepPicture() {
    offerPicture(canvas);
  },
  writeConsole(bytes) {
    // BEL is a sound on a PC; here it shows as the control picture for BEL
    consoleArea.textContent += String.fromCharCode(...bytes).replaceAll('\x07', '\u2407');
  },
  announceKeyWait() {
    const seconds = ((performance.now() - runStart) / 1000).toFixed(2);
    statusLine.textContent = `Drawn in ${seconds} s. Press a key (Escape: exit status 1).`;
    document.body.dataset.drawnMs = String(performance.now() - runStart);
    offerPicture(canvas);
    setState('waiting');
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

// Hands a keydown to the module; returns how many codes it put in the type-ahead.
function pressKey(module, { code, key, modifiers }) {
  const keyTextCapacity = 64;  // platform/web/keyboard.h
  const codeText = module._sphereKeyText();
  const keyText = codeText + keyTextCapacity;
  module.stringToUTF8(code, codeText, keyTextCapacity);
  module.stringToUTF8(key, keyText, keyTextCapacity);
  return module._sphereKeyDown(codeText, keyText, modifiers);
}

function onKeyDown(event) {
  if (event.target instanceof HTMLSelectElement) return;
  const press = { code: event.code, key: event.key, modifiers: modifiersOf(event) };
  if (document.body.dataset.state === 'starting') {
    typedWhileStarting.push(press);  // typed ahead, as on a PC while the program loads
    return;
  }
  if (!running) return;
  const count = pressKey(running, press);
  if (count === 0) return;
  event.preventDefault();  // the program's key: no copy for Ctrl-C, no scrolling for arrows
  const wakeUp = keyWaiter;
  keyWaiter = null;
  if (wakeUp) wakeUp();
}

async function run() {
  againButton.hidden = true;
  saveLink.hidden = true;
  consoleArea.textContent = '';
  statusLine.textContent = 'Drawing: a key stops it after the row in progress.';
  delete document.body.dataset.status;
  document.body.dataset.rows = '0';
  setState('starting');
  canvas.focus();
  runStart = performance.now();
  typedWhileStarting = [];
  const module = await window[program.factory]({ spherePage });
  running = module;
  module._sphereSetPace(currentPace());
  for (const press of typedWhileStarting) pressKey(module, press);
  setState('drawing');
  const status = await module.ccall('main', 'number', ['number', 'number'], [0, 0],
                                    { async: true });
  announceEnd(status);
}

// The links to the programs keep the pace.
function linkPrograms(pace) {
  for (const link of document.querySelectorAll('a[data-program]')) {
    link.search = `?program=${link.dataset.program}&pace=${pace}`;
    link.classList.toggle('current', link.dataset.program === programName);
  }
}

function start() {
  const pace = paceFromUrl();
  offerPaces(pace);
  paceControl.addEventListener('change', () => {
    const chosen = currentPace();
    if (running) running._sphereSetPace(chosen);
    const url = new URL(location.href);
    url.searchParams.set('pace', String(chosen));
    history.replaceState(null, '', url);
    linkPrograms(chosen);
  });
  linkPrograms(pace);
  if (!program) return;  // the page offers both programs to choose
  document.getElementById('choice').hidden = true;
  canvas.hidden = false;
  consoleArea.hidden = false;
  document.title = programName;
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('resize', fitCanvas);
  againButton.addEventListener('click', () => run());
  const script = document.createElement('script');
  script.src = `${programName}.js`;
  script.onload = () => run();
  document.head.append(script);
}

start();
