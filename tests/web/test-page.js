'use strict';
// The page's own controls in headless Chromium, against the native
// headless host:
//
//   node test-page.js --build DIR --web DIR --work DIR [--pictures DIR]
//
// 1. A phone (Chromium's Pixel 5: 393 x 851 CSS px, touch only), real touch
//    events through the DevTools protocol (Input.dispatchTouchEvent): in
//    tankfield a one-finger drag scrolls, the aim switch and a held drag
//    aim, the on-screen 6 moves the tank, 5 fires, Esc then Enter ends with
//    exit code 0, each step showing the native picture of the same input;
//    on the way the Screenshot button, Pause, video capture (button on,
//    Ctrl+Shift+F5 off; the download decoded by ffmpeg has the frames of
//    the native recording) and Restart. hlstest's modes walked by taps.
// 2. The layout at 393 x 851 and 851 x 393 (one page turned): the whole
//    picture on screen, the keys and buttons on screen and never over it;
//    full screen on the touch layout. --pictures DIR keeps the screenshots.
// 3. The desktop page: the scale keys, the Pause key; a script's `record`
//    on the page writes the native recording's frames and delays.
// 4. script= and data= that name anything but a file inside the page's
//    folder end with exit code 64 and a message, and neither server sees a
//    request for it.
// 5. Many shots at one retrace: the page goes on drawing frames while they
//    are made, and a run keeps at most its bound of them (count and bytes),
//    refusing the rest with exit code 74.

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');
const lib = require('./lib');

const NAME = 'test-page';
lib.watchdog(280000, NAME);

function argument(flag, optional) {
  const i = process.argv.indexOf(flag);
  if (i < 0 || i + 1 >= process.argv.length) {
    if (optional) return null;
    console.error(`usage: node test-page.js --build DIR --web DIR --work DIR [--pictures DIR] (missing ${flag})`);
    process.exit(64);
  }
  return path.resolve(process.argv[i + 1]);
}
const buildDir = argument('--build');
const webDir = argument('--web');
const workDir = argument('--work');
const picturesDir = argument('--pictures', true);
const scriptsDir = path.join(__dirname, 'scripts');
const runNative = lib.nativeRunner(buildDir, workDir);
const { pageUrl, settle } = lib;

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

// Runs STEPS ([name, action]) in order; the first that fails ends them.
async function steps(title, list, log) {
  for (const [name, action] of list) {
    let problem;
    try {
      problem = await lib.withTimeout(action(), 30000, name);
    } catch (e) {
      problem = e.message;
    }
    if (problem) {
      fail(`${title}: ${name}`, problem, log);
      return false;
    }
    ok(`${title}: ${name}`);
  }
  return true;
}

async function becomes(page, picture, what, ms = 5000) {
  const d = await lib.waitCanvas(page, picture, ms);
  return d ? `the canvas does not show ${what} within ${ms} ms: ${d}` : '';
}

// ------------------------------------------------------------ touch

const phone = puppeteer.KnownDevices['Pixel 5'];

// The centre of the element SELECTOR, in CSS pixels of the viewport.
async function centre(page, selector) {
  const r = await page.$eval(selector, (e) => {
    const b = e.getBoundingClientRect();
    return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
  });
  return { x: Math.round(r.x), y: Math.round(r.y) };
}

// A tap on SELECTOR: touch start and end through the DevTools protocol.
async function tapOn(page, selector, then = true) {
  const c = await centre(page, selector);
  await page.touchscreen.tap(c.x, c.y);
  if (then) await settle(page);
}

// A finger put on the canvas at (X, Y) of it, moved by (DX, DY) in steps
// of at most 8 px, and lifted, at retraces of their own; HOLD ms of
// holding still first (a drag without motion, the button held).
async function touchDrag(page, x, y, dx, dy, hold = 0, whileHeld = null) {
  const box = await page.$eval('#screen', (e) => {
    const b = e.getBoundingClientRect();
    return { left: b.left, top: b.top };
  });
  const at = { x: box.left + x, y: box.top + y };
  await page.touchscreen.touchStart(at.x, at.y);
  await settle(page);
  if (hold) {
    await lib.sleep(hold);
    await settle(page);
  }
  const n = Math.max(1, Math.ceil(Math.max(Math.abs(dx), Math.abs(dy)) / 8));
  for (let i = 1; i <= n; i++) {
    await page.touchscreen.touchMove(at.x + (dx * i) / n, at.y + (dy * i) / n);
  }
  await settle(page);
  if (whileHeld) await whileHeld();
  await page.touchscreen.touchEnd();
  await settle(page);
}

