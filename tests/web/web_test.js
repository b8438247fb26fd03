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

// The page's files from 127.0.0.1 on a free port, sent as they are (no compression), as a static
// host sends them (with Last-Modified, answering a revalidation with 304), with the bytes and
// statuses of what was asked for. replaced maps a file name to other bytes, to null for a missing
// file, or to a function (request, response, bytes) that answers itself. untyped sends no
// Content-Type, as a bare host might.
function serve(site, replaced = {}, untyped = false) {
  const root = path.resolve(site);
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                  '.webmanifest': 'application/manifest+json', '.png': 'image/png' };
  const log = [];
  const modified = new Date(Math.floor(Date.now() / 1000) * 1000 - 3600e3).toUTCString();
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    const base = path.basename(file);
    let body = null;
    if (file.startsWith(root + path.sep) && fs.existsSync(file) && !fs.statSync(file).isDirectory())
      body = fs.readFileSync(file);
    if (typeof replaced[base] === 'function') {
      log.push({ name, status: 200, bytes: body ? body.length : 0 });
      replaced[base](request, response, body);
      return;
    }
    if (base in replaced) body = replaced[base];
    if (body && request.headers['if-modified-since'] === modified) {
      log.push({ name, status: 304, bytes: 0 });
      response.writeHead(304);
      response.end();
      return;
    }
    log.push({ name, status: body ? 200 : 404, bytes: body ? body.length : 0 });
    if (!body) {
      response.writeHead(404);
      response.end();
      return;
    }
    const headers = { 'Last-Modified': modified, 'Content-Length': body.length };
    if (!untyped) headers['Content-Type'] = types[path.extname(file)] || 'application/octet-stream';
    response.writeHead(200, headers);
    response.end(body);
  });
  server.on('connection', (socket) => socket.unref());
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

// The size of a PNG from its header.
function pngSize(bytes) {
  const b = Buffer.from(bytes);
  return b.toString('latin1', 1, 4) === 'PNG' ? `${b.readUInt32BE(16)}x${b.readUInt32BE(20)}` : 'no PNG';
}

// The position bar's box on the page.
const trackBox = (page) => page.evaluate(() => {
  const r = document.getElementById('track').getBoundingClientRect();
  return { x: r.left, y: r.top, width: r.width, height: r.height };
});

