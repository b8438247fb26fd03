// The browser build in the installed Chromium, headless, as viewers meet it: a first visit (its
// size, no console noise, the start by a click, sound, pause, the control bar, the end and
// "Watch again"), a phone with touch, each failure as one line, the tools, and the frame of a
// chosen time equal to the native program's /shot of it.
// (Chromium runs with --mute-audio: the AudioWorklet plays and its clock runs, nothing is heard.)
// Usage: node web_test.js BUILD_WEB_DIR NATIVE_PROGRAM [SECONDS...]
// Given the address of a page that another server serves in place of BUILD_WEB_DIR (the release's
// web folder behind a plain static server), it checks the page as that server sends it: a start
// to the first frames without a failed request or console noise, and the frames of the times.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { execFileSync } = require('child_process');

const SKIP = 77; // the exit status of a skipped test
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const [site, native, ...timeArgs] = process.argv.slice(2);
// A Particles frame (its state stepped from the entry's start), the sky, the titles, the twister,
// and four effects in crossfade (the module blends them with the portable code, not SSE2).
const TIMES = timeArgs.length ? timeArgs : ['35.0', '62.0', '7.5', '95.0', '30.5'];
// The most a first visit may transfer from a host that compresses nothing.
const FIRST_VISIT_BYTES = 3.5e6;

if (!site || !native) {
  console.error('usage: node web_test.js BUILD_WEB_DIR|URL NATIVE_PROGRAM [SECONDS...]');
  process.exit(1);
}
if (!fs.existsSync(CHROMIUM)) {
  console.log(`skipped: no Chromium at ${CHROMIUM}`);
  process.exit(SKIP);
}
const puppeteer = require('puppeteer-core');

// The page's files from 127.0.0.1 on a free port, sent as they are (no compression), with the
// bytes and statuses of what was asked for. replaced maps a file name to other bytes, or to null
// for a missing file. untyped sends no Content-Type, as a bare host might.
function serve(site, replaced = {}, untyped = false) {
  const root = path.resolve(site);
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const log = [];
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    const base = path.basename(file);
    let body = null;
    if (base in replaced) body = replaced[base];
    else if (file.startsWith(root + path.sep) && fs.existsSync(file) && !fs.statSync(file).isDirectory())
      body = fs.readFileSync(file);
    log.push({ name, status: body ? 200 : 404, bytes: body ? body.length : 0 });
    if (!body) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, untyped ? {} : { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(body);
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve({ server, log, base: `http://127.0.0.1:${server.address().port}` })));
}

// The P6 picture of /shot: header, then 320x200 pixels of three 6-bit values.
function shotPixels(ppm) {
  const header = Buffer.from('P6\n320 200\n63\n');
  if (!ppm.subarray(0, header.length).equals(header)) throw new Error('unexpected SHOT.PPM header');
  return ppm.subarray(header.length);
}

function nativeShot(seconds) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skaldo-web-'));
  execFileSync(path.resolve(native), ['/shot', seconds], { cwd: dir, stdio: 'ignore' });
  const ppm = fs.readFileSync(path.join(dir, 'SHOT.PPM'));
  fs.rmSync(dir, { recursive: true });
  return ppm;
}

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

async function waitPhase(page, phases, timeout) {
  await page.waitForFunction((p) => p.includes(window.skaldo.phase), { timeout, polling: 50 }, phases);
  return page.evaluate(() => window.skaldo.phase);
}

const skaldo = (page) => page.evaluate(() => {
  const s = window.skaldo;
  return { phase: s.phase, frames: s.frames, error: s.error, output: s.output, position: s.position,
           outline: s.outline, startedAt: s.startedAt, handledAt: s.handledAt, firstFrame: s.firstFrame, readyAt: s.readyAt,
           lastSeek: s.lastSeek, audio: s.audio ? s.audio.state : null,
           status: document.getElementById('status').textContent,
           notice: document.getElementById('notice').textContent };
});

