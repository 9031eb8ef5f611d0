// The page side of the web back-end (host/web/web_backend.cpp): reads the
// URL parameters into the program's command line, fetches the pictures,
// the adapter capture and the script into the PC's drive, runs the
// program, and gives it the canvas, the keyboard, the mouse and touch
// (touch.js), the page's buttons and video capture (apng.js).
//
// The test API is window.dosRun (docs/web.md):
//   state 'loading' | 'running' | 'ended', exitCode, console, retraces,
//   shots { NAME: 'data:image/png;base64,...' }, videos { NAME: Blob },
//   paused, timing.
'use strict';

(function () {
  const page = document.currentScript.dataset;
  const program = page.program;  // 'tankfield' or 'hlstest'
  const canvas = document.getElementById('screen');
  const box = document.getElementById('screen-box');
  const stage = document.getElementById('stage');
  const touchKeys = document.getElementById('touch-keys');
  const statusLine = document.getElementById('status');
  const consoleBox = document.getElementById('console');
  const params = new URLSearchParams(location.search);

  // What one run keeps of a script's shots (a shot beyond either is
  // refused, and the run ends as when a shot cannot be written).
  const kMaxShots = 256;
  const kMaxShotBytes = 64 * 1024 * 1024;

  const dosRun = {
    state: 'loading',
    exitCode: undefined,
    console: '',
    retraces: 0,
    shots: {},
    videos: {},
    paused: false,
    timing: {},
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

  // ------------------------------------------------------ the command line

  // A file the page fetches by name from its URL (script=, data=): only a
  // relative path inside the page's folder, so that a link cannot make the
  // page fetch from another site or from above its folder. Letters, digits
  // and - _ . ~ in parts between single slashes, none of them . or ..; so
  // no scheme, no leading / or //, no %-escapes, no backslashes, no spaces
  // or control characters the URL parser would drop.
  function insideFolder(value) {
    if (!/^[A-Za-z0-9._~-]+(\/[A-Za-z0-9._~-]+)*\/?$/.test(value)) return false;
    if (value.split('/').some((part) => part === '.' || part === '..')) return false;
    // And what the browser makes of it stays below the page's folder.
    const folder = new URL('.', location.href);
    const url = new URL(value, folder);
    return url.origin === folder.origin && url.pathname.startsWith(folder.pathname);
  }

  // The value as the message shows it: control characters escaped.
  const shown = (value) => JSON.stringify(value);

  const builtinAdapters = ['default', 'truecolour32'];
  // A captured card is a file adapters/NAME.bin beside the page (the
  // build puts the project's captures there; VBECAPT.EXE makes more):
  // NAME of letters, digits, '.', '-' and '_' only (no '/'), so it names
  // a file in that folder and nothing else.
  const capturedAdapter = /^[A-Za-z0-9._-]+$/;

  // Files to fetch into the PC's file system: [url, path in it].
  const fetches = [];
  const args = ['--data', '/data'];
  let refusal = '';  // a parameter the page does not take

  function addValue(option, value) { args.push('--' + option, value); }

  for (const option of ['seed', 'heap', 'linger', 'sensitivity']) {
    if (params.has(option)) addValue(option, params.get(option));
  }
  if (params.has('scale')) addValue('scale', params.get('scale'));
  if (params.has('adapter')) {
    let adapter = params.get('adapter');
    const base = adapter.replace(/\.bin$/, '');
    if (!builtinAdapters.includes(adapter) && capturedAdapter.test(base)) {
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
    } else if (insideFolder(script)) {
      // A script that cannot be fetched is a file that is not there, with
      // the message of the native program.
      fetches.push([script, '/' + script]);
      addValue('script', script);
    } else {
      refusal = `script=${shown(script)}: only a file inside the page's folder, named by a relative path ` +
                '(letters, digits, - _ . ~ and /), or inline:TEXT';
    }
    // Virtual time, as --headless: the same frames as the native run.
    if (params.get('realtime') !== '1') args.push('--headless');
  }
  let dataFolder = 'data';
  if (params.has('data')) {
    dataFolder = params.get('data').replace(/\/+$/, '');
    if (!insideFolder(dataFolder)) {
      refusal = refusal || `data=${shown(params.get('data'))}: only a folder inside the page's folder, ` +
                           'named by a relative path (letters, digits, - _ . ~ and /)';
    }
  }

  // ------------------------------------------------------------ the screen

  const context = canvas.getContext('2d', { alpha: false });
  let fixedScale = 0;  // device pixels per PC pixel asked for (0: what fits)
  if (params.has('scale')) {
    fixedScale = parseInt(params.get('scale'), 10);
    if (!(fixedScale >= 1 && fixedScale <= 16)) fixedScale = 0;
  }
  let shownScale = 1;

  // The touch layout (touch devices, or keys=1): the picture as large as
  // the screen allows with the on-screen keys beside or below it.
  const coarse = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
  let touchLayout = params.has('keys') ? params.get('keys') === '1' : (coarse || navigator.maxTouchPoints > 0);

  const fullscreenElement = () => (touchLayout ? stage : box);
  const inFullscreen = () => !!document.fullscreenElement && document.fullscreenElement === fullscreenElement();

  // Device pixels per PC pixel. On the page: the parameter or the scale
  // keys (the page lays out around it, scrolling when it is larger than the
  // window), or the largest whole number with which the picture fits the
  // space the page gives it. In the touch layout the picture fills its
  // space: a whole number where one fills it within a tenth, otherwise the
  // exact fit (still sharp-edged: pixels of n or n + 1 device pixels).
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const full = inFullscreen();
    document.body.classList.toggle('touch', touchLayout);
    touchKeys.hidden = !touchLayout;
    const portrait = window.innerHeight >= window.innerWidth;
    stage.classList.toggle('beside', touchLayout && !portrait);
    let scale = full ? 0 : fixedScale;
    if (!scale) {
      // The space the page gives the picture, measured with the canvas
      // out of the way.
      canvas.style.width = canvas.style.height = '1px';
      let availableW, availableH;
      if (touchLayout) {
        const panel = document.getElementById('panel').getBoundingClientRect();
        availableW = window.innerWidth - (portrait ? 0 : panel.width);
        availableH = window.innerHeight - (portrait ? panel.height : 0);
      } else {
        availableW = full ? window.innerWidth : box.parentElement.clientWidth;
        availableH = full ? window.innerHeight : Math.max(240, window.innerHeight - 24);
      }
      const fits = Math.min(availableW * ratio / canvas.width, availableH * ratio / canvas.height);
      scale = Math.max(1, Math.floor(fits));
      if (touchLayout && (fits < 1 || Math.floor(fits) < 0.9 * fits)) scale = fits;
    }
    shownScale = scale;
    canvas.style.width = (canvas.width * scale / ratio) + 'px';
    canvas.style.height = (canvas.height * scale / ratio) + 'px';
    send([kRedraw]);
  }

  // The window's scale keys: one whole device pixel per PC pixel more or less.
  function changeScale(step) {
    fixedScale = Math.min(16, Math.max(1, Math.floor(shownScale) + step));
    fitCanvas();
    note(`scale ${fixedScale}`);
  }

  // ------------------------------------------------------------- the input

  // Event kinds as in web_backend.cpp.
  const kKey = 1, kDown = 2, kUp = 3, kMove = 4, kCapture = 5, kBlur = 6, kRedraw = 7,
    kVideo = 8, kPause = 9, kShot = 10;
  let run = null;  // the run of the program: { module, queue, host, ... }
  const send = (event) => { if (run) run.queue.push(event); };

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
      Comma: 54, Period: 55, Slash: 56, Pause: 72, Insert: 73, Home: 74, PageUp: 75, Delete: 76, End: 77,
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
    send([kCapture, on ? 1 : 0]);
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

  const usable = () => run && run.running && !dosRun.paused;

  canvas.addEventListener('mousedown', (e) => {
    e.preventDefault();
    canvas.focus();
    const bit = buttonBit(e.button);
    if (!bit || !usable()) return;
    send([kDown, bit]);
    if (!captured) capture();
  });
  window.addEventListener('mouseup', (e) => {
    const bit = buttonBit(e.button);
    if (bit) send([kUp, bit]);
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
    if (dx || dy) send([kMove, dx, dy]);
  });

  // What web_key_use says a key is: 1 a PC key, 2 + the hotkey's number.
  const kUseFullscreen = 2, kUseRelease = 4, kUseScaleUp = 6, kUseScaleDown = 7;
  window.addEventListener('keydown', (e) => {
    if (!run || !run.running) return;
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
    const use = run.module._web_key_use(code, bits);
    if (!use) return;
    e.preventDefault();
    if (use === kUseFullscreen) {
      if (!e.repeat) toggleFullscreen();
    } else if (use === kUseRelease) {
      release();
    } else if (use === kUseScaleUp || use === kUseScaleDown) {
      changeScale(use === kUseScaleUp ? 1 : -1);
    } else {
      // PC keys and the hotkeys the program does at its retrace
      // (screenshot, video capture, Pause, Ctrl+F9).
      send([kKey, code, bits, e.repeat ? 1 : 0]);
    }
  });
  window.addEventListener('blur', () => {
    if (!run || !run.running) return;
    softCapture = false;
    setCaptured(false);
    send([kBlur]);
  });

  // Touch and the on-screen keys (touch.js). tankfield's drag scrolls
  // (the right button) unless the aim switch is on (the left button);
  // hlstest's moves the pointer with no button held.
  const aimSwitch = document.getElementById('aim');
  window.DosTouch.attach({
    canvas,
    keys: touchKeys,
    dragButton: () => (program === 'hlstest' ? 0 : aimSwitch && aimSwitch.checked ? 1 : 2),
    send: (event) => { if (usable()) send(event); },
    sendKey: (name) => { if (usable()) send([kKey, keyCodes[name], 0, 0]); },
  });

  function toggleFullscreen() {
    const refused = () => { screenChanging = false; };
    if (document.fullscreenElement) {
      screenChanging = true;
      document.exitFullscreen().catch(refused);
    } else if (fullscreenElement().requestFullscreen) {
      // Full screen captures the mouse at once, as in the window (not on
      // touch: no mouse to capture): asked first, as full screen uses up
      // the key's or click's permission.
      screenChanging = true;
      if (!touchLayout) capture();
      fullscreenElement().requestFullscreen().catch(refused);
    }
  }
  document.addEventListener('fullscreenchange', () => {
    fitCanvas();
    requestAnimationFrame(() => { screenChanging = false; });
  });
  window.addEventListener('resize', fitCanvas);
  window.addEventListener('orientationchange', fitCanvas);

  // Leaving the page ends the program, as closing the window does.
  window.addEventListener('pagehide', () => stop());

  function showHint() {
    const hint = document.getElementById('hint');
    if (!hint) return;
    hint.hidden = dosRun.state === 'ended' || touchLayout;
    hint.textContent = captured
      ? 'Mouse captured: Esc (or Ctrl+F10) releases it.'
      : 'Click the picture to capture the mouse.';
  }

  // A short note on the status line, gone after 3 s.
  let noteTimer = 0;
  let statusText = '';
  function note(text) {
    clearTimeout(noteTimer);
    say(statusText + ' ' + text + '.');
    noteTimer = setTimeout(() => say(statusText), 3000);
  }
  function setStatus(text) {
    statusText = text;
    clearTimeout(noteTimer);
    say(text);
  }

  // ------------------------------------------------------------- buttons

  function button(id, action) {
    const b = document.getElementById(id);
    if (!b) return null;
    b.addEventListener('click', (e) => {
      e.preventDefault();
      b.blur();
      action();
    });
    return b;
  }
  const fullscreenButton = button('fullscreen', toggleFullscreen);
  if (fullscreenButton && !document.fullscreenEnabled) fullscreenButton.hidden = true;
  const pauseButton = button('pause', () => { if (run && run.running) send([kPause]); });
  const videoButton = button('video', () => { if (run && run.running) send([kVideo]); });
  button('shot', () => { if (run && run.running) send([kShot]); });
  button('restart', () => restart());
  button('keys', () => {
    touchLayout = !touchLayout;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    fitCanvas();
    showHint();
  });

  function download(blob, name) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }

  // ----------------------------------------------------- pictures

  function pictureCanvas(rgb, width, height) {
    const c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    const g = c.getContext('2d');
    const image = g.createImageData(width, height);
    // A pixel a word (RGBA in memory order: the byte order of the machine,
    // little-endian everywhere a browser runs).
    const d = new Uint32Array(image.data.buffer);
    for (let i = 0, j = 0; j < d.length; i += 3, j++) {
      d[j] = 0xff000000 | (rgb[i + 2] << 16) | (rgb[i + 1] << 8) | rgb[i];
    }
    g.putImageData(image, 0, 0);
    return c;
  }

  const pngBlob = (rgb, width, height) =>
    new Promise((resolve) => pictureCanvas(rgb, width, height).toBlob(resolve, 'image/png'));

  const dataUrl = (blob) => new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });

  // ----------------------------------------------------- the back-end's calls

  // What the back-end of one run calls (Module.dosHost). A run that has
  // ended is never resumed: its waits simply never end.
  function makeHost(r) {
    let channel = null;
    const channelWaiters = [];
    const alive = (resolve) => () => { if (r.running) resolve(); };
    let shotBytes = 0;  // the data URLs kept
    let video = null;  // { writer, name, download }
    return {
      program,
      nextEvent() { return r.queue.shift(); },
      present(rgba, width, height) {
        if (!r.current) return;
        if (canvas.width !== width || canvas.height !== height) {
          canvas.width = width;
          canvas.height = height;
          fitCanvas();
        }
        context.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length),
                                           width, height), 0, 0);
      },
      yieldTo(animationFrame) {
        if (animationFrame) return new Promise((resolve) => requestAnimationFrame(alive(resolve)));
        if (!channel) {
          channel = new MessageChannel();
          channel.port1.onmessage = () => channelWaiters.shift()();
        }
        return new Promise((resolve) => {
          channelWaiters.push(alive(resolve));
          channel.port2.postMessage(0);
        });
      },
      retrace(n) { if (r.current) dosRun.retraces = n; },
      timing(firstFrameMs, frames, programMs, presentMs, drawnFrames, drawMs) {
        if (!r.current) return;
        const t = dosRun.timing;
        if (firstFrameMs >= 0) t.firstFrameMs = firstFrameMs - r.startedAt;
        t.frames = frames; t.programMs = programMs; t.presentMs = presentMs;
        t.drawnFrames = drawnFrames; t.drawMs = drawMs;
      },
      captured() {},
      paused(on) {
        dosRun.paused = on;
        if (on) release();
        if (pauseButton) pauseButton.textContent = on ? 'Resume' : 'Pause';
        setStatus(on ? `${program} is paused: Pause (the key or the button) resumes.` : `${program} is running.`);
      },
      // What the window's title says of video capture: "recording NAME"
      // while one runs (on the button and the status line), "recorded NAME"
      // or "recording failed" for a moment after.
      captureState(text) {
        const recording = text.startsWith('recording ') && text !== 'recording failed';
        if (videoButton) videoButton.textContent = recording ? 'Stop video' : 'Record video';
        if (recording) setStatus(`${program} is running, ${text}.`);
        else if (!dosRun.paused) setStatus(`${program} is running.`);
        if (text && !recording) note(text);
      },
      // A script's shot: 0 once kept; 1 or 2 when refused (too many, too
      // large). The browser encodes it while the program waits, giving the
      // page its turn.
      async shot(name, rgb, width, height) {
        const replaced = dosRun.shots[name];
        if (replaced === undefined && Object.keys(dosRun.shots).length >= kMaxShots) return 1;
        // The program's scan-out and the page's conversion in tasks of their own.
        await this.yieldTo(false);
        const url = await dataUrl(await pngBlob(rgb, width, height));
        const bytes = shotBytes + url.length - (replaced ? replaced.length : 0);
        if (bytes > kMaxShotBytes) return 2;
        shotBytes = bytes;
        if (r.current) dosRun.shots[name] = url;
        return 0;
      },
      shotLimit(bytes) { return bytes ? kMaxShotBytes : kMaxShots; },
      downloadPng(name, rgb, width, height) {
        pngBlob(rgb, width, height).then((blob) => download(blob, name));
      },
      videoBegin(name, toDownload) {
        video = { writer: new window.DosApng.ApngWriter(), name, toDownload };
      },
      videoFrame(rgb, width, height) { return video.writer.add(rgb, width, height) ? 0 : 1; },
      videoSame() { video.writer.same(); },
      videoDrop() { video = null; },
      videoLimitBytes() { return window.DosApng.kLimitBytes; },
      videoEnd() {
        const { writer, name, toDownload } = video;
        video = null;
        const done = writer.finish().then((blob) => {
          if (toDownload) download(blob, name);
          else if (r.current) dosRun.videos[name] = blob;
        });
        r.pending.push(() => done);
      },
    };
  }

  // ------------------------------------------------------------- a run

  // The data files (those listed in data/files.txt that can be fetched,
  // then the adapter and the script), fetched once for every run. One
  // that is missing is missing on drive C: too, and the program ends with
  // its run-time error, as natively.
  let files = null;

  async function fetchBytes(url) {
    try {
      const response = await fetch(url);
      if (!response.ok) return null;
      return new Uint8Array(await response.arrayBuffer());
    } catch (e) {
      return null;
    }
  }

  async function fetchFiles() {
    const list = await fetchBytes(dataFolder + '/files.txt');
    const names = list ? new TextDecoder().decode(list).split('\n').filter((n) => n) : [];
    const all = names.map((n) => [dataFolder + '/' + n, '/data/' + n]).concat(fetches);
    const got = await Promise.all(all.map(([url]) => fetchBytes(url)));
    return all.map(([url, path], i) => {
      if (got[i] === null) console.warn('not found: ' + url);
      return [path, got[i]];
    }).filter(([, bytes]) => bytes !== null);
  }

  function mkdirs(FS, path) {
    const parts = path.split('/').slice(1, -1);
    let at = '';
    for (const part of parts) {
      at += '/' + part;
      try { FS.mkdir(at); } catch (e) { /* exists */ }
    }
  }

  async function loadFiles(FS) {
    if (!files) files = await fetchFiles();
    try { FS.mkdir('/data'); } catch (e) { /* exists */ }
    for (const [path, bytes] of files) {
      mkdirs(FS, path);
      FS.writeFile(path, bytes);
    }
    if (scriptText !== null) FS.writeFile('/inline-script.txt', scriptText);
  }

  function ended(r, code) {
    if (!r.current || r.ending) return;
    r.ending = true;
    r.running = false;
    if (document.pointerLockElement === canvas) document.exitPointerLock();
    // The state says 'ended' once the run's shots and recordings are made.
    Promise.all(r.pending.map((f) => f())).catch(() => {}).then(() => {
      if (!r.current) return;
      dosRun.exitCode = code;
      dosRun.state = 'ended';
      dosRun.paused = false;
      if (pauseButton) pauseButton.textContent = 'Pause';
      showHint();
      setStatus(`${program} has ended (exit code ${code}). Restart runs it again.`);
    });
  }

  // The program ends as when its window closes (also while it waits in a
  // retrace: it is never resumed).
  function stop() {
    if (run && run.running) {
      try { run.module._web_close(); } catch (e) { /* the end's own unwinding */ }
    }
  }

  function isExit(e) { return e && (e.name === 'ExitStatus' || e === 'unwind'); }
  window.addEventListener('unhandledrejection', (e) => { if (isExit(e.reason)) e.preventDefault(); });
  window.addEventListener('error', (e) => { if (isExit(e.error)) e.preventDefault(); });

  function start() {
    const r = { queue: [], running: false, current: true, ending: false, pending: [], startedAt: 0 };
    r.startedAt = run ? performance.now() : 0;
    run = r;
    Object.assign(dosRun, { state: 'loading', exitCode: undefined, console: '', retraces: 0, shots: {},
                            videos: {}, paused: false, timing: {
                              firstFrameMs: undefined, frames: 0, programMs: 0, presentMs: 0,
                              drawnFrames: 0, drawMs: 0 } });
    consoleBox.hidden = true;
    consoleBox.textContent = '';
    captured = false;
    const module = {
      arguments: args.slice(),
      dosHost: makeHost(r),
      canvas,
      print: (text) => { if (r.current) write(text); },
      printErr: (text) => { if (r.current) write(text); },
      preRun: [() => {
        module.addRunDependency('files');
        loadFiles(module.FS).then(() => module.removeRunDependency('files'), (e) => {
          write(program + ': ' + e);
          ended(r, 70);
        });
      }],
      onRuntimeInitialized() {
        r.running = true;
        dosRun.state = 'running';
        setStatus(`${program} is running.`);
        showHint();
        fitCanvas();
      },
      onExit: (code) => ended(r, code),
      onAbort(what) {
        write(program + ': aborted: ' + what);
        ended(r, 134);
      },
    };
    r.module = module;
    setStatus(`Loading ${program} …`);
    window.createDosProgram(module).catch(() => {});
  }

  // Restart: the program from its start, with the same URL parameters, in
  // a new instance (the old one ends as when its window closes).
  function restart() {
    if (!window.createDosProgram || refusal) return;
    stop();
    run.current = false;
    start();
  }

  if (refusal) {
    // The page's own refusal, as a bad option is refused natively.
    write(`${program}: ${refusal}`);
    dosRun.exitCode = 64;
    dosRun.state = 'ended';
    setStatus(`${program} did not start (exit code 64).`);
    showHint();
    fitCanvas();
    return;
  }
  fitCanvas();
  setStatus(`Loading ${program} …`);
  const script = document.createElement('script');
  script.src = program + '.js';
  script.onload = start;
  script.onerror = () => { setStatus(`Cannot load ${program}.js.`); dosRun.state = 'ended'; dosRun.exitCode = 70; };
  document.body.appendChild(script);
})();