// A first visit with sound, as a desktop viewer makes it, then "Watch again" over and over: the
// runs before are let go.
async function firstVisit(browser) {
  const { server, log, base } = await serve(site);
  const context = await browser.createBrowserContext(); // nothing cached
  const page = await context.newPage();
  const faults = watchFaults(page);
  await page.goto(`${base}/`);
  check(await page.evaluate(() => document.title) === 'SKALDORINE INVITATION', "the page's title");
  let s = await startedByClick(page, 'a first visit');
  // The offline copy comes from the browser's cache: a host that knows the files unchanged sends
  // them once.
  await page.waitForFunction(() => window.skaldo.offline, { timeout: 30000 }).catch(() => {});
  const bytes = log.reduce((sum, r) => sum + r.bytes, 0);
  check(bytes <= FIRST_VISIT_BYTES && (await page.evaluate(() => window.skaldo.offline)),
        `a first visit transfers ${(bytes / 1e6).toFixed(2)} MB (at most ${FIRST_VISIT_BYTES / 1e6} MB) and ` +
        `keeps the show for offline: ${log.map((r) => `${r.name} ${r.status} ${r.bytes}`).join(', ')}`);
  const icon = await page.evaluate(() => document.querySelector('link[rel=icon]').href);
  check(icon.startsWith('data:image/png'), 'the page has the shield as its icon');
  const manifest = await page.evaluate(async () => {
    const m = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
    const icons = [];
    for (const i of m.icons) icons.push({ sizes: i.sizes, bytes: Array.from(new Uint8Array(await (await fetch(i.src)).arrayBuffer())).slice(0, 24) });
    return { name: m.name, display: m.display, orientation: m.orientation, icons };
  });
  const iconSizes = manifest.icons.map((i) => `${i.sizes} ${pngSize(i.bytes)}`).join(', ');
  check(manifest.name === 'SKALDORINE INVITATION' && manifest.display === 'fullscreen' &&
        manifest.orientation === 'landscape' && iconSizes === '192x192 192x192, 512x512 512x512',
        `the manifest: ${manifest.name}, ${manifest.display}, ${manifest.orientation}, icons ${iconSizes}`);
  check(s.output.includes('Sound Blaster found (Web Audio)'), 'plays with sound');
  await page.waitForFunction(() => window.skaldo.audio === null || window.skaldo.audio.state === 'running', { timeout: 10000 });
  s = await skaldo(page);
  check(s.audio === 'running', `the audio output runs (${s.audio})`);
  await pause(500);
  const t0 = (await skaldo(page)).position.t;
  await pause(500);
  check((await skaldo(page)).position.t > t0 + 0.2, 'the sound clock moves the picture on');

  // Space pauses: the clock stands and the audio context is suspended; a jump while paused keeps
  // it so; Space again resumes.
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.skaldo.position.paused, { timeout: 5000 });
  await pause(300);
  s = await skaldo(page);
  await pause(500);
  let held = await skaldo(page);
  check(held.position.t === s.position.t && held.audio === 'suspended',
        `Space pauses: the time stands at ${held.position.t.toFixed(3)} s, the context is ${held.audio}`);
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction((t) => window.skaldo.position.t !== t, { timeout: 5000 }, held.position.t).catch(() => {});
  await pause(500);
  s = await skaldo(page);
  check(s.position.paused && s.position.t > held.position.t + 4 && s.audio === 'suspended',
        `a jump while paused lands on ${s.position.t.toFixed(2)} s, still paused, the context ${s.audio}`);
  held = s;
  await page.keyboard.press('Space');
  await page.waitForFunction(() => !window.skaldo.position.paused, { timeout: 5000 });
  await pause(600);
  s = await skaldo(page);
  check(s.audio === 'running' && s.position.t > held.position.t, `Space resumes (${s.position.t.toFixed(3)} s)`);

  // The control bar appears on a mouse move; a click on its position bar seeks, with sound.
  const box = await trackBox(page);
  await page.mouse.move(box.x + box.width / 2, box.y - 40);
  await page.mouse.move(box.x + box.width / 2, box.y - 30);
  check(await page.evaluate(() => !document.getElementById('bar').classList.contains('hidden')),
        'a mouse move shows the control bar');
  await page.mouse.click(box.x + box.width * 0.75, box.y + box.height / 2);
  await pause(1200);
  s = await skaldo(page);
  check(Math.abs(s.lastSeek - 0.75 * s.outline.length) < 1 && s.position.t >= s.lastSeek && s.position.t < s.lastSeek + 1.5 && s.audio === 'running',
        `the position bar seeks to ${s.lastSeek.toFixed(2)} s and plays on (${s.position.t.toFixed(2)} s)`);

  // A drag past the end holds the knob there and the show plays on; let go back inside, it plays
  // from there.
  await page.mouse.move(box.x + box.width * 0.5, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width + 60, box.y + box.height / 2, { steps: 4 });
  await pause(700);
  s = await skaldo(page);
  const draggedOut = s.phase === 'playing';
  await page.mouse.move(box.x + box.width * 0.4, box.y + box.height / 2, { steps: 2 });
  await page.mouse.up();
  await pause(400);
  s = await skaldo(page);
  check(draggedOut && s.phase === 'playing' && Math.abs(s.lastSeek - 0.4 * s.outline.length) < 1,
        `a drag past the end does not end the show; let go at ${s.lastSeek.toFixed(2)} s it plays on`);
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

  // Five runs with sound in all; the second ends by a drag let go at the end. After a forced
  // collection only the run prepared for the next start is left.
  let endedByDrag = false;
  for (let run = 2; run <= 5; run++) {
    if (run > 2) {
      await page.waitForFunction(() => window.skaldo.startable || window.skaldo.phase === 'error', { timeout: 120000 });
      await page.click('#screen');
    }
    await page.waitForFunction(() => (window.skaldo.frames >= 5 && window.skaldo.audio && window.skaldo.audio.state === 'running') ||
                               window.skaldo.phase === 'error', { timeout: 60000 });
    if (run === 2) {
      await page.mouse.move(box.x + box.width * 0.9, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width + 30, box.y + box.height / 2, { steps: 2 });
      await page.mouse.up();
      endedByDrag = (await waitPhase(page, ['ended', 'error'], 10000)) === 'ended';
    } else {
      await page.keyboard.press('Escape');
      await waitPhase(page, ['ended', 'error'], 10000);
    }
  }
  check(endedByDrag, 'a drag let go past the end ends the show');
  await page.waitForFunction(() => window.skaldo.startable || window.skaldo.phase === 'error', { timeout: 120000 });
  let alive = [];
  for (let i = 0; i < 5; i++) {
    await page.evaluate(() => gc());
    await pause(200);
    alive = await page.evaluate(() => window.skaldo.runs.map((r) => r.deref() !== undefined));
    if (alive.filter((a) => a).length <= 1) break;
  }
  check(alive.length === 6 && alive.slice(0, 5).every((a) => !a) && alive[5],
        `after five runs with sound the old instances are collected (alive: ${alive.map(Number).join('')})`);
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

