'use strict';
// Figures of the web build beside the native ones, as a Markdown table:
//
//   node measure-web.js --build DIR --web DIR --bench FILE
//
// FILE is the JSON output of the native benchmarks (build/bench/benchmarks
// --benchmark_format=json). Measured here in headless Chromium:
// - the size of every .wasm file of the web folder, raw, gzip -9 and brotli;
// - the time from page load to the first terrain frame (the page's own
//   window.dosRun.timing.firstFrameMs), five loads, median;
// - program and present time per frame while aiming with the live mouse
//   (left button held, the mouse moved a little every 16 ms for 4 s), from
//   the page's cumulative dosRun.timing before and after; the same while
//   nothing happens, for comparison.
// Not a test: it compares nothing with a goal.

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const lib = require('./lib');

lib.watchdog(240000, 'measure-web');

function argument(flag) {
  const i = process.argv.indexOf(flag);
  if (i < 0 || i + 1 >= process.argv.length) {
    console.error(`usage: node measure-web.js --build DIR --web DIR --bench FILE (missing ${flag})`);
    process.exit(64);
  }
  return path.resolve(process.argv[i + 1]);
}
const buildDir = argument('--build');
const webDir = argument('--web');
const benchFile = argument('--bench');

// The native start picture of seed 1, for the pixel to watch.
function startPicture() {
  const dir = fs.mkdtempSync(path.join(require('os').tmpdir(), 'measure-web-'));
  const script = path.join(dir, 'start.txt');
  fs.writeFileSync(script, 'wait 5\nshot start.png\nkey esc\nkey enter\n');
  require('child_process').execFileSync(path.join(buildDir, 'bin', 'tankfield'),
    ['--headless', '--seed', '1', '--script', script], { cwd: dir, timeout: 30000 });
  return path.join(dir, 'start.png');
}

// Bytes, and kilobytes of 1000 bytes (the goals' unit).
const kb = (bytes) => `${bytes.toLocaleString('en-US')} B (${(bytes / 1000).toFixed(1)} kB)`;
const ms = (value, digits = 2) => `${value.toFixed(digits)} ms`;
const median = (values) => {
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

function files(dir, pattern) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) found.push(...files(file, pattern));
    else if (pattern.test(entry.name)) found.push(file);
  }
  return found.sort();
}

function sizes(file) {
  const body = fs.readFileSync(file);
  return {
    raw: body.length,
    gzip: zlib.gzipSync(body, { level: 9 }).length,
    brotli: zlib.brotliCompressSync(body, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: body.length },
    }).length,
  };
}

// Google Benchmark's JSON: real time of a benchmark in milliseconds.
function nativeFigures() {
  const json = JSON.parse(fs.readFileSync(benchFile, 'utf8'));
  const unit = { ns: 1e-6, us: 1e-3, ms: 1, s: 1000 };
  const figure = {};
  for (const b of json.benchmarks) {
    if (b.run_type === 'aggregate' && b.aggregate_name !== 'median') continue;
    const name = b.run_type === 'aggregate' ? b.run_name : b.name;
    figure[name] = b.real_time * unit[b.time_unit || 'ns'];
  }
  return figure;
}

// Scripts of tankfield (seed 1): the start-up alone, and the start-up, a
// scroll to the tank and 600 retraces of aiming (left button held, the gun
// turned one degree a retrace). Their difference, per retrace, is what a
// retrace of aiming costs the program, its waiting for the retrace included.
const AIM_FRAMES = 600;
function aimScript(aiming) {
  if (!aiming) return 'wait 5\nkey esc\nwait 2\nkey enter\n';
  const lines = ['wait 5', 'press right', 'wait 1', 'move 380 120', 'wait 2', 'release right', 'wait 2'];
  lines.push('press left', 'wait 1', 'move 0 40', 'wait 1');
  for (let i = 0; i < AIM_FRAMES; i++) lines.push(`move ${i % 200 < 100 ? 2 : -2} 0`, 'wait 1');
  lines.push('release left', 'wait 2', 'key esc', 'wait 2', 'key enter');
  return lines.join('\n') + '\n';
}

