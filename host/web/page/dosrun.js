// The page side of the web back-end (host/web/web_backend.cpp): reads the
// URL parameters into the program's command line, fetches the pictures,
// the adapter capture and the script into the PC's drive, runs the
// program, and gives it the canvas, the keyboard and the mouse.
//
// The test API is window.dosRun (docs/web.md):
//   state 'loading' | 'running' | 'ended', exitCode, console, retraces,
//   shots { NAME: 'data:image/png;base64,...' }, timing.
'use strict';

(function () {
  const page = document.currentScript.dataset;
  const program = page.program;  // 'tankfield' or 'hlstest'
  const canvas = document.getElementById('screen');
  const box = document.getElementById('screen-box');
  const statusLine = document.getElementById('status');
  const consoleBox = document.getElementById('console');
  const params = new URLSearchParams(location.search);

  const dosRun = {
    state: 'loading',
    exitCode: undefined,
    console: '',
    retraces: 0,
    shots: {},
    timing: { firstFrameMs: undefined, frames: 0, programMs: 0, presentMs: 0, drawnFrames: 0, drawMs: 0 },
  };
  window.dosRun = dosRun;

  function say(text) { statusLine.textContent = text; }
  function write(text) {
    dosRun.console += text + '\n';
    consoleBox.textContent = dosRun.console;
    consoleBox.hidden = false;
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    dosRun.state = 'ended';
    say('This browser cannot run WebAssembly, which the emulated PC needs. ' +
        'Any current Firefox, Chrome, Edge or Safari can.');
    return;
  }

  // ------------------------------------------------------------ the screen

  const context = canvas.getContext('2d', { alpha: false });
  let fixedScale = 0;
  if (params.has('scale')) {
    fixedScale = parseInt(params.get('scale'), 10);
    if (!(fixedScale >= 1 && fixedScale <= 16)) fixedScale = 0;
  }

  // Whole device pixels per PC pixel: the parameter (the page lays out
  // around it, scrolling when it is larger than the window), or the largest
  // whole number with which the picture fits the space the page gives it
  // (and in full screen always that).
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const full = document.fullscreenElement === box;
    let scale = fixedScale;
    if (!scale || full) {
      // The picture's area is as wide as the canvas at least: the space the
      // page gives it is measured with the canvas out of the way.
      canvas.style.width = canvas.style.height = '1px';
      const availableW = (full ? window.innerWidth : box.parentElement.clientWidth) * ratio;
      const availableH = (full ? window.innerHeight : Math.max(240, window.innerHeight - 24)) * ratio;
      scale = Math.max(1, Math.floor(Math.min(availableW / canvas.width, availableH / canvas.height)));
    }
    canvas.style.width = (canvas.width * scale / ratio) + 'px';
    canvas.style.height = (canvas.height * scale / ratio) + 'px';
    queue.push([7]);
  }

  // ------------------------------------------------------------- the input

  const queue = [];  // [kind, a, b, c]: kinds as in web_backend.cpp
  const kKey = 1, kDown = 2, kUp = 3, kMove = 4, kCapture = 5, kBlur = 6;
  let captured = false;   // pointer lock held, or motion taken without it
  let softCapture = false;  // the browser refused pointer lock
  let releasing = false;  // our own exitPointerLock is under way
  let lockLostAt = -1e9;  // when the browser released the mouse itself
  let motionX = 0, motionY = 0;  // motion not yet a whole pixel
  // Going into or out of full screen, Chromium sends one mousemove with a
  // bogus movement (minus the pointer's last position in the page); the
  // window's Alt+Enter does not move the PC's mouse, so motion from the
  // request until a frame after the change is dropped.
  let screenChanging = false;

  // KeyboardEvent.code to the USB usage number the SDL scan codes are.
  const keyCodes = (function () {
    const map = {};
    for (let i = 0; i < 26; i++) map['Key' + String.fromCharCode(65 + i)] = 4 + i;
    for (let i = 1; i <= 9; i++) map['Digit' + i] = 29 + i;
    map.Digit0 = 39;
    for (let i = 1; i <= 12; i++) map['F' + i] = 57 + i;
    for (let i = 1; i <= 9; i++) map['Numpad' + i] = 88 + i;
    Object.assign(map, {
      Enter: 40, Escape: 41, Backspace: 42, Tab: 43, Space: 44, Minus: 45, Equal: 46,
      BracketLeft: 47, BracketRight: 48, Backslash: 49, Semicolon: 51, Quote: 52, Backquote: 53,
      Comma: 54, Period: 55, Slash: 56, Insert: 73, Home: 74, PageUp: 75, Delete: 76, End: 77,
      PageDown: 78, ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82,
      NumpadDivide: 84, NumpadMultiply: 85, NumpadSubtract: 86, NumpadAdd: 87, NumpadEnter: 88,
      Numpad0: 98, NumpadDecimal: 99, IntlBackslash: 100,
    });
    return map;
  })();

  function modifierBits(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
      (e.getModifierState && e.getModifierState('CapsLock') ? 8 : 0) |
      (e.getModifierState && e.getModifierState('NumLock') ? 16 : 0);
  }

  function setCaptured(on) {
    if (on === captured) return;
    captured = on;
    motionX = motionY = 0;
    queue.push([kCapture, on ? 1 : 0]);
    showHint();
  }

  function release() {
    softCapture = false;
    if (document.pointerLockElement === canvas) {
      releasing = true;
      document.exitPointerLock();
    }
    setCaptured(false);
  }

  function capture() {
    if (captured) return;
    if (canvas.requestPointerLock) {
      const asked = canvas.requestPointerLock();
      if (asked && asked.catch) asked.catch(() => {});
    } else {
      softCapture = true;
      setCaptured(true);
    }
  }

  document.addEventListener('pointerlockchange', () => {
    const locked = document.pointerLockElement === canvas;
    if (locked) {
      softCapture = false;
      setCaptured(true);
    } else if (!softCapture) {
      // Not asked by us: the browser let the mouse go (Esc, another window).
      if (!releasing) lockLostAt = performance.now();
      releasing = false;
      setCaptured(false);
    }
  });
  // Where pointer lock is refused (some embedded or headless browsers),
  // the motion over the canvas is taken instead.
  document.addEventListener('pointerlockerror', () => {
    softCapture = true;
    setCaptured(true);
  });

  function buttonBit(button) { return button === 0 ? 1 : button === 2 ? 2 : button === 1 ? 4 : 0; }

  canvas.addEventListener('mousedown', (e) => {
    e.preventDefault();
    canvas.focus();
    const bit = buttonBit(e.button);
    if (!bit) return;
    queue.push([kDown, bit]);
    if (!captured) capture();
  });
  window.addEventListener('mouseup', (e) => {
    const bit = buttonBit(e.button);
    if (bit) queue.push([kUp, bit]);
  });
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  document.addEventListener('mousemove', (e) => {
    if (!captured || screenChanging) return;
    if (softCapture && e.target !== canvas) return;
    // Browsers may report fractions of a pixel: they are kept until they
    // make a whole one, so slow motion is not lost.
    motionX += e.movementX || 0;
    motionY += e.movementY || 0;
    const dx = Math.trunc(motionX), dy = Math.trunc(motionY);
    motionX -= dx;
    motionY -= dy;
    if (dx || dy) queue.push([kMove, dx, dy]);
  });

  const kUseFullscreen = 2, kUseScreenshot = 3, kUseRelease = 4;
  window.addEventListener('keydown', (e) => {
    if (!running) return;
    const code = keyCodes[e.code];
    if (code === undefined) return;
    const bits = modifierBits(e);
    if (e.code === 'Escape' && !e.ctrlKey && !e.altKey) {
      // Esc while the mouse is captured only releases it (the browser does
      // so itself); with the mouse free it goes to the program.
      const browserJustReleased = performance.now() - lockLostAt < 500;
      if (captured || browserJustReleased) {
        e.preventDefault();
        lockLostAt = -1e9;
        release();
        return;
      }
    }
    const use = Module._web_key_use(code, bits);
    if (!use) return;
    e.preventDefault();
    if (use === kUseFullscreen) {
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (use === kUseRelease) {
      release();
      return;
    }
    queue.push([kKey, code, bits, e.repeat ? 1 : 0]);
    void kUseScreenshot;  // the program takes the screenshot at its retrace
  });
  window.addEventListener('blur', () => {
    if (!running) return;
    softCapture = false;
    setCaptured(false);
    queue.push([kBlur]);
  });

  function toggleFullscreen() {
    const refused = () => { screenChanging = false; };
    if (document.fullscreenElement) {
      screenChanging = true;
      document.exitFullscreen().catch(refused);
    } else if (box.requestFullscreen) {
      // Full screen captures the mouse at once, as in the window: asked
      // first, as full screen uses up the key's or click's permission.
      screenChanging = true;
      capture();
      box.requestFullscreen().catch(refused);
    }
  }
  document.getElementById('fullscreen').addEventListener('click', (e) => {
    e.currentTarget.blur();
    toggleFullscreen();
  });
  document.addEventListener('fullscreenchange', () => {
    fitCanvas();
    requestAnimationFrame(() => { screenChanging = false; });
  });
  window.addEventListener('resize', fitCanvas);

  // Leaving the page ends the program, as closing the window does.
  window.addEventListener('pagehide', () => {
    if (running) {
      try { Module._web_close(); } catch (e) { /* the end's own unwinding */ }
    }
  });

  function showHint() {
    const hint = document.getElementById('hint');
    if (!hint) return;
    hint.hidden = dosRun.state === 'ended';
    hint.textContent = captured
      ? 'Mouse captured: Esc (or Ctrl+F10) releases it.'
      : 'Click the picture to capture the mouse.';
  }

  // ----------------------------------------------------- the back-end's calls

  let running = false;
  let channel = null;
  const channelWaiters = [];

  function pngDataUrl(rgb, width, height) {
    const c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    const g = c.getContext('2d');
    const image = g.createImageData(width, height);
    const d = image.data;
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      d[j] = rgb[i]; d[j + 1] = rgb[i + 1]; d[j + 2] = rgb[i + 2]; d[j + 3] = 255;
    }
    g.putImageData(image, 0, 0);
    return c;
  }

  const dosHost = {
    program,
    nextEvent() { return queue.shift(); },
    present(rgba, width, height) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        fitCanvas();
      }
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length),
                                         width, height), 0, 0);
    },
    yieldTo(animationFrame) {
      if (animationFrame) return new Promise((resolve) => requestAnimationFrame(() => resolve()));
      if (!channel) {
        channel = new MessageChannel();
        channel.port1.onmessage = () => channelWaiters.shift()();
      }
      return new Promise((resolve) => {
        channelWaiters.push(resolve);
        channel.port2.postMessage(0);
      });
    },
    retrace(n) { dosRun.retraces = n; },
    timing(firstFrameMs, frames, programMs, presentMs, drawnFrames, drawMs) {
      const t = dosRun.timing;
      if (firstFrameMs >= 0) t.firstFrameMs = firstFrameMs;
      t.frames = frames; t.programMs = programMs; t.presentMs = presentMs;
      t.drawnFrames = drawnFrames; t.drawMs = drawMs;
    },
    captured() {},
    png(name, rgb, width, height, download) {
      const c = pngDataUrl(rgb, width, height);
      if (!download) {
        dosRun.shots[name] = c.toDataURL('image/png');
        return;
      }
      c.toBlob((blob) => {
        const a = document.createElement('a');
        a.href = URL.createObjectURL(blob);
        a.download = name;
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(a.href), 10000);
      }, 'image/png');
    },
  };

  // --------------------------------------------------- the command line

  const builtinAdapters = ['default', 'truecolour32'];
  const capturedAdapters = ['dosbox-s3-2mb', 'qemu-cirrus-4mb', 'qemu-stdvga-16mb'];

  // Files to fetch into the PC's file system: [url, path in it, required].
  const fetches = [];
  const args = ['--data', '/data'];

  function addValue(option, value) { args.push('--' + option, value); }

  for (const option of ['seed', 'heap', 'linger', 'sensitivity']) {
    if (params.has(option)) addValue(option, params.get(option));
  }
  if (params.has('scale')) addValue('scale', params.get('scale'));
  if (params.has('adapter')) {
    let adapter = params.get('adapter');
    const base = adapter.replace(/^.*\//, '').replace(/\.bin$/, '');
    if (!builtinAdapters.includes(adapter) && capturedAdapters.includes(base)) {
      adapter = '/adapters/' + base + '.bin';
      fetches.push(['adapters/' + base + '.bin', adapter]);
    }
    addValue('adapter', adapter);
  }
  let scriptText = null;
  if (params.has('script')) {
    const script = params.get('script');
    if (script.startsWith('inline:')) {
      scriptText = script.slice('inline:'.length);
      addValue('script', 'inline-script.txt');
    } else {
      // Relative to the page; a script that cannot be fetched is a file
      // that is not there, with the message of the native program.
      const path = script.replace(/^\/+/, '');
      fetches.push([script, '/' + path]);
      addValue('script', path);
    }
    // Virtual time, as --headless: the same frames as the native run.
    if (params.get('realtime') !== '1') args.push('--headless');
  }
  const dataFolder = (params.get('data') || 'data').replace(/\/+$/, '');

  function mkdirs(FS, path) {
    const parts = path.split('/').slice(1, -1);
    let at = '';
    for (const part of parts) {
      at += '/' + part;
      try { FS.mkdir(at); } catch (e) { /* exists */ }
    }
  }

  async function fetchBytes(url) {
    try {
      const response = await fetch(url);
      if (!response.ok) return null;
      return new Uint8Array(await response.arrayBuffer());
    } catch (e) {
      return null;
    }
  }

  // The data files: those listed in data/files.txt that can be fetched.
  // One that is missing is missing on drive C: too, and the program ends
  // with its run-time error, as natively.
  async function loadFiles(FS) {
    const list = await fetchBytes(dataFolder + '/files.txt');
    const names = list ? new TextDecoder().decode(list).split('\n').filter((n) => n) : [];
    const all = names.map((n) => [dataFolder + '/' + n, '/data/' + n]).concat(fetches);
    const got = await Promise.all(all.map(([url]) => fetchBytes(url)));
    FS.mkdir('/data');
    all.forEach(([url, path], i) => {
      if (got[i] === null) {
        console.warn('not found: ' + url);
        return;
      }
      mkdirs(FS, path);
      FS.writeFile(path, got[i]);
    });
    if (scriptText !== null) FS.writeFile('/inline-script.txt', scriptText);
  }

  function ended(code) {
    if (dosRun.state === 'ended') return;
    running = false;
    dosRun.exitCode = code;
    dosRun.state = 'ended';
    showHint();
    if (document.pointerLockElement === canvas) document.exitPointerLock();
    say(program + ' has ended (exit code ' + code + '). Reload the page to run it again.');
  }

  function isExit(e) { return e && (e.name === 'ExitStatus' || e === 'unwind'); }
  window.addEventListener('unhandledrejection', (e) => { if (isExit(e.reason)) e.preventDefault(); });
  window.addEventListener('error', (e) => { if (isExit(e.error)) e.preventDefault(); });

  window.Module = {
    arguments: args,
    dosHost,
    canvas,
    print: write,
    printErr: write,
    preRun: [() => {
      Module.addRunDependency('files');
      loadFiles(Module.FS).then(() => Module.removeRunDependency('files'), (e) => {
        write(program + ': ' + e);
        ended(70);
      });
    }],
    onRuntimeInitialized() {
      running = true;
      dosRun.state = 'running';
      say(program + ' is running.');
      showHint();
    },
    onExit: ended,
    onAbort(what) {
      write(program + ': aborted: ' + what);
      ended(134);
    },
  };
  say('Loading ' + program + ' …');
  const script = document.createElement('script');
  script.src = program + '.js';
  script.onerror = () => { say('Cannot load ' + program + '.js.'); ended(70); };
  document.body.appendChild(script);
})();