// A phone: tap to start; a tap on the picture shows the control bar and another hides it; the
// centre button pauses and resumes; a double tap on a side jumps; a swipe stays on the page; a
// seek on the control bar; the picture in portrait and landscape. The bar's targets fit a finger.
async function phone(browser, base, device, full) {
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
  const barShown = () => page.evaluate(() => !document.getElementById('bar').classList.contains('hidden'));
  const spot = (fx, fy) => page.evaluate((fx, fy) => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return { x: r.left + r.width * fx, y: r.top + r.height * fy };
  }, fx, fy);

  // The bar shows at the start; a tap on the picture hides it, the next one shows it; neither pauses.
  const top = await spot(0.5, 0.2);
  await page.touchscreen.tap(top.x, top.y);
  await pause(100);
  const hid = !(await barShown());
  await pause(400); // no double tap
  await page.touchscreen.tap(top.x, top.y);
  await pause(100);
  s = await skaldo(page);
  check(hid && (await barShown()) && !s.position.paused,
        `${device}: a tap on the picture hides the shown bar, the next shows it, neither pauses`);

  // Every target of the bar is at least 44x44, the position bar's touch area 44 high.
  const sizes = await page.evaluate(() => ['center', 'play', 'track', 'sound', 'full'].map((id) => {
    const e = document.getElementById(id);
    const r = e.getBoundingClientRect();
    return { id, shown: r.width > 0 && getComputedStyle(e).display !== 'none', width: r.width, height: r.height };
  }).filter((t) => t.shown));
  check(sizes.length >= 3 && sizes.every((t) => t.width >= 44 && t.height >= 44),
        `${device}: touch targets of 44x44 at least (${sizes.map((t) => `${t.id} ${t.width.toFixed(0)}x${t.height.toFixed(0)}`).join(', ')})`);
  // The scene marks stay apart: a crossfade 1.5 s before a scene leaves no thick double mark.
  const gaps = await page.evaluate(() => {
    const lefts = Array.from(document.querySelectorAll('#ticks span')).map((t) => t.getBoundingClientRect().left);
    return lefts.slice(1).map((x, i) => x - lefts[i]);
  });
  check(gaps.length >= 5 && Math.min(...gaps) >= 6, `${device}: ${gaps.length + 1} scene marks, at least ` +
        `${Math.min(...gaps).toFixed(1)} px apart`);

  // The centre button pauses: the picture freezes.
  await page.tap('#center');
  await page.waitForFunction(() => window.skaldo.position.paused, { timeout: 5000 }).catch(() => {});
  await pause(200);
  const held = await canvasHash(page);
  await pause(500);
  s = await skaldo(page);
  check(s.position.paused && (await canvasHash(page)) === held, `${device}: the centre button pauses (the picture freezes)`);

  // While paused the bar shows; a tap on its position bar seeks to exactly that time.
  const box = await trackBox(page);
  await page.touchscreen.tap(box.x + box.width * 0.25, box.y + box.height / 2);
  await pause(300);
  s = await skaldo(page);
  check(s.position.t === s.lastSeek && Math.abs(s.lastSeek - 0.25 * s.outline.length) < s.outline.length / box.width &&
        s.position.paused, `${device}: the position bar's seek lands on ${s.lastSeek.toFixed(2)} s, paused`);
  await page.tap('#center');
  await page.waitForFunction(() => !window.skaldo.position.paused, { timeout: 5000 }).catch(() => {});
  await pause(300);
  check((await skaldo(page)).position.t > s.lastSeek, `${device}: the centre button resumes`);

  // A double tap on the right third jumps 5 s ahead with a mark, on the left third 5 s back.
  for (const [fx, dt, mark] of [[0.85, 5, '5 s \u00bb'], [0.15, -5, '\u00ab 5 s']]) {
    const at = await spot(fx, 0.4);
    const before = (await skaldo(page)).position.t;
    await page.touchscreen.tap(at.x, at.y);
    await pause(80);
    await page.touchscreen.tap(at.x, at.y);
    const shownMark = await page.evaluate(() => {
      const j = document.getElementById('jump');
      return j.classList.contains('shown') ? j.textContent : '';
    });
    await pause(300);
    s = await skaldo(page);
    check(Math.abs(s.lastSeek - (before + dt)) < 0.5 && shownMark === mark && s.phase === 'playing',
          `${device}: a double tap jumps from ${before.toFixed(2)} s to ${s.lastSeek.toFixed(2)} s ("${shownMark}")`);
    await pause(400);
  }

  // A horizontal swipe across the picture: the page stays where it is and plays on.
  const url = page.url();
  const history = await page.evaluate(() => history.length);
  const c = await spot(0.5, 1 / 3);
  await page.touchscreen.touchStart(c.x - 100, c.y);
  for (let i = 1; i <= 10; i++) await page.touchscreen.touchMove(c.x - 100 + 30 * i, c.y + i);
  await page.touchscreen.touchEnd();
  await pause(500);
  s = await skaldo(page);
  check(page.url() === url && (await page.evaluate(() => history.length)) === history && s.phase === 'playing' &&
        !s.position.paused && (await page.evaluate(() => scrollX === 0 && scrollY === 0)),
        `${device}: a swipe leaves the page where it is`);

  if (full) {
    // A tap on one of the bar's buttons leaves no hover behind: the bar hides as after any tap.
    for (let i = 0; i < 3 && !(await barShown()); i++) {
      await page.touchscreen.tap(top.x, top.y);
      await pause(400);
    }
    await page.tap('#play');
    await pause(400);
    await page.tap('#play');
    await pause(2600);
    s = await skaldo(page);
    const after = await page.evaluate(() => ({ bar: document.getElementById('bar').className,
      hover: document.querySelector('#bar :hover') ? document.querySelector('#bar :hover').id : '' }));
    check(!s.position.paused && !(await barShown()),
          `${device}: after a tap on a button the bar hides (paused ${s.position.paused}, bar "${after.bar}", hover "${after.hover}")`);
    // Fullscreen turns the phone to landscape where the browser allows it.
    await page.evaluate(() => {
      window.skaldo.locked = [];
      screen.orientation.lock = (o) => { window.skaldo.locked.push(o); return Promise.resolve(); };
    });
    await page.tap('#canvas');
    await page.tap('#full');
    await page.waitForFunction(() => window.skaldo.locked.length > 0, { timeout: 3000 }).catch(() => {});
    const locked = await page.evaluate(() => ({ full: !!document.fullscreenElement, locked: window.skaldo.locked }));
    check(locked.full && locked.locked.join() === 'landscape', `${device}: fullscreen turns to landscape (${locked.locked})`);
    await page.evaluate(() => document.exitFullscreen());
  }

  const viewport = page.viewport();
  await page.setViewport({ ...viewport, width: viewport.height, height: viewport.width, isLandscape: true });
  await pause(300);
  await pictureFits(page, `${device} landscape`);
  check(faults.length === 0, `${device}: no console error or warning ${faults.join('; ')}`);
  await page.close();
}