// Native headless run time of a script in milliseconds, median of 5.
function nativeRunMs(script) {
  const times = [];
  for (let i = 0; i < 5; i++) {
    const start = process.hrtime.bigint();
    require('child_process').execFileSync(path.join(buildDir, 'bin', 'tankfield'),
      ['--headless', '--seed', '1', '--script', script], { timeout: 60000 });
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return median(times);
}

const timing = (page) => page.evaluate(() => ({ ...window.dosRun.timing, retraces: window.dosRun.retraces }));

// Watches the canvas at every animation frame from the page's first script
// on and notes the performance.now() at which pixel (X, Y) first shows RGB:
// a pixel of the terrain, so the time the terrain is on the canvas, seen
// from outside the program.
function watchPixel(x, y, rgb) {
  return `(() => {
    const look = () => {
      const c = document.getElementById('screen');
      if (c && c.width === 640) {
        const d = c.getContext('2d').getImageData(${x}, ${y}, 1, 1).data;
        if (d[0] === ${rgb[0]} && d[1] === ${rgb[1]} && d[2] === ${rgb[2]}) {
          window.terrainSeenMs = performance.now();
          return;
        }
      }
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
    // The status line says when the runtime has started (module compiled,
    // files fetched, program about to run).
    new MutationObserver(() => {
      const status = document.getElementById('status');
      if (!window.runningMs && status && /is running/.test(status.textContent)) window.runningMs = performance.now();
    }).observe(document, { subtree: true, childList: true, characterData: true });
  })();`;
}

// Program and present time per frame over one stretch of DURATION ms in
// which ACT runs (it returns when the stretch is over).
async function perFrame(page, act) {
  const before = await timing(page);
  await act();
  const after = await timing(page);
  const frames = after.frames - before.frames;
  return {
    frames,
    retraces: after.retraces - before.retraces,
    program: (after.programMs - before.programMs) / frames,
    present: (after.presentMs - before.presentMs) / frames,
    drawn: after.drawnFrames - before.drawnFrames,
    draw: (after.drawMs - before.drawMs) / Math.max(1, after.drawnFrames - before.drawnFrames),
  };
}

async function main() {
  const native = nativeFigures();
  const wasm = files(webDir, /\.wasm$/).map((f) => ({ name: path.relative(webDir, f), ...sizes(f) }));
  const all = files(webDir, /./).map(sizes).reduce(
    (s, f) => ({ raw: s.raw + f.raw, gzip: s.gzip + f.gzip, brotli: s.brotli + f.brotli }),
    { raw: 0, gzip: 0, brotli: 0 });
  // The native executable of each wasm file, for scale.
  const nativeSize = {
    tankfield: fs.statSync(path.join(buildDir, 'bin', 'tankfield')).size,
    hlstest: fs.statSync(path.join(buildDir, 'bin', 'hlstest')).size,
  };

  const scripts = fs.mkdtempSync(path.join(require('os').tmpdir(), 'measure-web-scripts-'));
  fs.writeFileSync(path.join(scripts, 'aim.txt'), aimScript(true));
  fs.writeFileSync(path.join(scripts, 'start.txt'), aimScript(false));
  const nativeMs = { aim: nativeRunMs(path.join(scripts, 'aim.txt')), start: nativeRunMs(path.join(scripts, 'start.txt')) };
  const server = await lib.serve({ '/': webDir, '/measure/': scripts });
  const chromium = await lib.launchBrowser();
  // A terrain pixel of the start picture (seed 1) to watch for.
  const start = lib.decodePng(fs.readFileSync(startPicture()));
  const at = [320, 400];
  const terrainRgb = [...start.rgb.subarray((at[1] * start.width + at[0]) * 3, (at[1] * start.width + at[0]) * 3 + 3)];
  const first = [], seen = [], steps = [];
  let aiming, idle, webAim, nativeAim, aimRetraces;
  try {
    for (let i = 0; i < 5; i++) {
      const page = await chromium.browser.newPage();
      try {
        await page.evaluateOnNewDocument(watchPixel(at[0], at[1], terrainRgb));
        await page.goto(`${server.url}tankfield.html?seed=1`, { waitUntil: 'load', timeout: 30000 });
        await page.waitForFunction(() => window.dosRun?.timing?.firstFrameMs > 0 && window.terrainSeenMs > 0,
                                   { timeout: 20000, polling: 20 });
        first.push((await timing(page)).firstFrameMs);
        seen.push(await page.evaluate(() => window.terrainSeenMs));
        steps.push(await page.evaluate(() => {
          const wasm = performance.getEntriesByType('resource').find((r) => /tankfield\.wasm$/.test(r.name));
          return { wasm: wasm ? wasm.responseEnd : NaN, running: window.runningMs };
        }));
      } finally {
        await page.close();
      }
    }

    // The two scripts on virtual time in the page: program time of the whole run.
    const scriptedMs = {}, retraces = {};
    for (const name of ['aim', 'start']) {
      const runs = [];
      for (let i = 0; i < 3; i++) {
        const { page: p, log } = await lib.openPage(chromium.browser,
                                                     `${server.url}tankfield.html?seed=1&script=measure/${name}.txt`);
        const run = await lib.waitState(p, 'ended', 60000);
        if (run.exitCode !== 0) throw new Error(`the ${name} script ended with ${run.exitCode}\n${log.join('\n')}`);
        runs.push(run.timing.programMs);
        retraces[name] = run.retraces;
        await p.close();
      }
      scriptedMs[name] = median(runs);
    }
    aimRetraces = retraces.aim - retraces.start;
    webAim = (scriptedMs.aim - scriptedMs.start) / aimRetraces;
    nativeAim = (nativeMs.aim - nativeMs.start) / aimRetraces;

    const { page } = await lib.openPage(chromium.browser, `${server.url}tankfield.html?seed=1&scale=1`);
    try {
      await page.waitForFunction(() => window.dosRun?.timing?.frames > 30, { timeout: 20000, polling: 50 });
      const box = await page.$eval('#screen', (c) => {
        const r = c.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      });
      await page.mouse.click(box.x, box.y);
      await lib.sleep(300);
      // Scrolled to the tank (display start (380, 120)), as the test does.
      await page.mouse.down({ button: 'right' });
      await lib.sleep(100);
      await page.mouse.move(box.x + 380, box.y + 120, { steps: 38 });
      await lib.sleep(100);
      await page.mouse.up({ button: 'right' });
      await page.mouse.move(box.x, box.y);  // no button: moves nothing
      await lib.sleep(300);
      idle = await perFrame(page, () => lib.sleep(3000));
      await page.mouse.down();
      await lib.sleep(200);
      await page.mouse.move(box.x, box.y + 40, { steps: 4 });  // launch speed 1 + 10
      let x = box.x;
      aiming = await perFrame(page, async () => {
        const end = Date.now() + 4000;
        for (let step = 0; Date.now() < end; step++) {
          x += step % 200 < 100 ? 2 : -2;  // turn the gun one degree a move, back and forth
          await page.mouse.move(x, box.y + 40);
          await lib.sleep(16);
        }
      });
      await page.mouse.up();
    } finally {
      await page.close();
    }
  } finally {
    await chromium.close();
    await server.close();
    fs.rmSync(scripts, { recursive: true, force: true });
  }

  const out = [];
  out.push('| figure | web (headless Chromium) | native | goal |', '|---|---|---|---|');
  for (const w of wasm) {
    out.push(`| ${w.name}: raw / gzip -9 / brotli | ${kb(w.raw)} / ${kb(w.gzip)} / ${kb(w.brotli)} | ` +
             `${w.name.replace('.wasm', '')} executable ${kb(nativeSize[w.name.replace('.wasm', '')])} | ` +
             `≤ 250 KB / ≤ 100 KB compressed |`);
  }
  out.push(`| the whole web folder: raw / gzip -9 / brotli | ${kb(all.raw)} / ${kb(all.gzip)} / ${kb(all.brotli)} | | |`);
  out.push(`| page load to the first terrain frame, median of 5 (all 5) | ${ms(median(first), 0)} ` +
           `(${first.map((v) => v.toFixed(0)).join(', ')} ms) | start-up in process ` +
           `${ms(native.BM_TankfieldStartupInProcess ?? NaN, 1)} (BM_TankfieldStartupInProcess), ` +
           `one terrain drawing ${ms(native['BM_DrawTerrain/manual_time'] ?? NaN, 1)} | < 1 s |`);
  out.push(`| page load to the terrain pixel seen on the canvas (animation-frame poll), median of 5 | ` +
           `${ms(median(seen), 0)} (${seen.map((v) => v.toFixed(0)).join(', ')} ms) | | < 1 s |`);
  out.push(`| of it: tankfield.wasm fetched / the runtime started (module compiled, files fetched), median | ` +
           `${ms(median(steps.map((x) => x.wasm)), 0)} / ${ms(median(steps.map((x) => x.running)), 0)} | | |`);
  out.push(`| program time per retrace while aiming, scripted on virtual time (the aiming script minus the ` +
           `start-up alone, over ${aimRetraces} retraces) | ${ms(webAim, 3)} | ${ms(nativeAim, 3)} ` +
           `(headless runs of the same scripts, wall time, median of 5) | |`);
  out.push(`| program time per frame while aiming live, real time (${aiming.frames} frames) | ` +
           `${ms(aiming.program, 3)} | drawing alone: ${ms(native['BM_AimFrame/speed:5'] ?? NaN, 3)} at speed 5, ` +
           `${ms(native['BM_AimFrame/speed:30'] ?? NaN, 3)} at speed 30 (BM_AimFrame) | |`);
  out.push(`| program time per frame, idle (${idle.frames} frames) | ${ms(idle.program, 3)} | | |`);
  out.push(`| present time per frame while aiming | ${ms(aiming.present, 3)} | whole present ` +
           `${ms(native['BM_PresentFrame/scale:1'] ?? NaN, 3)} at scale 1, ` +
           `${ms(native['BM_PresentFrame/scale:2'] ?? NaN, 3)} at scale 2 (BM_PresentFrame), PC scan-out ` +
           `${ms(native.BM_ScanOutFrame ?? NaN, 3)} (BM_ScanOutFrame) | < 2 ms |`);
  out.push(`| of it, frames that changed: conversion and drawing into the canvas (${aiming.drawn} frames) | ` +
           `${ms(aiming.draw, 3)} | | |`);
  out.push(`| present time per frame, idle | ${ms(idle.present, 3)} | | |`);
  out.push('', `Frames counted while aiming: ${aiming.frames} presented over ${aiming.retraces} retraces; ` +
           `idle: ${idle.frames} over ${idle.retraces}.`);
  console.log(out.join('\n'));
}

main().catch((e) => {
  console.error(`measure-web: ${e.stack || e.message}`);
  process.exit(1);
});