// A download the page makes within MS: its bytes.
async function downloadOf(page, act, ext, ms = 10000) {
  const dir = fs.mkdtempSync(path.join(workDir, 'download-'));
  const session = await page.browser().target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  try {
    await act();
    const end = Date.now() + ms;
    while (Date.now() < end) {
      const files = fs.readdirSync(dir).filter((f) => f.endsWith(ext));
      if (files.length) return { name: files[0], bytes: fs.readFileSync(path.join(dir, files[0])) };
      await lib.sleep(50);
    }
    return null;
  } finally {
    await session.detach().catch(() => {});
  }
}

// The frames of an APNG, decoded by ffmpeg (each frame as shown, all
// blending done), and the delays of its frames (retraces) from its fcTL chunks.
function decodeVideo(file) {
  const probe = childProcess.spawnSync('ffprobe', ['-v', 'error', '-f', 'apng', '-select_streams', 'v:0',
    '-show_entries', 'stream=width,height', '-of', 'csv=p=0', file], { encoding: 'utf8' });
  const [width, height] = probe.stdout.trim().split(',').map(Number);
  if (!(width > 0 && height > 0)) throw new Error(`ffprobe: ${probe.stderr || probe.stdout}`);
  const run = childProcess.spawnSync('ffmpeg', ['-v', 'error', '-f', 'apng', '-i', file, '-vsync', 'passthrough',
    '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], { maxBuffer: 1 << 30 });
  if (run.status !== 0) throw new Error(`ffmpeg: ${run.stderr}`);
  const size = width * height * 3;
  const frames = [];
  for (let at = 0; at + size <= run.stdout.length; at += size) {
    frames.push({ width, height, rgb: run.stdout.subarray(at, at + size), opaque: true });
  }
  const buf = fs.readFileSync(file);
  const delays = [];
  for (let at = 8; at + 8 <= buf.length;) {
    const length = buf.readUInt32BE(at);
    if (buf.toString('latin1', at + 4, at + 8) === 'fcTL') delays.push(buf.readUInt16BE(at + 8 + 20));
    at += 12 + length;
  }
  return { frames, delays };
}

// The frames with each run of equal ones made one.
function distinct(frames) {
  return frames.filter((f, i) => i === 0 || !f.rgb.equals(frames[i - 1].rgb));
}

// '' when the pictures A and B (lists) are the same, else what differs.
function sameFrames(a, b) {
  if (a.length !== b.length) return `${a.length} frames, expected ${b.length}`;
  for (let i = 0; i < a.length; i++) {
    const d = lib.differences(a[i], b[i]);
    if (d) return `frame ${i + 1}: ${d}`;
  }
  return '';
}

// No two of the rectangles overlap, and every one lies inside the viewport.
async function layout(page) {
  return page.evaluate(() => {
    const rect = (e) => {
      const r = e.getBoundingClientRect();
      return { name: e.id || e.dataset.key || e.className || e.tagName, x: r.left, y: r.top, w: r.width, h: r.height };
    };
    const screen = rect(document.getElementById('screen'));
    const controls = [...document.querySelectorAll('#touch-keys button, #touch-keys label, #buttons button')]
      .filter((e) => e.getClientRects().length).map(rect);
    const problems = [];
    const inside = (r) => r.x >= 0 && r.y >= 0 && r.x + r.w <= innerWidth + 0.5 && r.y + r.h <= innerHeight + 0.5;
    const overlap = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    if (!inside(screen)) problems.push(`the picture ${JSON.stringify(screen)} is not wholly on screen`);
    for (const c of controls) {
      if (!inside(c)) problems.push(`${c.name} ${JSON.stringify(c)} is not on screen`);
      if (overlap(c, screen)) problems.push(`${c.name} lies over the picture`);
    }
    return { screen, controls: controls.length, problems,
             view: { width: innerWidth, height: innerHeight }, scrollX, scrollY };
  });
}

async function keepPicture(page, name) {
  if (!picturesDir) return;
  fs.mkdirSync(picturesDir, { recursive: true });
  await page.screenshot({ path: path.join(picturesDir, name), type: 'png' });
}

async function phoneTankfield(browser, server) {
  const title = 'tankfield on a phone';
  const native = runNative('touch-tankfield', 'tankfield', 3, path.join(scriptsDir, 'touch-tankfield.txt'));
  const e = native.shots;
  const video = path.join(native.dir, 't_video.png');
  if (native.code !== 0 || !e['t_5_text.png'] || !fs.existsSync(video)) {
    return fail(title, `the native reference run ended with ${native.code}`, [native.output]);
  }
  const page = await browser.newPage();
  await page.emulate(phone);
  const log = [];
  page.on('pageerror', (err) => log.push(`page error: ${err.message}`));
  page.on('console', (m) => log.push(`console.${m.type()}: ${m.text()}`));
  try {
    await page.goto(pageUrl(server, 'tankfield.html', { seed: 3 }), { waitUntil: 'load' });
    let downloaded = null;
    await steps(title, [
      ['the start picture, full width, the keys below it, nothing over it', async () => {
        await lib.waitState(page, 'running', 15000);
        const d = await becomes(page, e['t_0_start.png'], 'the terrain at start', 10000);
        if (d) return d;
        const l = await layout(page);
        if (l.problems.length) return l.problems.join('; ');
        if (Math.abs(l.screen.w - l.view.width) > 0.5) return `the picture is ${l.screen.w} px wide of ${l.view.width}`;
        if (l.controls < 10) return `only ${l.controls} keys and buttons shown`;
        await keepPicture(page, 'web-phone-portrait.png');
        return '';
      }],
      ['a one-finger drag scrolls the view (the right button), not the page, and zooms nothing', async () => {
        await touchDrag(page, 40, 60, 300, 100);
        const d = await becomes(page, e['t_1_scrolled.png'], 'the view scrolled by (300, 100)');
        if (d) return d;
        const v = await page.evaluate(() => ({ x: scrollX, y: scrollY, scale: visualViewport.scale }));
        return v.x === 0 && v.y === 0 && v.scale === 1 ? '' : `the page moved: ${JSON.stringify(v)}`;
      }],
      ['the Screenshot button downloads the picture', async () => {
        const got = await downloadOf(page, () => tapOn(page, '#shot'), '.png');
        if (!got) return 'no PNG downloaded';
        const d = lib.differences(lib.decodePng(got.bytes), e['t_1_scrolled.png']);
        return d ? `${got.name}: ${d}` : '';
      }],
      ['Pause stands the PC still: an on-screen key waits, the picture stays', async () => {
        await tapOn(page, '#pause', false);
        await page.waitForFunction(() => window.dosRun.paused, { timeout: 3000 });
        const before = await page.evaluate(() => window.dosRun.retraces);
        await tapOn(page, '[data-key="Digit6"]', false);
        for (let i = 0; i < 10; i++) await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
        const after = await page.evaluate(() => window.dosRun.retraces);
        if (after !== before) return `retraces went on while paused: ${before} to ${after}`;
        const d = await becomes(page, e['t_1_scrolled.png'], 'the same picture', 500);
        if (d) return d;
        await tapOn(page, '#pause');
        if (await page.evaluate(() => window.dosRun.paused)) return 'still paused';
        return becomes(page, e['t_1_scrolled.png'], 'the same picture: the key pressed while paused is gone', 1000);
      }],
      ['Record video, the on-screen 6 twice moves the tank, Ctrl+Shift+F5 ends the recording', async () => {
        await tapOn(page, '#video');
        await tapOn(page, '[data-key="Digit6"]');
        await tapOn(page, '[data-key="Digit6"]');
        const d = await becomes(page, e['t_2_moved.png'], 'the tank two cells further right');
        if (d) return d;
        downloaded = await downloadOf(page, async () => {
          await page.keyboard.down('Control');
          await page.keyboard.down('Shift');
          await page.keyboard.press('F5');
          await page.keyboard.up('Shift');
          await page.keyboard.up('Control');
        }, '.png');
        if (!downloaded) return 'no recording downloaded';
        if (downloaded.name !== 'tankfield-video-0001.png') return `downloaded as ${downloaded.name}`;
        return '';
      }],
      ['the recording decodes (ffmpeg), its frames those of the native recording', async () => {
        const file = path.join(workDir, downloaded.name);
        fs.writeFileSync(file, downloaded.bytes);
        const got = distinct(decodeVideo(file).frames);
        const want = distinct(decodeVideo(video).frames);
        const d = sameFrames(got, want);
        if (d) return `the page's recording (${got.length} distinct frames) against the native one: ${d}`;
        const first = lib.differences(got[0], e['t_1_scrolled.png']);
        if (first) return `its first frame is not the picture when it began: ${first}`;
        const last = lib.differences(got[got.length - 1], e['t_2_moved.png']);
        return last ? `its last frame is not the picture when it stopped: ${last}` : '';
      }],
      ['the aim switch, a finger held and dragged down: aims, and the trajectory goes on release', async () => {
        await tapOn(page, '#aim');
        if (!(await page.evaluate(() => document.getElementById('aim').checked))) return 'the switch is off';
        let held = '';
        await touchDrag(page, 200, 150, 0, 16, 400, async () => {
          if ((await lib.waitCanvas(page, e['t_2_moved.png'], 0)) === '') held = 'the picture did not change while aiming';
        });
        return held || becomes(page, e['t_3_aimed.png'], 'the picture without the trajectory');
      }],
      ['the on-screen 5 fires', async () => {
        await tapOn(page, '[data-key="Digit5"]');
        return becomes(page, e['t_4_fired.png'], 'the crater');
      }],
      ['the switch off, one finger and a second one: the drag aims', async () => {
        await tapOn(page, '#aim');
        if (await page.evaluate(() => document.getElementById('aim').checked)) return 'the switch is still on';
        const box = await page.$eval('#screen', (c) => c.getBoundingClientRect().toJSON());
        const first = await page.touchscreen.touchStart(box.left + 200, box.top + 150);
        await settle(page);
        const second = await page.touchscreen.touchStart(box.left + 100, box.top + 100);
        await settle(page);
        await first.move(box.left + 200, box.top + 146);
        await first.move(box.left + 200, box.top + 142);
        await settle(page);
        let held = '';
        if ((await lib.waitCanvas(page, e['t_4_fired.png'], 0)) === '') held = 'the picture did not change while aiming';
        await second.end();
        await first.end();
        await settle(page);
        return held || becomes(page, e['t_4_aimed_again.png'], 'the picture after aiming at speed 3');
      }],
      ['the on-screen Esc ends the game: the text screen', async () => {
        await tapOn(page, '[data-key="Escape"]');
        return becomes(page, e['t_5_text.png'], 'the text screen');
      }],
      ['the on-screen Enter ends the program with exit code 0', async () => {
        await tapOn(page, '[data-key="Enter"]');
        const run = await lib.waitState(page, 'ended', 5000);
        return run.exitCode === 0 ? '' : `state ${run.state}, exit code ${run.exitCode}`;
      }],
      ['Restart runs the program again with the same parameters', async () => {
        await tapOn(page, '#restart');
        await page.waitForFunction(() => window.dosRun.state === 'running', { timeout: 15000 });
        return becomes(page, e['t_0_start.png'], 'the start picture of seed 3', 10000);
      }],
      ['turned to 851 x 393: laid out again, the whole picture and the keys beside it', async () => {
        await page.setViewport({ ...phone.viewport, width: 851, height: 393, isLandscape: true });
        await page.waitForFunction(() => document.getElementById('stage').classList.contains('beside'),
                                   { timeout: 3000 });
        await lib.sleep(200);
        const l = await layout(page);
        if (l.problems.length) return l.problems.join('; ');
        if (Math.abs(l.screen.h - 393) > 1) return `the picture is ${l.screen.h} px high of 393`;
        await keepPicture(page, 'web-phone-landscape.png');
        return '';
      }],
      ['full screen holds the picture and the keys, never one over the other', async () => {
        await tapOn(page, '#fullscreen');
        await page.waitForFunction(() => document.fullscreenElement?.id === 'stage', { timeout: 3000 });
        await lib.sleep(200);
        const l = await layout(page);
        await page.evaluate(() => document.exitFullscreen());
        return l.problems.join('; ');
      }],
    ], log);
  } finally {
    await page.close().catch(() => {});
  }
  return undefined;
}

async function phoneHlstest(browser, server) {
  const title = 'hlstest on a phone';
  // The same input as a script: a drag moves the pointer, a tap is a click
  // of the left button; 12 taps walk the 12 modes and end the program.
  let script = 'wait 30\nshot h_00.png\nmove 100 80\nwait 3\nshot h_moved.png\n';
  for (let i = 1; i <= 12; i++) {
    script += `press left\nwait 3\nrelease left\nwait 30\n${i < 12 ? `shot h_${String(i).padStart(2, '0')}.png\n` : ''}`;
  }
  const file = path.join(workDir, 'touch-hlstest.txt');
  fs.writeFileSync(file, script);
  const native = runNative('touch-hlstest', 'hlstest', 5, file);
  const e = native.shots;
  if (native.code !== 0 || !e['h_11.png']) return fail(title, `the native run ended with ${native.code}`, [native.output]);
  const page = await browser.newPage();
  await page.emulate(phone);
  const log = [];
  page.on('pageerror', (err) => log.push(`page error: ${err.message}`));
  try {
    await page.goto(pageUrl(server, 'hlstest.html', { seed: 5 }), { waitUntil: 'load' });
    const list = [
      ['the first mode', async () => {
        await lib.waitState(page, 'running', 15000);
        return becomes(page, e['h_00.png'], 'mode 110h', 10000);
      }],
      ['a drag moves the pointer, no button held', async () => {
        await touchDrag(page, 30, 30, 100, 80);
        return becomes(page, e['h_moved.png'], 'the pointer moved by (100, 80)');
      }],
    ];
    for (let i = 1; i <= 12; i++) {
      list.push([i < 12 ? `tap ${i}: the next mode` : 'tap 12: the program ends with exit code 0', async () => {
        await touchDrag(page, 150, 100, 0, 0);
        if (i < 12) return becomes(page, e[`h_${String(i).padStart(2, '0')}.png`], `mode ${i + 1}`, 5000);
        const run = await lib.waitState(page, 'ended', 5000);
        return run.exitCode === 0 ? '' : `state ${run.state}, exit code ${run.exitCode}`;
      }]);
    }
    await steps(title, list, log);
  } finally {
    await page.close().catch(() => {});
  }
}

// ------------------------------------------------------------ the desktop page

async function desktop(browser, server) {
  const title = 'the desktop page';
  const start = runNative('desktop', 'tankfield', 3, path.join(scriptsDir, 'touch-tankfield.txt')).shots['t_0_start.png'];
  const { page, log } = await lib.openPage(browser, pageUrl(server, 'tankfield.html', { seed: 3, scale: 1 }));
  const width = () => page.$eval('#screen', (c) => c.getBoundingClientRect().width);
  const chord = async (...keys) => {
    for (const k of keys) await page.keyboard.down(k);
    for (const k of keys.reverse()) await page.keyboard.up(k);
  };
  try {
    await steps(title, [
      ['no on-screen keys without touch', async () => {
        await lib.waitState(page, 'running', 15000);
        return (await page.$eval('#touch-keys', (k) => k.hidden)) ? '' : 'the on-screen keys are shown';
      }],
      ['Ctrl+Alt+= scales up, Ctrl+Alt+- down', async () => {
        await page.waitForFunction(() => document.getElementById('screen').width === 640, { timeout: 10000 });
        await chord('Control', 'Alt', 'Equal');
        const up = await width();
        await chord('Control', 'Alt', 'Minus');
        const down = await width();
        return up === 1280 && down === 640 ? '' : `widths ${up} and ${down}, expected 1280 and 640`;
      }],
      ['the Pause key stands the PC still, and again lets it go on', async () => {
        await settle(page);
        await chord('Pause');
        await page.waitForFunction(() => window.dosRun.paused, { timeout: 3000 });
        const before = await page.evaluate(() => window.dosRun.retraces);
        for (let i = 0; i < 10; i++) await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
        const after = await page.evaluate(() => window.dosRun.retraces);
        await page.keyboard.press('Pause');
        await page.waitForFunction(() => !window.dosRun.paused, { timeout: 3000 });
        await settle(page);
        return after === before ? '' : `retraces went on while paused: ${before} to ${after}`;
      }],
      ['Restart while the program runs: it starts again from its first retrace', async () => {
        await page.keyboard.press('6');
        await settle(page, 10);
        const before = await page.evaluate(() => window.dosRun.retraces);
        await page.click('#restart');
        await page.waitForFunction((b) => window.dosRun.state === 'running' && window.dosRun.retraces < b,
                                   { timeout: 15000, polling: 10 }, before);
        return becomes(page, start, 'the start picture of seed 3', 10000);
      }],
    ], log);
  } finally {
    await page.close().catch(() => {});
  }
}

// A script's `record` on the page: the frames and delays of the native
// recording of the same script; tankfield scrolling and moving, and
// hlstest across modes of three sizes (frames that cover the old picture,
// a canvas the largest picture).
const recordCases = [
  { name: 'tankfield scrolling and moving', program: 'tankfield', seed: 4,
    script: 'wait 5\nrecord v.png\nmove 120 40\npress right\nwait 1\nmove 200 50\nwait 2\nrelease right\n' +
      'wait 3\nkey 6\nwait 20\nrecord stop\nkey esc\nwait 2\nkey enter\n' },
  { name: 'hlstest across three modes', program: 'hlstest', seed: 5,
    script: 'wait 10\nrecord v.png\nmove 30 20\nwait 3\n' +
      'press left\nwait 2\nrelease left\nwait 30\nmove 5 5\nwait 3\n'.repeat(4) + 'record stop\n' },
  // Still running when the program ends: the run's end finishes it, as natively.
  { name: 'tankfield recording until its end', program: 'tankfield', seed: 4,
    script: 'wait 5\nrecord v.png\nkey 6\nwait 10\nkey esc\nwait 2\nkey enter\n',
    console: 'tankfield: recording still running at the end; finished and written: \'v.png\': ' },
];

async function scriptRecord(browser, server, c) {
  const title = `a script's record on the page: ${c.name}`;
  const file = path.join(workDir, `record-${c.program}.txt`);
  fs.writeFileSync(file, c.script);
  const native = runNative(`record-${c.program}`, c.program, c.seed, file);
  if (native.code !== 0 && native.code !== 124) {
    return fail(title, `the native run ended with ${native.code}`, [native.output]);
  }
  const { page, log } = await lib.openPage(browser, pageUrl(server, `${c.program}.html`,
                                                            { seed: c.seed, script: `inline:${c.script}`, linger: 5 }));
  try {
    const run = await lib.waitState(page, 'ended', 60000);
    if (run.exitCode !== native.code) {
      return fail(title, `exit code ${run.exitCode}, native ${native.code}`, [run.console, ...log]);
    }
    if (c.console && !(run.console || '').includes(c.console)) {
      return fail(title, `dosRun.console lacks "${c.console}"`, [run.console, ...log]);
    }
    const b64 = await page.evaluate(async () => {
      const blob = window.dosRun.videos['v.png'];
      if (!blob) return '';
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let s = '';
      for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return btoa(s);
    });
    if (!b64) return fail(title, 'dosRun.videos has no v.png', log);
    const mine = path.join(workDir, `page-${c.program}-v.png`);
    fs.writeFileSync(mine, Buffer.from(b64, 'base64'));
    const got = decodeVideo(mine);
    const want = decodeVideo(path.join(native.dir, 'v.png'));
    const d = sameFrames(got.frames, want.frames);
    if (d) return fail(title, d);
    if (got.delays.join(' ') !== want.delays.join(' ')) {
      return fail(title, `delays ${got.delays.join(' ')}, native ${want.delays.join(' ')}`);
    }
    const size = `${got.frames[0].width} x ${got.frames[0].height}`;
    return ok(`${title}: ${got.frames.length} frames (${size}) and their delays as the native recording's`);
  } finally {
    await page.close().catch(() => {});
  }
}

// ------------------------------------------------------------ URL parameters

// What the page must not fetch: PROBE names a file the test's servers
// would log. {other} is the second server's host and port.
const refusedParams = [
  ['script', 'http://{other}/probe.txt'],
  ['script', '//{other}/probe.txt'],
  ['script', '/\\{other}/probe.txt'],
  ['script', '\\\\{other}/probe.txt'],
  ['script', ' //{other}/probe.txt'],
  ['script', '\t//{other}/probe.txt'],
  ['script', '/probe.txt'],
  ['script', '../probe.txt'],
  ['script', 'scripts/../../probe.txt'],
  ['script', '%2e%2e/probe.txt'],
  ['script', '.%2E/probe.txt'],
  ['script', 'scripts%2f..%2f..%2fprobe.txt'],
  ['script', 'data:text/plain,wait%201'],
  ['script', 'javascript:alert(1)'],
  ['data', '//{other}/probe'],
  ['data', 'http://{other}/probe'],
  ['data', '../probe'],
  ['data', '/probe'],
  ['data', 'data/..'],
];

async function refusals(browser, webRoot) {
  const main = await lib.serve({ '/': webRoot, '/scripts/': scriptsDir });
  const other = await lib.serve({ '/': scriptsDir });
  const host = other.url.replace(/^http:\/\//, '').replace(/\/$/, '');
  try {
    for (const [name, template] of refusedParams) {
      const value = template.replace('{other}', host);
      const what = `${name}=${JSON.stringify(value)}`;
      const before = main.requests.length;
      const { page, log } = await lib.openPage(browser, pageUrl(main, 'tankfield.html', { seed: 1, [name]: value }));
      try {
        const run = await lib.waitState(page, 'ended', 10000).catch((e) => ({ error: e.message }));
        await lib.sleep(100);
        const text = await page.evaluate(() => document.body.innerText);
        const seen = main.requests.slice(before).filter((r) => /probe/.test(r));
        const problems = [];
        if (run.error || run.exitCode !== 64) problems.push(`exit code ${run.exitCode} (${run.error || run.state})`);
        if (!/inside the page's folder/.test(run.console || '') || !text.includes(`${name}=`)) {
          problems.push(`no message on the page: ${JSON.stringify(run.console)}`);
        }
        if (other.requests.length) problems.push(`the other server was asked for ${other.requests.join(' ')}`);
        if (seen.length) problems.push(`the page's server was asked for ${seen.join(' ')}`);
        if (problems.length) fail(`refused: ${what}`, problems.join('; '), log);
        else ok(`refused: ${what}: exit code 64, "${run.console.trim().slice(0, 60)}…"`);
      } finally {
        await page.close().catch(() => {});
      }
    }
  } finally {
    await main.close();
    await other.close();
  }
}

// ------------------------------------------------------------ many shots

// COUNT shots at one retrace of tankfield (after WAIT retraces; KEYS first):
// the page's frames go on while they are made, and the run keeps at most
// its bound of them.
async function manyShots(browser, server, c) {
  let script = c.before;
  for (let i = 1; i <= c.count; i++) script += `shot-virtual s${String(i).padStart(4, '0')}.png\n`;
  script += 'key esc\nwait 2\nkey enter\n';
  const file = path.join(workDir, `many-${c.count}.txt`);
  fs.writeFileSync(file, script);
  const page = await browser.newPage();
  try {
    // Animation frames the page gets while the program stays at one retrace.
    await page.evaluateOnNewDocument(() => {
      window.framesAtOneRetrace = 0;
      let last = -1, run = 0;
      const look = () => {
        const r = window.dosRun ? window.dosRun.retraces : -1;
        run = window.dosRun && window.dosRun.state === 'running' && r === last ? run + 1 : 0;
        window.framesAtOneRetrace = Math.max(window.framesAtOneRetrace, run);
        last = r;
        if (!window.dosRun || window.dosRun.state !== 'ended') requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
      window.longestTask = 0;
      try {
        new PerformanceObserver((list) => {
          for (const t of list.getEntries()) window.longestTask = Math.max(window.longestTask, t.duration);
        }).observe({ type: 'longtask', buffered: true });
      } catch { /* no long task timing */ }
    });
    fs.copyFileSync(file, path.join(workDir, 'served', path.basename(file)));
    await page.goto(pageUrl(server, 'tankfield.html', { seed: 2, script: `served/${path.basename(file)}` }),
                    { waitUntil: 'load' });
    const started = Date.now();
    const run = await lib.waitState(page, 'ended', 90000);
    const seconds = ((Date.now() - started) / 1000).toFixed(1);
    const s = await page.evaluate(() => ({
      frames: window.framesAtOneRetrace, longest: window.longestTask, shots: Object.keys(window.dosRun.shots).length,
      bytes: Object.values(window.dosRun.shots).reduce((n, u) => n + u.length, 0),
    }));
    const problems = [];
    if (run.exitCode !== c.code) problems.push(`exit code ${run.exitCode}, expected ${c.code}`);
    if (c.message && !run.console.includes(c.message)) problems.push(`no "${c.message}" in ${JSON.stringify(run.console)}`);
    if (s.shots > c.keep) problems.push(`${s.shots} shots kept`);
    if (s.bytes > 64 * 1024 * 1024) problems.push(`${s.bytes} bytes of shots kept`);
    if (s.frames < 10) problems.push(`only ${s.frames} animation frames while the shots were made`);
    const what = `${c.name}: exit code ${run.exitCode} in ${seconds} s, ${s.shots} shots kept (${(s.bytes / 1048576).toFixed(1)} MB), ` +
      `${s.frames} frames drawn at the one retrace, ` +
      (s.longest ? `longest task ${Math.round(s.longest)} ms` : 'no task over 50 ms');
    if (problems.length) fail(what, problems.join('; '));
    else ok(what);
  } finally {
    await page.close().catch(() => {});
  }
}

// ------------------------------------------------------------ main

async function main() {
  const served = path.join(workDir, 'served');
  fs.mkdirSync(served, { recursive: true });
  const server = await lib.serve({ '/': webDir, '/scripts/': scriptsDir, '/served/': served });
  const chromium = await lib.launchBrowser();
  const browser = chromium.browser;
  const guard = (name, promise, ms = 120000) => lib.withTimeout(promise, ms, name).catch((e) => fail(name, e.message));
  try {
    await guard('tankfield on a phone', phoneTankfield(browser, server));
    await guard('hlstest on a phone', phoneHlstest(browser, server));
    await guard('the desktop page', desktop(browser, server), 60000);
    for (const c of recordCases) await guard(`a script's record: ${c.name}`, scriptRecord(browser, server, c), 60000);
    await guard('refused parameters', refusals(browser, webDir), 120000);
    const shotCases = [
      { name: '300 shots of the text screen at one retrace: refused after 256', count: 300, keep: 256, code: 74,
        before: 'wait 5\nkey esc\nwait 3\n', message: 'the page keeps at most 256 shots of one run' },
      { name: '150 shots of the terrain at one retrace: refused beyond 64 MB', count: 150, keep: 150, code: 74,
        before: 'wait 5\n', message: 'the page keeps at most 64 MB of shots of one run' },
      { name: '100 shots of the terrain at one retrace: all kept', count: 100, keep: 100, code: 0,
        before: 'wait 5\n' },
    ];
    for (const c of shotCases) await guard(c.name, manyShots(browser, server, c), 100000);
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