// The keyboard alone and a screen reader's view (Chromium's accessibility tree): the start screen
// is a button, Tab goes through the bar's controls with a visible ring, the position bar is a
// slider with its scene, the status is spoken, M and L say what they did, other keys stay the
// browser's.
function findNode(node, test) {
  if (!node) return null;
  if (test(node)) return node;
  for (const child of node.children || []) {
    const found = findNode(child, test);
    if (found) return found;
  }
  return null;
}

async function keyboard(browser, base) {
  const page = await browser.newPage();
  const faults = watchFaults(page);
  await page.evaluateOnNewDocument(() => {
    window.keysSeen = [];
    window.addEventListener('keydown', (e) => window.keysSeen.push(`${e.key}:${e.defaultPrevented ? 'kept' : 'passed'}`));
  });
  await page.goto(`${base}/`);
  await waitPhase(page, ['ready', 'error'], 120000);
  let tree = await page.accessibility.snapshot();
  const startButton = findNode(tree, (n) => n.role === 'button' && n.name === 'Start the show');
  const spoken = await page.evaluate(() => document.getElementById('live').textContent);
  check(!!startButton && spoken === 'Tap or click to start', `keyboard: the start screen is a button, the status spoken ("${spoken}")`);
  await page.keyboard.press('Tab');
  const startFocused = await page.evaluate(() => document.activeElement.id);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.skaldo.frames >= 5 || window.skaldo.phase === 'error', { timeout: 60000 });
  check(startFocused === 'start' && (await skaldo(page)).phase === 'playing', 'keyboard: Tab then Enter starts the show');

  // The focus goes on to the bar's play button; Tab goes through the rest, each with its ring.
  const focused = () => page.evaluate(() => {
    const e = document.activeElement;
    const style = getComputedStyle(e);
    const ring = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2;
    return `${e.id}${ring ? '' : ' (no ring)'}`;
  });
  const order = [await focused()];
  for (let i = 0; i < 3; i++) {
    await page.keyboard.press('Tab');
    order.push(await focused());
  }
  const barUp = await page.evaluate(() => !document.getElementById('bar').classList.contains('hidden'));
  check(order.join() === 'play,track,sound,full' && barUp, `keyboard: the focus goes ${order.join(', ')} with a ring, the bar up`);

  // The slider: the arrows step 5 s, Home goes to the start. (Chromium's tree leaves an ARIA
  // slider's valuetext empty; the attribute is read from the page.)
  await page.focus('#track');
  let s = await skaldo(page);
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction((t) => window.skaldo.position.t > t + 3, { timeout: 5000 }, s.position.t).catch(() => {});
  await pause(300);
  tree = await page.accessibility.snapshot();
  const slider = findNode(tree, (n) => n.role === 'slider') || {};
  let valuetext = await page.evaluate(() => document.getElementById('track').getAttribute('aria-valuetext'));
  check(slider.name === 'Position' && slider.focused && slider.value >= 5 && slider.value < 10 && slider.valuemax === 124 &&
        /^0:0[5-9] of 2:04, Titles$/.test(valuetext),
        `keyboard: the position bar is a slider "${slider.name}" at ${slider.value} of ${slider.valuemax}, "${valuetext}"`);
  await page.keyboard.press('Home');
  await pause(300);
  s = await skaldo(page);
  check(s.phase === 'playing' && s.lastSeek === 0 && s.position.t < 1, `keyboard: Home on the slider goes back to the start`);
  // A scene's name comes from the labels of its effects.
  const box = await trackBox(page);
  await page.mouse.click(box.x + box.width * 65.5 / 124.75, box.y + box.height / 2);
  await pause(300);
  valuetext = await page.evaluate(() => document.getElementById('track').getAttribute('aria-valuetext'));
  check(/^1:0[56] of 2:04, Sky and Polar voxel$/.test(valuetext), `keyboard: a scene named from its effects ("${valuetext}")`);

  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.skaldo.position.paused, { timeout: 5000 }).catch(() => {});
  const pausedSaid = await page.evaluate(() => document.getElementById('live').textContent);
  await page.keyboard.press('m');
  const soundSaid = await page.evaluate(() => ({ line: document.getElementById('message').textContent,
    pressed: document.getElementById('sound').getAttribute('aria-pressed') }));
  await page.keyboard.press('m');
  await page.keyboard.press('l');
  const loopSaid = await page.evaluate(() => document.getElementById('live').textContent);
  check(pausedSaid === 'Paused' && soundSaid.line === 'Sound off' && soundSaid.pressed === 'true' && loopSaid === 'Loop on',
        `keyboard: spoken "${pausedSaid}", M "${soundSaid.line}" (pressed ${soundSaid.pressed}), L "${loopSaid}"`);
  tree = await page.accessibility.snapshot();
  const names = ['Play', 'Mute', 'Fullscreen'].map((name) => !!findNode(tree, (n) => n.role === 'button' && n.name === name));
  const live = findNode(tree, (n) => n.role === 'status');
  check(names.every((n) => n) && !!live, `keyboard: the tree has the buttons Play, Mute, Fullscreen (${names}) and a status`);

  await page.evaluate(() => { window.keysSeen = []; });
  for (const k of ['x', 'q', 'Tab', 'l']) await page.keyboard.press(k);
  const seen = await page.evaluate(() => window.keysSeen.join(' '));
  check(seen === 'x:passed q:passed Tab:passed l:kept', `keyboard: unused keys and Tab stay the browser's (${seen})`);
  await page.keyboard.press('Escape');
  check((await waitPhase(page, ['ended', 'error'], 10000)) === 'ended', 'keyboard: Esc ends the show');
  check(faults.length === 0, `keyboard: no console error or warning ${faults.join('; ')}`);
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
  const button = await page.evaluate(() => {
    const b = document.getElementById('sound');
    return { shown: !b.hidden && b.getBoundingClientRect().width > 0, off: b.classList.contains('off') };
  });
  check(button.shown && button.off, 'the sound kept off: the sound button stays, off');
  await page.close();
}

