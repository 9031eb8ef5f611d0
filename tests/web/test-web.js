'use strict';
// The web pages in headless Chromium against the native headless host.
//
//   node test-web.js --build DIR --web DIR --work DIR
//
// 1. Scripted runs: the page's shots (window.dosRun.shots) are the same
//    pixels as the native program's `shot` files for the same script, seed
//    and adapter, and the run ends with the same exit code.
// 2. Live input: puppeteer's mouse and keyboard on the canvas (click to
//    capture, right-button drag, left-button drag, keys 6 and 5, Esc,
//    Ctrl+F5, Alt+Enter) give the pictures the native program makes from
//    the same input as a script; at scale 2 the screen shows crisp pixels
//    and the controls are not drawn over the canvas.
// 3. Error paths (a picture missing from the data, a heap too small, a bad
//    script, no script): the run ends with the native exit code, and the
//    native program's lines (the run-time error's among them) show on the
//    page, and the capture hint is gone; a browser without WebAssembly gets
//    a plain message.
//
// Every step has a time limit; a failing step says which one and why.

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const lib = require('./lib');

const NAME = 'test-web';
lib.watchdog(240000, NAME);

function argument(flag) {
  const i = process.argv.indexOf(flag);
  if (i < 0 || i + 1 >= process.argv.length) {
    console.error(`usage: node test-web.js --build DIR --web DIR --work DIR (missing ${flag})`);
    process.exit(64);
  }
  return path.resolve(process.argv[i + 1]);
}
const buildDir = argument('--build');
const webDir = argument('--web');
const workDir = argument('--work');
const repoDir = path.resolve(__dirname, '..', '..');
const scriptsDir = path.join(__dirname, 'scripts');
const programs = {
  tankfield: path.join(buildDir, 'bin', 'tankfield'),
  hlstest: path.join(buildDir, 'bin', 'hlstest'),
};

let failures = 0;
let passes = 0;
function ok(what) {
  passes++;
  console.log(`ok   ${what}`);
}
function fail(what, detail, log) {
  failures++;
  console.log(`FAIL ${what}${detail ? `: ${detail}` : ''}`);
  if (log && log.length) console.log(log.slice(-15).map((l) => `  | ${l}`).join('\n'));
}

const runNative = lib.nativeRunner(buildDir, workDir);
const pageUrl = lib.pageUrl;

// ------------------------------------------------------------ 1. scripts

// Scripted runs: program, seed, script (a file of tests/web/scripts, or
// text given inline in the URL), adapter (the page's name, the native
// option's value).
const INLINE_START = 'wait 5\nshot-virtual inline_virtual.png\nkey esc\nwait 2\nshot inline_text.png\nkey enter\n';
const scripted = [
  { name: 'tankfield: scroll, aim, move, fire', program: 'tankfield', seed: 3, script: 'tankfield.txt' },
  { name: 'tankfield: inline script, another seed', program: 'tankfield', seed: 11, inline: INLINE_START },
  // A script in real time (as --script in the window) gives the same frames.
  {
    name: 'tankfield: the same script in real time', program: 'tankfield', seed: 3, script: 'tankfield.txt',
    realtime: 1,
  },
  { name: 'hlstest: every mode of the default adapter', program: 'hlstest', seed: 5, script: 'hlstest.txt' },
  {
    name: 'hlstest: every mode of the 32-bit adapter', program: 'hlstest', seed: 6, script: 'hlstest.txt',
    adapter: 'truecolour32', nativeAdapter: 'truecolour32',
  },
  {
    name: 'hlstest: a captured card (QEMU Cirrus, 4 MB)', program: 'hlstest', seed: 8, script: 'hlstest-cirrus.txt',
    adapter: 'qemu-cirrus-4mb', nativeAdapter: path.join(repoDir, 'tests', 'fixtures', 'vbe', 'qemu-cirrus-4mb.bin'),
  },
  {
    // Any capture in the page's adapters/ folder, by its file's name.
    name: 'tankfield: a capture named by its file (Bochs\'s VGA BIOS)', program: 'tankfield', seed: 9,
    script: 'tankfield.txt', adapter: 'bochs-vgabios-0.9c-16mb',
    nativeAdapter: path.join(repoDir, 'tests', 'fixtures', 'vbe', 'bochs-vgabios-0.9c-16mb.bin'),
  },
];

