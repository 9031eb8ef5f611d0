'use strict';
// What the web tests and the web measurement share: the system's Chromium
// driven by puppeteer-core, a static server on 127.0.0.1, PNG decoding and
// picture comparison, and time limits on everything.

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

// ---------------------------------------------------------------- timing

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// PROMISE, or an error naming WHAT once MS milliseconds have passed.
function withTimeout(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// The whole run ends after MS milliseconds, whatever hangs.
function watchdog(ms, name) {
  setTimeout(() => {
    console.error(`${name}: FAIL the whole run took longer than ${ms / 1000} s; stopped`);
    process.exit(1);
  }, ms).unref();
}

// ---------------------------------------------------------------- PNG

// Width, height and 8-bit RGB of a PNG (8 bits a sample, not interlaced;
// grey, RGB, palette, grey with alpha, RGBA). `opaque` is false when some
// pixel's alpha is not 255.
function decodePng(buf) {
  const signature = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);
  if (buf.length < 8 || !buf.subarray(0, 8).equals(signature)) throw new Error('not a PNG');
  let width = 0, height = 0, depth = 0, type = 0, interlace = 0, palette = null;
  const data = [];
  for (let at = 8; at + 8 <= buf.length;) {
    const length = buf.readUInt32BE(at);
    const kind = buf.toString('latin1', at + 4, at + 8);
    const body = buf.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      type = body[9];
      interlace = body[12];
    } else if (kind === 'PLTE') {
      palette = body;
    } else if (kind === 'IDAT') {
      data.push(body);
    } else if (kind === 'IEND') {
      break;
    }
    at += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[type];
  if (depth !== 8 || !channels || interlace !== 0) {
    throw new Error(`PNG of depth ${depth}, colour type ${type}, interlace ${interlace}: not read here`);
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  if (raw.length < (stride + 1) * height) throw new Error('PNG data too short');
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = y * stride;
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? pixels[out + i - channels] : 0;
      const b = y > 0 ? pixels[out - stride + i] : 0;
      const c = y > 0 && i >= channels ? pixels[out - stride + i - channels] : 0;
      let v = line[i];
      switch (filter) {
        case 0: break;
        case 1: v += a; break;
        case 2: v += b; break;
        case 3: v += (a + b) >> 1; break;
        case 4: {
          const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
          v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
          break;
        }
        default: throw new Error(`PNG filter ${filter}`);
      }
      pixels[out + i] = v & 255;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  let opaque = true;
  for (let p = 0; p < width * height; p++) {
    const s = p * channels;
    let r, g, b;
    if (type === 0 || type === 4) {
      r = g = b = pixels[s];
      if (type === 4 && pixels[s + 1] !== 255) opaque = false;
    } else if (type === 3) {
      r = palette[pixels[s] * 3]; g = palette[pixels[s] * 3 + 1]; b = palette[pixels[s] * 3 + 2];
    } else {
      r = pixels[s]; g = pixels[s + 1]; b = pixels[s + 2];
      if (type === 6 && pixels[s + 3] !== 255) opaque = false;
    }
    rgb[p * 3] = r; rgb[p * 3 + 1] = g; rgb[p * 3 + 2] = b;
  }
  return { width, height, rgb, opaque };
}

function decodeDataUrl(url) {
  if (typeof url !== 'string' || !url.startsWith('data:image/png;base64,')) {
    throw new Error(`not a PNG data URL: ${String(url).slice(0, 40)}`);
  }
  return decodePng(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}

// A picture N times as large in both directions brought back to one pixel
// a pixel (top-left pixel of each block), for canvases that hold the
// picture already scaled.
function unscale(picture, n) {
  if (n === 1) return picture;
  const width = picture.width / n, height = picture.height / n;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      picture.rgb.copy(rgb, (y * width + x) * 3, ((y * n) * picture.width + x * n) * 3,
                       ((y * n) * picture.width + x * n) * 3 + 3);
    }
  }
  return { width, height, rgb, opaque: picture.opaque };
}