// A broken delivery gives one line on the page in place of the picture, and no uncaught error;
// where a retry can help, a button for it.
async function failure(browser, replaced, expected, what, retryable = false) {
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
  const shown = await page.evaluate(() => ({ stage: !document.getElementById('stage').hidden,
    retry: !document.getElementById('retry').hidden, spoken: document.getElementById('live').textContent }));
  check(phase === 'error' && s.status === expected && !shown.stage && shown.retry === retryable &&
        shown.spoken === expected && errors.length === 0,
        `${what}: "${s.status}"${shown.retry ? ' [Try again]' : ''}${errors.length ? ' ' + errors.join('; ') : ''}`);
  await page.close();
  server.close();
}

// A delivery the page copes with: it gets ready, starts, plays, with what it says on the way.
async function copes(browser, replaced, what, line = null) {
  const { server, base } = await serve(site, replaced);
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${base}/`);
  const phase = await waitPhase(page, ['ready', 'error'], 120000);
  if (phase === 'ready') {
    await page.click('#screen');
    await page.waitForFunction(() => window.skaldo.frames >= 5 || window.skaldo.phase === 'error', { timeout: 60000 });
  }
  const s = await skaldo(page);
  check(s.phase === 'playing' && (line === null || s.notice === line) && errors.length === 0,
        `${what}: plays${line ? `, "${s.notice}"` : ''}${s.error ? ` (${s.error})` : ''}${errors.length ? ' ' + errors.join('; ') : ''}`);
  await page.close();
  server.close();
  return s;
}

async function brokenDeliveries(browser) {
  const packed = fs.readFileSync(path.join(site, 'skaldo.q9.gz'));
  const archive = zlib.gunzipSync(packed);
  const random = Buffer.alloc(1 << 16);
  for (let i = 0, x = 12345; i < random.length; i++) random[i] = (x = (Math.imul(x, 1103515245) + 12345) >>> 0) >>> 24;
  const damaged = (what) => `The show's data is damaged (${what}).`;
  await failure(browser, { 'skaldo.wasm': null }, 'The show could not load: skaldo.wasm: HTTP 404', 'a missing module');
  await failure(browser, { 'skaldo.q9.gz': null }, 'The show could not load: skaldo.q9.gz: HTTP 404', 'a missing archive');
  await failure(browser, { 'skaldo.q9.gz': random }, damaged('Cannot read the data appended to skaldo.q9'),
                'an archive that is no gzip');
  const broken = Buffer.from(packed.subarray(0, packed.length >> 1));
  await failure(browser, { 'skaldo.q9.gz': broken }, damaged('skaldo.q9.gz does not unpack'), 'a gzip cut in half');
  await failure(browser, { 'skaldo.q9.gz': zlib.gzipSync(archive.subarray(0, archive.length >> 1)) },
                damaged('Cannot read the data appended to skaldo.q9'), 'an archive cut in half');
  // The directory intact, its first chunk renamed: the program's own error on its stderr.
  const renamed = Buffer.from(archive);
  check(renamed.toString('latin1', 0, 4) === 'pal\0', 'the archive starts with its palettes');
  renamed.write('pxl', 0, 'latin1');
  await failure(browser, { 'skaldo.q9.gz': zlib.gzipSync(renamed) }, damaged('missing data: pal'), 'a missing chunk');
  // The connection drops half way through the archive.
  await failure(browser, {
    'skaldo.q9.gz': (request, response, body) => {
      response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
      response.write(body.subarray(0, body.length >> 1), () => setTimeout(() => response.destroy(), 50));
    },
  }, 'The show could not load: the connection dropped while skaldo.q9.gz was loading. Try again.', 'a dropped connection', true);
  // A host that answers a missing file with its own page.
  const html = Buffer.from('<!doctype html><html><body>Not here</body></html>\n');
  await failure(browser, { 'skaldo.js': html },
                'The show could not load: skaldo.js: the host sent a web page in its place (is the file there?)',
                'a web page for skaldo.js');
  // Hosts that unpack the archive, on the way or on disk: the show plays.
  await copes(browser, {
    'skaldo.q9.gz': (request, response, body) => {
      response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Encoding': 'gzip' });
      response.end(body);
    },
  }, 'the archive sent with Content-Encoding: gzip');
  await copes(browser, { 'skaldo.q9.gz': archive }, 'the archive sent unpacked');
  const s = await copes(browser, { 'sound_worklet.js': null }, 'no sound_worklet.js',
                        'The sound processor (sound_worklet.js) did not load: the show plays silent.');
  check(s.output.some((l) => /running silent/.test(l)), 'no sound_worklet.js: the program runs silent');

  // No script: a line in place of "Loading…", with JavaScript off or page.js missing.
  const { server, base } = await serve(site, { 'page.js': null });
  let page = await browser.newPage();
  await page.goto(`${base}/`);
  let text = await page.evaluate(() => document.getElementById('start').innerText.trim());
  check(/page\.js\) did not load: reload the page/.test(text) && !/Loading/.test(text), `no page.js: "${text.split('\n').pop()}"`);
  await page.close();
  page = await browser.newPage();
  await page.setJavaScriptEnabled(false);
  await page.goto(`${base}/`);
  text = await page.evaluate(() => document.body.innerText.trim());
  check(/This show needs JavaScript/.test(text) && !/Loading/.test(text), `JavaScript off: "${text.split('\n').pop()}"`);
  await page.close();
  server.close();
  // Opened from the disk.
  page = await browser.newPage();
  await page.goto(`file://${path.resolve(site, 'index.html')}`);
  await waitPhase(page, ['error'], 10000).catch(() => {});
  text = await page.evaluate(() => document.getElementById('status').textContent);
  check(text === 'Open this page through a web server (see readme.txt)', `opened from a file: "${text}"`);
  await page.close();
}

