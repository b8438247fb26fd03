// The browser build in the installed Chromium, headless: the page plays and draws frames, Esc
// ends the show, and the frame of a chosen time equals the native program's /shot of it.
// (Chromium renders with --mute-audio: the Web Audio clock runs, nothing is heard.)
// Usage: node web_test.js BUILD_WEB_DIR NATIVE_PROGRAM [SECONDS...]
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const SKIP = 77; // the exit status of a skipped test
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const [site, native, ...timeArgs] = process.argv.slice(2);
// A Particles frame (its state stepped from the entry's start), the sky, the titles, the twister.
const TIMES = timeArgs.length ? timeArgs : ['35.0', '62.0', '7.5', '95.0'];

if (!site || !native) {
  console.error('usage: node web_test.js BUILD_WEB_DIR NATIVE_PROGRAM [SECONDS...]');
  process.exit(1);
}
if (!fs.existsSync(CHROMIUM)) {
  console.log(`skipped: no Chromium at ${CHROMIUM}`);
  process.exit(SKIP);
}
const puppeteer = require('puppeteer-core');

// The page's files from 127.0.0.1 on a free port; hidden files are missing.
function serve(site, hidden = []) {
  const root = path.resolve(site);
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (hidden.includes(path.basename(file)) || !file.startsWith(root + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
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
  await page.waitForFunction((p) => p.includes(window.skaldo.phase), { timeout, polling: 100 }, phases);
  return page.evaluate(() => window.skaldo.phase);
}

// The canvas's pixels, as a number that changes when any of them does.
function canvasHash(page) {
  return page.evaluate(() => {
    const data = document.getElementById('canvas').getContext('2d').getImageData(0, 0, 320, 200).data;
    let h = 0;
    for (let i = 0; i < data.length; i++) h = (Math.imul(h, 31) + data[i]) | 0;
    return h;
  });
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts the page with a click, sees it draw and move on (and, silent, hold still while paused),
// then ends it with Esc.
async function playing(browser, base, query, sound) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${base}/${query}`);
  await waitPhase(page, ['ready', 'error'], 60000);
  check(await page.evaluate(() => document.title) === 'SKALDORINE INVITATION', `${query}: the page's title`);
  await page.click('#screen');
  await page.waitForFunction(() => window.skaldo.frames >= 30 || window.skaldo.phase === 'error', {
    timeout: 120000,
    polling: 100,
  });
  const state = await page.evaluate(() => window.skaldo);
  check(state.phase === 'playing' && state.frames >= 30, `${query}: frames drawn (${state.frames}, ${state.error || 'no error'})`);
  console.log(`     first frame ${(state.firstFrame - state.startedAt).toFixed(0)} ms after the click,` +
              ` loaded ${state.readyAt.toFixed(0)} ms after navigation`);
  const line = sound ? 'Sound Blaster found (Web Audio)' : null;
  check(!sound || state.output.includes(line), `${query}: ${sound ? 'plays with Web Audio' : 'silent'}`);
  const before = await canvasHash(page);
  await pause(500);
  check((await canvasHash(page)) !== before, `${query}: the picture moves on`);
  if (!sound) {
    await page.keyboard.press('Space');
    await pause(200);
    const held = await canvasHash(page);
    await pause(500);
    check((await canvasHash(page)) === held, `${query}: Space pauses the picture`);
  }
  await page.keyboard.press('Escape');
  check((await waitPhase(page, ['ended', 'error'], 10000)) === 'ended', `${query}: Esc ends the show`);
  check(errors.length === 0, `${query}: no script errors ${errors.join('; ')}`);
  await page.close();
}

// Without its archive the page says so in one line and starts nothing.
async function missingArchive(browser) {
  const server = await serve(site, ['skaldo.q9']);
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  const phase = await waitPhase(page, ['ready', 'error'], 60000);
  const line = await page.evaluate(() => document.getElementById('status').textContent);
  check(phase === 'error' && /could not load.*skaldo\.q9/.test(line), `a missing archive is one line: "${line}"`);
  await page.close();
  server.close();
}

async function shot(browser, base, seconds) {
  const expected = shotPixels(nativeShot(seconds));
  const page = await browser.newPage();
  await page.goto(`${base}/?shot=${seconds}`);
  const phase = await waitPhase(page, ['done', 'error'], 180000);
  check(phase === 'done', `shot ${seconds}: the page rendered it`);
  if (phase !== 'done') return;
  const result = await page.evaluate(() => ({
    file: Array.from(window.skaldo.report),
    canvas: Array.from(document.getElementById('canvas').getContext('2d').getImageData(0, 0, 320, 200).data),
  }));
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

(async () => {
  const server = await serve(site);
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    // Root in a container has no sandbox; the page is our own.
    args: ['--no-sandbox', '--mute-audio'],
  });
  try {
    await playing(browser, base, '?s&from=35', false);
    await playing(browser, base, '?from=62', true);
    await missingArchive(browser);
    for (const t of TIMES) await shot(browser, base, t);
  } finally {
    await browser.close();
    server.close();
  }
  console.log(failures ? `${failures} checks failed` : 'all checks passed');
  process.exit(failures ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