async function scriptedCase(browser, server, c) {
  let scriptFile;
  if (c.inline) {
    scriptFile = path.join(workDir, `inline-${c.seed}.txt`);
    fs.writeFileSync(scriptFile, c.inline);
  } else {
    scriptFile = path.join(scriptsDir, c.script);
  }
  const native = runNative(c.name.replace(/[^a-z0-9]+/gi, '-'), c.program, c.seed, scriptFile, c.nativeAdapter);
  const names = Object.keys(native.shots);
  if (native.code !== 0 || names.length === 0) {
    fail(c.name, `the native run ended with exit code ${native.code} and ${names.length} shots`, [native.output]);
    return;
  }
  const url = pageUrl(server, `${c.program}.html`, {
    seed: c.seed, adapter: c.adapter, script: c.inline ? `inline:${c.inline}` : `scripts/${c.script}`,
    realtime: c.realtime,
  });
  const { page, log } = await lib.openPage(browser, url);
  try {
    const run = await lib.waitState(page, 'ended', 90000).catch((e) => ({ error: e.message }));
    if (run.error) {
      fail(c.name, `the page did not end its run (${run.error})`, log);
      return;
    }
    if (run.exitCode !== native.code) {
      fail(c.name, `exit code ${run.exitCode}, native ${native.code}`, [run.console, ...log]);
      return;
    }
    const shots = await page.evaluate(() => window.dosRun.shots || {});
    const pageNames = Object.keys(shots).sort();
    if (pageNames.join(' ') !== names.join(' ')) {
      fail(c.name, `the page's shots are [${pageNames.join(' ')}], native [${names.join(' ')}]`, log);
      return;
    }
    const bad = [];
    for (const name of names) {
      let d;
      try {
        d = lib.differences(lib.decodeDataUrl(shots[name]), native.shots[name]);
      } catch (e) {
        d = e.message;
      }
      if (d) bad.push(`${name}: ${d}`);
    }
    if (bad.length) {
      fail(c.name, `${bad.length} of ${names.length} shots differ from the native ones`, bad);
    } else {
      ok(`${c.name}: ${names.length} shots identical to the native headless ones, exit code ${run.exitCode}`);
    }
  } finally {
    await page.close().catch(() => {});
  }
}

// ------------------------------------------------------------ 2. live input