// The canvas's pixels, read through a copy: reading the page's own canvas again and again would
// make the browser warn about it, a warning of the test's making.
const CANVAS_PIXELS = `(async () => {
  const copy = new OffscreenCanvas(320, 200);
  const context = copy.getContext('2d', { willReadFrequently: true });
  context.drawImage(await createImageBitmap(document.getElementById('canvas')), 0, 0);
  return context.getImageData(0, 0, 320, 200).data;
})()`;

// The canvas's pixels, as a number that changes when any of them does.
function canvasHash(page) {
  return page.evaluate(`${CANVAS_PIXELS}.then((data) => {
    let h = 0;
    for (let i = 0; i < data.length; i++) h = (Math.imul(h, 31) + data[i]) | 0;
    return h;
  })`);
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Everything the console and the network said that a viewer would count as a fault.
function watchFaults(page) {
  const faults = [];
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warn') faults.push(`console ${m.type()}: ${m.text()}`);
  });
  page.on('pageerror', (e) => faults.push(`uncaught: ${e.message}`));
  page.on('response', (r) => {
    if (r.status() >= 400) faults.push(`HTTP ${r.status()} ${r.url()}`);
  });
  return faults;
}

// Starts the show from the start screen with a click, or with a key (Enter or Space).
async function startedByClick(page, query, key = null) {
  await waitPhase(page, ['ready', 'error'], 120000);
  let s = await skaldo(page);
  check(s.phase === 'ready' && s.status === 'Tap or click to start', `${query}: "${s.status}"`);
  if (key) await page.keyboard.press(key);
  else await page.click('#screen');
  await page.waitForFunction(() => window.skaldo.frames >= 30 || window.skaldo.phase === 'error', {
    timeout: 120000,
    polling: 50,
  });
  s = await skaldo(page);
  check(s.phase === 'playing' && s.frames >= 30, `${query}: frames drawn (${s.frames}, ${s.error || 'no error'})`);
  console.log(`     first frame ${(s.firstFrame - s.startedAt).toFixed(0)} ms after the click ` +
              `(${(s.handledAt - s.startedAt).toFixed(0)} ms of it before the page saw the click),` +
              ` loaded ${s.readyAt.toFixed(0)} ms after navigation`);
  return s;
}