// A picture N times as large in both directions, every pixel an N x N block.
function scaleUp(picture, n) {
  const width = picture.width * n, height = picture.height * n;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const from = (Math.floor(y / n) * picture.width + Math.floor(x / n)) * 3;
      picture.rgb.copy(rgb, (y * width + x) * 3, from, from + 3);
    }
  }
  return { width, height, rgb, opaque: picture.opaque };
}

// '' when ACTUAL shows the same pixels as EXPECTED, else what differs.
function differences(actual, expected) {
  if (actual.width !== expected.width || actual.height !== expected.height) {
    return `size ${actual.width}x${actual.height}, expected ${expected.width}x${expected.height}`;
  }
  if (!actual.opaque) return 'some pixels are not opaque';
  let count = 0;
  const first = [];
  for (let p = 0; p < actual.width * actual.height; p++) {
    const i = p * 3;
    if (actual.rgb[i] !== expected.rgb[i] || actual.rgb[i + 1] !== expected.rgb[i + 1] ||
        actual.rgb[i + 2] !== expected.rgb[i + 2]) {
      if (count < 3) {
        first.push(`(${p % actual.width}, ${Math.floor(p / actual.width)}): ` +
                   `${[...actual.rgb.subarray(i, i + 3)]} instead of ${[...expected.rgb.subarray(i, i + 3)]}`);
      }
      count++;
    }
  }
  return count === 0 ? '' : `${count} pixels differ, e.g. ${first.join('; ')}`;
}

// ---------------------------------------------------------------- server

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm', '.css': 'text/css',
  '.json': 'application/json', '.png': 'image/png', '.bmp': 'image/bmp', '.txt': 'text/plain; charset=utf-8',
  '.svg': 'image/svg+xml', '.ico': 'image/x-icon',
};

// A static server on 127.0.0.1 at a free port. MOUNTS maps a URL prefix
// ('/', '/test-scripts/') to a folder; a path in HIDE (a Set of URL paths)
// answers 404 as if the file were not there. Every request is logged.
function serve(mounts, hide = new Set()) {
  const requests = [];
  const prefixes = Object.keys(mounts).sort((a, b) => b.length - a.length);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const pathname = decodeURIComponent(url.pathname);
    requests.push(pathname);
    const prefix = prefixes.find((p) => pathname.startsWith(p));
    let file = null;
    if (prefix && !hide.has(pathname) && (req.method === 'GET' || req.method === 'HEAD')) {
      const root = path.resolve(mounts[prefix]);
      const candidate = path.resolve(root, '.' + path.sep + pathname.slice(prefix.length));
      if (candidate === root || candidate.startsWith(root + path.sep)) {
        file = candidate;
        if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
      }
    }
    if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found\n');
      return;
    }
    const body = fs.readFileSync(file);
    res.writeHead(200, {
      'Content-Type': TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream',
      'Content-Length': body.length, 'Cache-Control': 'no-store',
    });
    res.end(req.method === 'HEAD' ? undefined : body);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({
        url: `http://127.0.0.1:${port}/`, requests,
        close: () => new Promise((done) => { server.closeAllConnections?.(); server.close(() => done()); }),
      });
    });
  });
}

// ---------------------------------------------------------------- browser

function findChromium() {
  const named = process.env.CHROMIUM;
  if (named) return named;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch { /* not here */ }
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to the browser to use)');
}