// A slow archive: the bytes and a bar; a tap while it loads makes the audio output in the tap,
// and the show starts with it once ready.
async function slowDelivery(browser) {
  const { server, base } = await serve(site, {
    'skaldo.q9.gz': (request, response, body) => {
      response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
      response.write(body.subarray(0, 1 << 20));
      setTimeout(() => response.end(body.subarray(1 << 20)), 2500);
    },
  });
  const page = await browser.newPage();
  const faults = watchFaults(page);
  await page.goto(`${base}/`);
  await page.waitForFunction(() => /of/.test(document.getElementById('status').textContent), { timeout: 10000 }).catch(() => {});
  const shown = await page.evaluate(() => {
    const p = document.getElementById('progress');
    return { line: document.getElementById('status').textContent, bar: !p.hidden && p.value > 0 && p.value < p.max };
  });
  check(/^Loading \d\.\d of 3\.[3-5] MB$/.test(shown.line) && shown.bar, `a slow archive: "${shown.line}" with a bar`);
  await page.click('#screen');
  const early = await page.evaluate(() => ({ phase: window.skaldo.phase, made: !!window.skaldo.audioInGesture }));
  await page.evaluate(() => { window.earlyAudio = window.skaldo.audio; });
  await page.waitForFunction(() => (window.skaldo.frames >= 5 && window.skaldo.audio && window.skaldo.audio.state === 'running') ||
                             window.skaldo.phase === 'error', { timeout: 60000 });
  const s = await skaldo(page);
  const same = await page.evaluate(() => window.earlyAudio === window.skaldo.audio);
  check(early.phase === 'loading' && early.made && s.phase === 'playing' && same && s.audio === 'running',
        `a tap while loading makes the audio output in the tap (${early.phase}, made ${early.made}), the show ` +
        `starts with it once ready (${s.phase}, the same context ${same}, ${s.audio})`);
  check(faults.length === 0, `a slow archive: no console error or warning ${faults.join('; ')}`);
  await page.close();
  server.close();
}