// A first visit with sound, as a desktop viewer makes it.
async function firstVisit(browser) {
  const { server, log, base } = await serve(site);
  const context = await browser.createBrowserContext(); // nothing cached
  const page = await context.newPage();
  const faults = watchFaults(page);
  await page.goto(`${base}/`);
  check(await page.evaluate(() => document.title) === 'SKALDORINE INVITATION', "the page's title");
  let s = await startedByClick(page, 'a first visit');
  const bytes = log.reduce((sum, r) => sum + r.bytes, 0);
  check(bytes <= FIRST_VISIT_BYTES, `a first visit transfers ${(bytes / 1e6).toFixed(2)} MB (at most ` +
        `${FIRST_VISIT_BYTES / 1e6} MB): ${log.map((r) => `${r.name} ${r.bytes}`).join(', ')}`);
  const icon = await page.evaluate(() => document.querySelector('link[rel=icon]').href);
  check(icon.startsWith('data:image/png'), 'the page has the shield as its icon');
  check(s.output.includes('Sound Blaster found (Web Audio)'), 'plays with sound');
  await page.waitForFunction(() => window.skaldo.audio === null || window.skaldo.audio.state === 'running', { timeout: 10000 });
  s = await skaldo(page);
  check(s.audio === 'running', `the audio output runs (${s.audio})`);
  await pause(500);
  const t0 = (await skaldo(page)).position.t;
  await pause(500);
  check((await skaldo(page)).position.t > t0 + 0.2, 'the sound clock moves the picture on');

  // Space pauses: the clock stands and the audio context is suspended; Space again resumes.
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.skaldo.position.paused, { timeout: 5000 });
  await pause(300);
  s = await skaldo(page);
  await pause(500);
  const held = await skaldo(page);
  check(held.position.t === s.position.t && held.audio === 'suspended',
        `Space pauses: the time stands at ${held.position.t.toFixed(3)} s, the context is ${held.audio}`);
  await page.keyboard.press('Space');
  await page.waitForFunction(() => !window.skaldo.position.paused, { timeout: 5000 });
  await pause(600);
  s = await skaldo(page);
  check(s.audio === 'running' && s.position.t > held.position.t, `Space resumes (${s.position.t.toFixed(3)} s)`);

  // The control bar appears on a mouse move; a click on its position bar seeks, with sound.
  const box = await page.evaluate(() => {
    const r = document.getElementById('track').getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
  await page.mouse.move(box.x + box.width / 2, box.y - 40);
  await page.mouse.move(box.x + box.width / 2, box.y - 30);
  check(await page.evaluate(() => !document.getElementById('bar').classList.contains('hidden')),
        'a mouse move shows the control bar');
  await page.mouse.click(box.x + box.width * 0.75, box.y + box.height / 2);
  await pause(300);
  s = await skaldo(page);
  const expected = 0.75 * s.outline.length;
  check(Math.abs(s.lastSeek - expected) < s.outline.length / box.width && s.position.t >= s.lastSeek &&
        s.position.t < s.lastSeek + 1.0 && s.audio === 'running',
        `the position bar seeks to ${s.lastSeek.toFixed(2)} s and plays on (${s.position.t.toFixed(2)} s)`);
  await page.mouse.move(box.x + box.width / 2, box.y - 200);
  await pause(2600);
  check(await page.evaluate(() => document.getElementById('bar').classList.contains('hidden')),
        'the control bar hides after two seconds of stillness');

  // Esc ends the show and closes the audio; one click watches it again from the beginning.
  await page.keyboard.press('Escape');
  check((await waitPhase(page, ['ended', 'error'], 10000)) === 'ended', 'Esc ends the show');
  s = await skaldo(page);
  check(s.audio === 'closed', `the audio context is closed at the end (${s.audio})`);
  await page.waitForFunction(() => window.skaldo.startable || window.skaldo.phase === 'error', { timeout: 120000 });
  await page.click('#screen');
  await page.waitForFunction(() => window.skaldo.frames >= 5 || window.skaldo.phase === 'error', { timeout: 60000 });
  s = await skaldo(page);
  check(s.phase === 'playing' && s.position.t < 2.0,
        `one click watches again from the beginning (${s.position && s.position.t.toFixed(2)} s)`);
  check(faults.length === 0, `no console error or warning, no failed request ${faults.join('; ')}`);
  await context.close();
  server.close();
}

// The page from another server, as a first visit meets it.
async function asServed(browser, base) {
  const context = await browser.createBrowserContext(); // nothing cached
  const page = await context.newPage();
  const faults = watchFaults(page);
  await page.goto(`${base}/`);
  check(await page.evaluate(() => document.title) === 'SKALDORINE INVITATION', `${base}/: the page's title`);
  await startedByClick(page, `${base}/`);
  check(faults.length === 0, `${base}/: no console error or warning, no failed request ${faults.join('; ')}`);
  await context.close();
}

// Silent play, from a host that names no file types, started with Enter: Space freezes the
// picture itself; F and the control bar's button switch fullscreen.
async function silentPlay(browser) {
  const { server, base } = await serve(site, {}, true);
  const page = await browser.newPage();
  const faults = watchFaults(page);
  await page.goto(`${base}/?s&from=35`);
  const s = await startedByClick(page, '?s&from=35 (Enter)', 'Enter');
  check(!s.output.some((l) => l.startsWith('Sound Blaster found')), '?s: silent');
  const before = await canvasHash(page);
  await pause(500);
  check((await canvasHash(page)) !== before, '?s: the picture moves on');
  await page.keyboard.press('Space');
  await pause(200);
  const held = await canvasHash(page);
  await pause(500);
  check((await canvasHash(page)) === held, '?s: Space pauses the picture');
  await page.keyboard.press('f');
  await pause(300);
  const full = await page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id);
  await page.click('#full');
  await pause(300);
  const left = await page.evaluate(() => document.fullscreenElement === null);
  check(full === 'stage' && left, '?s: F switches to fullscreen, the control bar\'s button back');
  await page.keyboard.press('Escape');
  check((await waitPhase(page, ['ended', 'error'], 10000)) === 'ended', '?s: Esc ends the show');
  check(faults.length === 0, `?s: no console error or warning ${faults.join('; ')}`);
  await page.close();
  server.close();
}