// Headless Chromium with a new empty profile; close() also removes it.
async function launchBrowser() {
  const puppeteer = require('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tankfield-web-profile-'));
  const args = [
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await withTimeout(puppeteer.launch({
    executablePath: findChromium(), headless: true, args, timeout: 30000, protocolTimeout: 30000,
    defaultViewport: { width: 1400, height: 1100, deviceScaleFactor: 1 },
  }), 40000, 'starting chromium');
  return {
    browser,
    async close() {
      const child = browser.process();
      await withTimeout(browser.close(), 10000, 'closing chromium').catch(() => child?.kill('SIGKILL'));
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A new tab on URL; its console lines and page errors are kept in `log`.
async function openPage(browser, url, timeout = 30000) {
  const page = await browser.newPage();
  page.setDefaultTimeout(timeout);
  const log = [];
  page.on('console', (m) => log.push(`console.${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => log.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => log.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
  await page.goto(url, { waitUntil: 'load', timeout });
  return { page, log };
}

// The page's `window.dosRun` once its state is STATE (or 'ended'), within MS.
async function waitState(page, state, ms) {
  await page.waitForFunction((s) => window.dosRun && (window.dosRun.state === s || window.dosRun.state === 'ended'),
                             { timeout: ms, polling: 50 }, state);
  return page.evaluate(() => ({
    state: window.dosRun.state, exitCode: window.dosRun.exitCode, console: window.dosRun.console,
    retraces: window.dosRun.retraces, timing: window.dosRun.timing,
  }));
}

// What the canvas holds now, as a picture of the emulated display (a
// canvas kept at a whole multiple of the display size is brought back to
// one pixel a pixel when WIDTH is given).
async function canvasPicture(page, width) {
  const url = await page.evaluate(() => document.getElementById('screen').toDataURL('image/png'));
  const picture = decodeDataUrl(url);
  if (width && picture.width !== width && picture.width % width === 0) {
    return unscale(picture, picture.width / width);
  }
  return picture;
}

// Polls the canvas until it shows EXPECTED; '' then, else the last
// difference after MS milliseconds.
async function waitCanvas(page, expected, ms) {
  const end = Date.now() + ms;
  let last = '';
  for (;;) {
    last = differences(await canvasPicture(page, expected.width), expected);
    if (last === '' || Date.now() > end) return last;
    await sleep(40);
  }
}

// ---------------------------------------------------------------- runs

// The native programs of BUILD (headless) and where their runs go: run(NAME,
// PROGRAM, SEED, SCRIPT, ADAPTER) runs one in WORK/native/NAME and gives its
// exit code, output and its PNG files by name (decoded), and the folder.
function nativeRunner(build, work) {
  const programs = {
    tankfield: path.join(build, 'bin', 'tankfield'),
    hlstest: path.join(build, 'bin', 'hlstest'),
  };
  return function runNative(name, program, seed, scriptFile, adapterFile) {
    const dir = path.join(work, 'native', name);
    fs.mkdirSync(dir, { recursive: true });
    const args = ['--headless', '--seed', String(seed), '--script', scriptFile, '--linger', '5'];
    if (adapterFile) args.push('--adapter', adapterFile);
    const run = require('child_process').spawnSync(programs[program], args,
                                                   { cwd: dir, timeout: 60000, encoding: 'utf8' });
    if (run.error) throw new Error(`native ${program}: ${run.error.message}`);
    const shots = {};
    for (const file of fs.readdirSync(dir).filter((f) => f.endsWith('.png')).sort()) {
      try {
        shots[file] = decodePng(fs.readFileSync(path.join(dir, file)));
      } catch { /* not a plain PNG (a video capture) */ }
    }
    return { code: run.status, output: (run.stdout || '') + (run.stderr || ''), shots, dir };
  };
}

// The address of PAGE with the URL parameters PARAMS (undefined ones left out).
function pageUrl(server, page, params) {
  const query = Object.entries(params).filter(([, v]) => v !== undefined)
    .map(([k, v]) => `${k}=${encodeURIComponent(v)}`).join('&');
  return `${server.url}${page}${query ? `?${query}` : ''}`;
}

// Lets N retraces of the program pass. The page hands its queued events to
// the PC at a retrace, so an event sent before this is seen by then; a
// button press, the motion and the release kept apart this way reach the
// program at different retraces however slow the machine is.
async function settle(page, n = 3) {
  const now = await page.evaluate(() => window.dosRun.retraces);
  await page.waitForFunction((r) => window.dosRun.retraces >= r || window.dosRun.state === 'ended',
                             { timeout: 10000, polling: 10 }, now + n);
}

module.exports = {
  nativeRunner, pageUrl, settle,
  sleep, withTimeout, watchdog, decodePng, decodeDataUrl, differences, unscale, scaleUp, serve,
  findChromium, launchBrowser, openPage, waitState, canvasPicture, waitCanvas,
};