// A download that stalls says so after 15 s, with a button that tries again.
async function stalledDelivery(browser) {
  let stall = true;
  const { server, base } = await serve(site, {
    'skaldo.q9.gz': (request, response, body) => {
      response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
      if (stall) response.write(body.subarray(0, 1 << 18));
      else response.end(body);
    },
  });
  const page = await browser.newPage();
  await page.goto(`${base}/`);
  const started = Date.now();
  await page.waitForFunction(() => !document.getElementById('retry').hidden, { timeout: 25000 }).catch(() => {});
  const line = await page.evaluate(() => document.getElementById('status').textContent);
  const waited = (Date.now() - started) / 1000;
  check(/^The download has stalled/.test(line) && waited >= 14,
        `a stalled download after ${waited.toFixed(0)} s: "${line}"`);
  stall = false;
  await Promise.all([page.waitForNavigation(), page.click('#retry')]);
  const phase = await waitPhase(page, ['ready', 'error'], 60000);
  check(phase === 'ready', `a stalled download: "Try again" loads the show (${phase})`);
  await page.close();
  server.close();
}

// After one visit the show plays with no network: offline, the page reloads, plays, and draws a
// frame equal to the native program's.
async function offline(browser) {
  const { server, base } = await serve(site);
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const faults = watchFaults(page);
  await page.goto(`${base}/`);
  await waitPhase(page, ['ready', 'error'], 120000);
  await page.waitForFunction(() => window.skaldo.offline, { timeout: 30000 }).catch(() => {});
  await page.setOfflineMode(true);
  await page.reload();
  await startedByClick(page, 'offline after a visit');
  await page.goto(`${base}/?shot=35.0`);
  await compareShot(page, '35.0', 'offline');
  check(faults.length === 0, `offline: no console error or warning ${faults.join('; ')}`);
  await context.close();
  server.close();
}