// The aspect of the picture, and that it lies inside the page.
async function pictureFits(page, what) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('picture').getBoundingClientRect();
    return { left: b.left, top: b.top, right: b.right, bottom: b.bottom, width: b.width, height: b.height,
             pageWidth: innerWidth, pageHeight: innerHeight };
  });
  check(Math.abs(r.width / r.height - 4 / 3) < 0.01 && r.left >= -0.5 && r.top >= -0.5 &&
        r.right <= r.pageWidth + 0.5 && r.bottom <= r.pageHeight + 0.5 &&
        (Math.abs(r.width - r.pageWidth) < 1 || Math.abs(r.height - r.pageHeight) < 1),
        `${what}: the picture is 4:3 and fills the page (${r.width.toFixed(0)}x${r.height.toFixed(0)} in ` +
        `${r.pageWidth}x${r.pageHeight})`);
}

// A phone: tap to start, tap to pause and resume, a swipe that stays on the page, a seek on the
// control bar, the picture in portrait and landscape.
async function phone(browser, base, device) {
  const page = await browser.newPage();
  const faults = watchFaults(page);
  await page.emulate(puppeteer.KnownDevices[device]);
  await page.goto(`${base}/?s`);
  await waitPhase(page, ['ready', 'error'], 120000);
  let s = await skaldo(page);
  check(s.status === 'Tap or click to start', `${device}: "${s.status}"`);
  await page.tap('#screen');
  await page.waitForFunction(() => window.skaldo.frames >= 10 || window.skaldo.phase === 'error', { timeout: 60000 });
  check((await skaldo(page)).phase === 'playing', `${device}: a tap starts the show`);
  await pictureFits(page, `${device} portrait`);

  await page.tap('#canvas');
  await page.waitForFunction(() => window.skaldo.position.paused, { timeout: 5000 }).catch(() => {});
  await pause(200);
  const held = await canvasHash(page);
  await pause(500);
  s = await skaldo(page);
  check(s.position.paused && (await canvasHash(page)) === held, `${device}: a tap pauses (the picture freezes)`);

  // While paused the bar shows; a tap on its position bar seeks to exactly that time.
  const box = await page.evaluate(() => {
    const r = document.getElementById('track').getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
  await page.touchscreen.tap(box.x + box.width * 0.25, box.y + box.height / 2);
  await pause(300);
  s = await skaldo(page);
  check(s.position.t === s.lastSeek && Math.abs(s.lastSeek - 0.25 * s.outline.length) < s.outline.length / box.width &&
        s.position.paused, `${device}: the position bar's seek lands on ${s.lastSeek.toFixed(2)} s, paused`);
  await page.tap('#canvas');
  await page.waitForFunction(() => !window.skaldo.position.paused, { timeout: 5000 }).catch(() => {});
  await pause(300);
  check((await skaldo(page)).position.t > s.lastSeek, `${device}: a second tap resumes`);

  // A horizontal swipe across the picture: the page stays where it is and plays on.
  const url = page.url();
  const history = await page.evaluate(() => history.length);
  const c = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 3 };
  });
  await page.touchscreen.touchStart(c.x - 100, c.y);
  for (let i = 1; i <= 10; i++) await page.touchscreen.touchMove(c.x - 100 + 30 * i, c.y + i);
  await page.touchscreen.touchEnd();
  await pause(500);
  s = await skaldo(page);
  check(page.url() === url && (await page.evaluate(() => history.length)) === history && s.phase === 'playing' &&
        !s.position.paused && (await page.evaluate(() => scrollX === 0 && scrollY === 0)),
        `${device}: a swipe leaves the page where it is`);

  const viewport = page.viewport();
  await page.setViewport({ ...viewport, width: viewport.height, height: viewport.width, isLandscape: true });
  await pause(300);
  await pictureFits(page, `${device} landscape`);
  check(faults.length === 0, `${device}: no console error or warning ${faults.join('; ')}`);
  await page.close();
}