// The canvas' centre in page coordinates.
async function canvasCentre(page) {
  const box = await page.$eval('#screen', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  return { x: Math.round(box.x), y: Math.round(box.y) };
}

const locked = (page) => page.evaluate(() => document.pointerLockElement?.id === 'screen');

// Mouse motion by (DX, DY) page pixels in steps of at most 10 pixels, from
// where the mouse is (kept in `at`). Under pointer lock each step arrives
// as movementX/Y.
async function moveBy(page, at, dx, dy) {
  const steps = Math.max(1, Math.ceil(Math.max(Math.abs(dx), Math.abs(dy)) / 10));
  await page.mouse.move(at.x + dx, at.y + dy, { steps });
  at.x += dx;
  at.y += dy;
}

const settle = lib.settle;

// A button held, the mouse moved, the button let go, each at retraces of
// their own.
async function drag(page, at, button, dx, dy, whileHeld) {
  await page.mouse.down({ button });
  await settle(page);
  await moveBy(page, at, dx, dy);
  await settle(page);
  if (whileHeld) await whileHeld();
  await page.mouse.up({ button });
  await settle(page);
}

async function click(page) {
  await page.mouse.down();
  await settle(page);
  await page.mouse.up();
  await settle(page);
}

// A tap: the button down and up again within one frame (touchpads give
// such clicks); the program, which reads the buttons once a frame, must
// still see it.
async function tap(page) {
  await page.mouse.down();
  await page.mouse.up();
  await settle(page);
}

async function press(page, key) {
  await page.keyboard.press(key);
  await settle(page);
}

// Runs STEPS (name, action) in order on one page; the first that fails
// ends the case. Each action returns '' or what went wrong.
async function liveCase(browser, server, title, program, seed, script, steps) {
  const native = runNative(`live-${program}`, program, seed, path.join(scriptsDir, script));
  const expect = native.shots;
  if (Object.keys(expect).length === 0) {
    fail(title, `the native reference run made no shots (exit code ${native.code})`, [native.output]);
    return;
  }
  const { page, log } = await lib.openPage(browser, pageUrl(server, `${program}.html`, { seed, scale: 1 }));
  try {
    for (const [name, action] of steps) {
      let problem;
      try {
        problem = await lib.withTimeout(action(page, expect), 20000, name);
      } catch (e) {
        problem = e.message;
      }
      if (problem) {
        fail(`${title}: ${name}`, problem, log);
        return;
      }
      ok(`${title}: ${name}`);
    }
  } finally {
    await page.close().catch(() => {});
  }
}

// What the page's picture must become, as a step's result.
async function becomes(page, picture, what, ms = 5000) {
  const d = await lib.waitCanvas(page, picture, ms);
  return d ? `the canvas does not show ${what} within ${ms} ms: ${d}` : '';
}

function tankfieldSteps() {
  const at = { x: 0, y: 0 };
  return [
    ['the start picture appears', async (page, e) => {
      await lib.waitState(page, 'running', 15000);
      return becomes(page, e['in_0_start.png'], 'the terrain at start', 10000);
    }],
    ['a click on the canvas captures the mouse', async (page, e) => {
      Object.assign(at, await canvasCentre(page));
      await page.mouse.move(at.x, at.y);
      await click(page);
      await page.waitForFunction(() => document.pointerLockElement?.id === 'screen', { timeout: 3000 })
        .catch(() => {});
      if (!(await locked(page))) return 'document.pointerLockElement is not the canvas';
      await settle(page, 10);
      return becomes(page, e['in_0_start.png'], 'the start picture unchanged', 1000);
    }],
    ['right-button drag scrolls the view by its mickeys', async (page, e) => {
      await drag(page, at, 'right', 380, 120);
      return becomes(page, e['in_1_scrolled.png'], 'the view scrolled to (380, 120)');
    }],
    ['key 6 twice moves the tank two cells', async (page, e) => {
      await press(page, '6');
      await press(page, '6');
      return becomes(page, e['in_2_moved.png'], 'the tank two cells further right');
    }],
    ['Ctrl+F5 downloads a PNG of the emulated display', async (page, e) => {
      const dir = fs.mkdtempSync(path.join(workDir, 'download-'));
      const session = await page.browser().target().createCDPSession();
      await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
      await page.keyboard.down('Control');
      await page.keyboard.press('F5');
      await page.keyboard.up('Control');
      const end = Date.now() + 5000;
      let files = [];  // Chromium renames a download to its name once it is complete
      while (Date.now() < end) {
        files = fs.readdirSync(dir).filter((f) => f.endsWith('.png'));
        if (files.length) break;
        await lib.sleep(50);
      }
      await session.detach().catch(() => {});
      if (files.length !== 1) return `${files.length} PNG files downloaded within 5 s: [${files.join(' ')}]`;
      const d = lib.differences(lib.decodePng(fs.readFileSync(path.join(dir, files[0]))), e['in_2_moved.png']);
      return d ? `${files[0]} differs from the display: ${d}` : '';
    }],
    ['left-button drag shows the trajectory, and it goes on release', async (page, e) => {
      let held = '';
      await drag(page, at, 'left', 0, 16, async () => {
        const d = await lib.waitCanvas(page, e['in_2_moved.png'], 0);
        if (d === '') held = 'the picture did not change while aiming';
      });
      return held || becomes(page, e['in_3_aimed.png'], 'the picture without the trajectory');
    }],
    ['key 5 fires the aimed shell, which leaves its crater', async (page, e) => {
      await press(page, '5');
      return becomes(page, e['in_4_fired.png'], 'the crater of a shell at speed 5');
    }],
    // Esc with the mouse captured only releases it; the next one is the
    // game's (docs/web.md).
    ['Esc with the mouse captured releases it and leaves the game alone', async (page, e) => {
      await press(page, 'Escape');
      await page.waitForFunction(() => !document.pointerLockElement, { timeout: 3000 }).catch(() => {});
      if (await locked(page)) return 'the mouse is still captured';
      await settle(page, 10);
      return becomes(page, e['in_4_fired.png'], 'the same picture', 3000);
    }],
    ['Esc with the mouse free ends the game: the text screen', async (page, e) => {
      await press(page, 'Escape');
      return becomes(page, e['in_5_text.png'], 'the text screen');
    }],
    ['one more key ends the program with exit code 0', async (page) => {
      await press(page, 'Enter');
      const run = await lib.waitState(page, 'ended', 5000);
      return run.state === 'ended' && run.exitCode === 0 ? '' : `state ${run.state}, exit code ${run.exitCode}`;
    }],
  ];
}

function hlstestSteps() {
  const at = { x: 0, y: 0 };
  return [
    ['the first mode appears', async (page, e) => {
      await lib.waitState(page, 'running', 15000);
      return becomes(page, e['in_0_start.png'], 'mode 110h with the pointer where it starts', 10000);
    }],
    ['the capturing click does not reach the program, nor the motion before it', async (page, e) => {
      Object.assign(at, await canvasCentre(page));
      await page.mouse.move(at.x - 200, at.y - 100);
      await page.mouse.move(at.x, at.y, { steps: 10 });
      await click(page);
      await page.waitForFunction(() => document.pointerLockElement?.id === 'screen', { timeout: 3000 })
        .catch(() => {});
      if (!(await locked(page))) return 'document.pointerLockElement is not the canvas';
      await settle(page, 10);
      return becomes(page, e['in_0_start.png'], 'still the first mode, pointer unmoved', 3000);
    }],
    ['captured motion moves the pointer by its mickeys', async (page, e) => {
      await moveBy(page, at, 100, 80);
      return becomes(page, e['in_1_moved.png'], 'the pointer moved by (100, 80)');
    }],
    ['a tap (down and up within one frame) goes on to the next mode', async (page, e) => {
      await tap(page);
      return becomes(page, e['in_2_next_mode.png'], 'mode 111h');
    }],
    ['more motion moves the pointer in the new mode', async (page, e) => {
      await moveBy(page, at, 37, 21);
      return becomes(page, e['in_3_moved.png'], 'the pointer moved by (37, 21)');
    }],
    // Headless Chromium keeps the lock on a synthetic Esc (the browser's
    // own Esc handling sits above the page), so the release is what the
    // browser does then: exitPointerLock.
    ['released by the browser, motion no longer reaches the program', async (page, e) => {
      await page.evaluate(() => document.exitPointerLock());
      await page.waitForFunction(() => !document.pointerLockElement, { timeout: 3000 });
      await moveBy(page, at, -60, -40);
      await settle(page, 10);
      return becomes(page, e['in_3_moved.png'], 'the same picture', 3000);
    }],
    ['a click captures again and does not reach the program', async (page, e) => {
      await click(page);
      await page.waitForFunction(() => document.pointerLockElement?.id === 'screen', { timeout: 3000 })
        .catch(() => {});
      if (!(await locked(page))) return 'document.pointerLockElement is not the canvas';
      await settle(page, 10);
      return becomes(page, e['in_3_moved.png'], 'still mode 111h, pointer unmoved', 3000);
    }],
    ['Alt+Enter: full screen, the mouse captured, the largest whole scale that fits', async (page, e) => {
      await page.keyboard.down('Alt');
      await press(page, 'Enter');
      await page.keyboard.up('Alt');
      await page.waitForFunction(() => document.fullscreenElement?.id === 'screen-box', { timeout: 3000 })
        .catch(() => {});
      const s = await page.evaluate(() => ({
        full: document.fullscreenElement?.id, locked: document.pointerLockElement?.id,
        width: document.getElementById('screen').getBoundingClientRect().width,
        fits: Math.floor(Math.min(innerWidth / 640, innerHeight / 480)),
      }));
      if (s.full !== 'screen-box' || s.locked !== 'screen' || s.width !== 640 * s.fits) {
        return `full screen element ${s.full}, pointer lock ${s.locked}, canvas ${s.width} px wide ` +
               `(expected the screen box, the canvas, ${640 * s.fits} px)`;
      }
      return becomes(page, e['in_3_moved.png'], 'the same picture', 3000);
    }],
    ['Alt+Enter again leaves full screen, the pointer unmoved', async (page, e) => {
      await page.keyboard.down('Alt');
      await press(page, 'Enter');
      await page.keyboard.up('Alt');
      await page.waitForFunction(() => !document.fullscreenElement, { timeout: 3000 }).catch(() => {});
      if (await page.evaluate(() => !!document.fullscreenElement)) return 'still in full screen';
      await settle(page, 10);
      return becomes(page, e['in_3_moved.png'], 'the same picture', 3000);
    }],
  ];
}

// What the page shows on the screen at scale 2: the canvas' picture on the
// page, every PC pixel a uniform 2 x 2 block of the native picture's colour.
// The window (1400 px) is too narrow for the 1280 px canvas and the
// controls side by side: the canvas must still lie inside the page, and the
// controls must not be drawn over it.
async function scaledDisplay(browser, server) {
  const title = 'the page shows the picture at scale 2 with crisp pixels';
  const native = runNative('scaled', 'tankfield', 3, path.join(scriptsDir, 'input-tankfield.txt'));
  const expected = native.shots['in_0_start.png'];
  const { page, log } = await lib.openPage(browser, pageUrl(server, 'tankfield.html', { seed: 3, scale: 2 }));
  try {
    await page.setViewport({ width: 1400, height: 1100, deviceScaleFactor: 1 });
    await lib.waitState(page, 'running', 15000);
    const d = await lib.waitCanvas(page, expected, 10000);
    if (d) return fail(title, `the canvas does not show the start picture: ${d}`, log);
    const box = await (await page.$('#screen')).boundingBox();
    if (box.width !== 1280 || box.height !== 960 || box.x < 0 || box.y < 0) {
      return fail(title, `the canvas lies at ${JSON.stringify(box)}, expected 1280 x 960 inside the page`);
    }
    const aside = await (await page.$('aside')).boundingBox();
    const apart = aside.x >= box.x + box.width || aside.y >= box.y + box.height ||
      aside.x + aside.width <= box.x || aside.y + aside.height <= box.y;
    if (!apart) return fail(title, `the controls ${JSON.stringify(aside)} overlap the canvas ${JSON.stringify(box)}`);
    const shown = lib.decodePng(Buffer.from(await page.screenshot({ clip: box, type: 'png' })));
    const blocks = lib.differences(shown, lib.scaleUp(expected, 2));
    if (blocks) return fail(title, `the screen differs from the native picture scaled by 2: ${blocks}`);
    return ok(title);
  } finally {
    await page.close().catch(() => {});
  }
}

// ------------------------------------------------------------ 3. errors

// Runs that end in an error: what the page is given (URL parameters, a
// data file it cannot fetch) and what the native program is given for the
// same. The page must end with the native exit code and show every line
// the native program wrote (the run-time error's "Runtime error NNN at
// PLACE." among them), in dosRun.console and on the page.
function errorCases(hiddenPicture, dataWithout) {
  return [
    { name: 'a missing picture', params: { seed: 1 }, hide: [hiddenPicture],
      native: ['--seed', '1', '--data', dataWithout, '--script', 'scripts/start-and-end.txt'] },
    { name: 'a heap too small', params: { seed: 1, heap: 20000 },
      native: ['--seed', '1', '--heap', '20000', '--script', 'scripts/start-and-end.txt'] },
    { name: 'a bad script line', params: { seed: 1, script: 'scripts/bad-command.txt' },
      native: ['--seed', '1', '--script', 'scripts/bad-command.txt'] },
    { name: 'a script that is not there', params: { seed: 1, script: 'scripts/nowhere.txt' },
      native: ['--seed', '1', '--script', 'scripts/nowhere.txt'] },
  ];
}

async function errorCase(browser, webRoot, c) {
  // Natively from tests/web, so that a script's name reads as on the page.
  const native = childProcess.spawnSync(programs.tankfield, ['--headless', ...c.native],
                                        { cwd: __dirname, timeout: 30000, encoding: 'utf8' });
  // The native host's hint of the data folder it searched has no page
  // counterpart (the page's data are its server's).
  const lines = ((native.stdout || '') + (native.stderr || '')).split('\n')
    .filter((l) => l.trim() && !l.includes('the data folder searched was'));
  if (!native.status || lines.length === 0) {
    fail(c.name, `the native run ended with exit code ${native.status} and said nothing`);
    return;
  }
  const server = await lib.serve({ '/': webRoot, '/scripts/': scriptsDir }, new Set(c.hide || []));
  try {
    const { page, log } = await lib.openPage(browser, pageUrl(server, 'tankfield.html', c.params));
    try {
      const run = await lib.waitState(page, 'ended', 20000).catch((e) => ({ error: e.message }));
      if (run.error) {
        fail(c.name, `the run did not end (${run.error})`, log);
        return;
      }
      const text = await page.evaluate(() => document.body.innerText);
      const problems = [];
      const hint = await page.evaluate(() => {
        const h = document.getElementById('hint');
        return h && h.getClientRects().length ? h.textContent : '';
      });
      if (hint) problems.push(`the hint "${hint}" is still shown after the end`);
      if (run.exitCode !== native.status) problems.push(`exit code ${run.exitCode}, native ${native.status}`);
      for (const line of lines) {
        if (!(run.console || '').split('\n').includes(line)) problems.push(`dosRun.console lacks "${line}"`);
        if (!text.includes(line)) problems.push(`the page does not show "${line}"`);
      }
      if (problems.length) fail(c.name, problems.join('; '), [run.console, ...log]);
      else ok(`${c.name}: "${lines.join(' / ')}" on the page as natively, exit code ${run.exitCode}`);
    } finally {
      await page.close().catch(() => {});
    }
  } finally {
    await server.close();
  }
}

async function errorPaths(browser, webRoot) {
  // One of the pictures the page fetches answers 404; the native program
  // gets a copy of its data without the same file.
  const hidden = findPicture(webRoot);
  if (!hidden) {
    fail('a missing picture', `no .img file found under ${webRoot} to leave out`);
    return;
  }
  const data = path.join(workDir, 'data-missing');
  fs.cpSync(path.join(buildDir, 'data'), data, { recursive: true });
  fs.rmSync(path.join(data, hidden.replace(/^\/data\//, '')));
  for (const c of errorCases(hidden, data)) {
    await lib.withTimeout(errorCase(browser, webRoot, c), 40000, c.name).catch((e) => fail(c.name, e.message));
  }
  await lib.withTimeout(noWebAssembly(browser, webRoot), 30000, 'no WebAssembly')
    .catch((e) => fail('a browser without WebAssembly', e.message));
}

// A browser without WebAssembly gets a plain message, and nothing of the
// program is fetched.
async function noWebAssembly(browser, webRoot) {
  const title = 'a browser without WebAssembly';
  const server = await lib.serve({ '/': webRoot });
  const page = await browser.newPage();
  try {
    await page.evaluateOnNewDocument(() => { delete window.WebAssembly; });
    await page.goto(`${server.url}tankfield.html`, { waitUntil: 'load', timeout: 20000 });
    await page.waitForFunction(() => window.dosRun && window.dosRun.state === 'ended', { timeout: 5000 })
      .catch(() => {});
    const state = await page.evaluate(() => window.dosRun?.state);
    const text = await page.evaluate(() => document.body.innerText);
    const fetched = server.requests.filter((r) => /\.wasm$/.test(r));
    if (state !== 'ended' || !/WebAssembly/.test(text) || fetched.length) {
      fail(title, `state ${state}, ${/WebAssembly/.test(text) ? '' : 'no word of WebAssembly on the page, '}` +
                  `fetched [${fetched.join(' ')}]`);
    } else {
      ok(`${title}: "${text.split('\n').find((l) => /WebAssembly/.test(l)).trim()}"`);
    }
  } finally {
    await page.close().catch(() => {});
    await server.close();
  }
}

// The URL path of one picture the page fetches, e.g. '/data/Images/Sol.img'.
function findPicture(root) {
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) {
        const found = walk(file);
        if (found) return found;
      } else if (/\.img$/i.test(entry.name)) {
        return '/' + path.relative(root, file).split(path.sep).join('/');
      }
    }
    return null;
  };
  return walk(root);
}

// ------------------------------------------------------------ main

async function main() {
  for (const [name, file] of Object.entries(programs)) {
    if (!fs.existsSync(file)) throw new Error(`${name} is not built: ${file}`);
  }
  for (const page of ['index.html', 'tankfield.html', 'hlstest.html']) {
    if (!fs.existsSync(path.join(webDir, page))) throw new Error(`${page} is missing from ${webDir}`);
  }
  const server = await lib.serve({ '/': webDir, '/scripts/': scriptsDir });
  const chromium = await lib.launchBrowser();
  try {
    for (const c of scripted) {
      await lib.withTimeout(scriptedCase(chromium.browser, server, c), 120000, c.name)
        .catch((e) => fail(c.name, e.message));
    }
    await liveCase(chromium.browser, server, 'live input in tankfield', 'tankfield', 3, 'input-tankfield.txt',
                   tankfieldSteps()).catch((e) => fail('live input in tankfield', e.message));
    await liveCase(chromium.browser, server, 'live input in hlstest', 'hlstest', 5, 'input-hlstest.txt',
                   hlstestSteps()).catch((e) => fail('live input in hlstest', e.message));
    await lib.withTimeout(scaledDisplay(chromium.browser, server), 40000, 'scale 2')
      .catch((e) => fail('the page at scale 2', e.message));
    await errorPaths(chromium.browser, webDir).catch((e) => fail('error paths', e.message));
  } finally {
    await chromium.close();
    await server.close();
  }
  if (failures) {
    console.log(`${NAME}: ${failures} failure(s), ${passes} passed`);
    process.exit(1);
  }
  console.log(`${NAME}: all ${passes} checks passed`);
}

main().catch((e) => {
  console.log(`FAIL ${NAME}: ${e.message}`);
  process.exit(1);
});