// The picture of a shot page that has been asked for the frame of seconds, against the native one.
async function compareShot(page, seconds, what = `shot ${seconds}`) {
  const expected = shotPixels(nativeShot(seconds));
  const phase = await waitPhase(page, ['done', 'error'], 180000);
  check(phase === 'done', `${what}: the page rendered the frame of ${seconds} s`);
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
  check(fileDiff === 0, `${what}: SHOT.PPM in the page equals the native one (${fileDiff} pixels differ)`);
  check(canvasDiff === 0, `${what}: the canvas shows the native frame (${canvasDiff} pixels differ)`);
}

async function shot(browser, base, seconds) {
  const page = await browser.newPage();
  await page.goto(`${base}/?shot=${seconds}`);
  await compareShot(page, seconds);
  await page.close();
}

// A time that is no number is read as 0, as the native program reads it, and labelled so.
async function shotOfNoNumber(browser, base) {
  const page = await browser.newPage();
  await page.goto(`${base}/?shot=abc`);
  await compareShot(page, 'abc', '?shot=abc');
  const line = await page.evaluate(() => document.getElementById('status').textContent);
  check(line === 'The frame of 0 s ("abc" is not a number):', `?shot=abc: "${line}"`);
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
    // A forced collection shows which runs the page still holds.
    args: ['--no-sandbox', '--mute-audio', '--js-flags=--expose-gc'],
  });
  try {
    if (served) {
      await asServed(browser, base);
    } else {
      await firstVisit(browser);
      await silentPlay(browser);
      await keyboard(browser, base);
      await phone(browser, base, 'Pixel 5', true);
      await phone(browser, base, 'iPhone 13', false);
      await withoutSound(browser, base);
      await brokenDeliveries(browser);
      await slowDelivery(browser);
      await stalledDelivery(browser);
      await offline(browser);
    }
    for (const t of TIMES) await shot(browser, base, t);
    if (!served) {
      await shotOfNoNumber(browser, base);
      await benchAfterShot(browser, base);
    }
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