// Without an AudioWorklet the show plays silent on the timer clock, and says so; where the
// browser keeps the audio context from running, it plays silent on a clock of its own.
async function withoutSound(browser, base) {
  let page = await browser.newPage();
  await page.evaluateOnNewDocument(() => { delete window.AudioWorkletNode; });
  await page.goto(`${base}/`);
  await startedByClick(page, 'no AudioWorklet');
  let s = await skaldo(page);
  check(/no AudioWorklet: the show plays silent/.test(s.notice) &&
        s.output.some((l) => /running silent/.test(l)), `no AudioWorklet: "${s.notice}"`);
  await page.close();

  page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    const Real = window.AudioContext;
    window.AudioContext = class extends Real {
      constructor(options) {
        super(options);
        this.suspend();
      }
      resume() { return new Promise(() => {}); }
    };
  });
  await page.goto(`${base}/`);
  await startedByClick(page, 'the sound kept off');
  await page.waitForFunction(() => !document.getElementById('message').hidden, { timeout: 10000 }).catch(() => {});
  const line = await page.evaluate(() => document.getElementById('message').textContent);
  const t0 = (await skaldo(page)).position.t;
  await pause(500);
  s = await skaldo(page);
  check(line === 'No sound: the browser kept the sound off.' && s.position.t > t0 + 0.2,
        `the sound kept off: "${line}", and the show plays on (${t0.toFixed(2)} s, then ${s.position.t.toFixed(2)} s)`);
  await page.close();
}

// A broken delivery gives one line on the page in place of the picture, and no uncaught error.
async function failure(browser, replaced, expected, what) {
  const { server, base } = await serve(site, replaced);
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${base}/`);
  let phase = await waitPhase(page, ['ready', 'error'], 120000);
  if (phase === 'ready') {
    await page.click('#screen');
    phase = await waitPhase(page, ['error', 'ended'], 60000).catch(() => 'playing');
  }
  const s = await skaldo(page);
  const hidden = await page.evaluate(() => document.getElementById('stage').hidden);
  check(phase === 'error' && s.status === expected && hidden && errors.length === 0,
        `${what}: "${s.status}"${errors.length ? ' ' + errors.join('; ') : ''}`);
  await page.close();
  server.close();
}

async function brokenDeliveries(browser) {
  const archive = zlib.gunzipSync(fs.readFileSync(path.join(site, 'skaldo.q9.gz')));
  const random = Buffer.alloc(1 << 16);
  for (let i = 0, x = 12345; i < random.length; i++) random[i] = (x = (Math.imul(x, 1103515245) + 12345) >>> 0) >>> 24;
  await failure(browser, { 'skaldo.wasm': null }, 'The show could not load: skaldo.wasm: HTTP 404', 'a missing module');
  await failure(browser, { 'skaldo.q9.gz': null }, 'The show could not load: skaldo.q9.gz: HTTP 404', 'a missing archive');
  await failure(browser, { 'skaldo.q9.gz': random }, 'The show could not load: skaldo.q9.gz: the data is damaged',
                'an archive that is no gzip');
  await failure(browser, { 'skaldo.q9.gz': zlib.gzipSync(archive.subarray(0, archive.length >> 1)) },
                'Cannot read the data appended to skaldo.q9.', 'an archive cut in half');
  await failure(browser, { 'skaldo.q9.gz': zlib.gzipSync(random) },
                'Cannot read the data appended to skaldo.q9.', 'an archive of random bytes');
  // The directory intact, its first chunk renamed: the program's own error on its stderr.
  const renamed = Buffer.from(archive);
  check(renamed.toString('latin1', 0, 4) === 'pal\0', 'the archive starts with its palettes');
  renamed.write('pxl', 0, 'latin1');
  await failure(browser, { 'skaldo.q9.gz': zlib.gzipSync(renamed) }, 'missing data: pal', 'a missing chunk');
}

async function shot(browser, base, seconds) {
  const expected = shotPixels(nativeShot(seconds));
  const page = await browser.newPage();
  await page.goto(`${base}/?shot=${seconds}`);
  const phase = await waitPhase(page, ['done', 'error'], 180000);
  check(phase === 'done', `shot ${seconds}: the page rendered it`);
  if (phase !== 'done') return;
  const result = {
    file: await page.evaluate(() => Array.from(window.skaldo.files['SHOT.PPM'])),
    canvas: await page.evaluate(`${CANVAS_PIXELS}.then((data) => Array.from(data))`),
  };
  const file = shotPixels(Buffer.from(result.file));
  let fileDiff = 0, canvasDiff = 0;
  for (let p = 0; p < 320 * 200; p++) {
    let fileSame = true, canvasSame = true;
    for (let c = 0; c < 3; c++) {
      const v = expected[3 * p + c];
      if (file[3 * p + c] !== v) fileSame = false;
      if (result.canvas[4 * p + c] !== Math.floor((v * 255) / 63)) canvasSame = false;
    }
    fileDiff += fileSame ? 0 : 1;
    canvasDiff += canvasSame ? 0 : 1;
  }
  check(fileDiff === 0, `shot ${seconds}: SHOT.PPM in the page equals the native one (${fileDiff} pixels differ)`);
  check(canvasDiff === 0, `shot ${seconds}: the canvas shows the native frame (${canvasDiff} pixels differ)`);
  await page.close();
}

// The benchmark after a shot, in the address's order: the page stays responsive and shows its
// progress, then the figures, and both files are written.
async function benchAfterShot(browser, base) {
  const page = await browser.newPage();
  const faults = watchFaults(page);
  await page.goto(`${base}/?shot=7.5&bench`);
  await waitPhase(page, ['measuring', 'error'], 120000);
  const seen = new Set();
  let slowest = 0;
  while ((await page.evaluate(() => window.skaldo.phase)) === 'measuring') {
    const t = Date.now();
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    slowest = Math.max(slowest, Date.now() - t);
    seen.add(await page.evaluate(() => document.getElementById('progress').value));
    await pause(250);
  }
  const s = await skaldo(page);
  const result = await page.evaluate(() => ({
    report: document.getElementById('report').textContent,
    files: Object.keys(window.skaldo.files),
    bench: new TextDecoder().decode(window.skaldo.files['BENCH.TXT'] || new Uint8Array()),
  }));
  check(s.phase === 'done' && result.files.join() === 'SHOT.PPM,BENCH.TXT', `?shot=7.5&bench: both files (${result.files})`);
  check(seen.size >= 6, `?shot=7.5&bench: progress shown (${[...seen].sort((a, b) => a - b).join(' ')})`);
  check(slowest < 500, `?shot=7.5&bench: the page kept answering (slowest animation frame ${slowest} ms)`);
  const lines = result.bench.split('\n').filter((l) => l);
  check(lines.length === 12 && lines.every((l) => / fps$/.test(l)) && result.report === result.bench,
        `?shot=7.5&bench: twelve figures in the page and in BENCH.TXT`);
  check(faults.length === 0, `?shot=7.5&bench: no console error or warning ${faults.join('; ')}`);
  await page.close();
}

(async () => {
  const served = /^https?:\/\//.test(site) ? site.replace(/\/$/, '') : null;
  const { server, base } = served ? { server: null, base: served } : await serve(site);
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    // Root in a container has no sandbox; the page is our own.
    args: ['--no-sandbox', '--mute-audio'],
  });
  try {
    if (served) {
      await asServed(browser, base);
    } else {
      await firstVisit(browser);
      await silentPlay(browser);
      await phone(browser, base, 'Pixel 5');
      await phone(browser, base, 'iPhone 13');
      await withoutSound(browser, base);
      await brokenDeliveries(browser);
    }
    for (const t of TIMES) await shot(browser, base, t);
    if (!served) await benchAfterShot(browser, base);
  } finally {
    await browser.close();
    if (server) server.close();
  }
  console.log(failures ? `${failures} checks failed` : 'all checks passed');
  process.exit(failures ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
