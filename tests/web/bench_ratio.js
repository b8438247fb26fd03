// The browser build's speed beside the native program's: the twelve benchmark windows of ?bench
// in headless Chromium and of the native /bench, measured back to back in rounds that alternate
// which goes first, so both meet the same load. Prints per window the best frame rate of each
// side over the rounds and their ratio (browser / native).
// Usage: node bench_ratio.js BUILD_WEB_DIR NATIVE_PROGRAM [ROUNDS]
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const GOAL = 0.6; // the least ratio each window should reach
const [site, native, roundsArg] = process.argv.slice(2);
const rounds = Number(roundsArg || 2);
if (!site || !native || !(rounds >= 1)) {
  console.error('usage: node bench_ratio.js BUILD_WEB_DIR NATIVE_PROGRAM [ROUNDS]');
  process.exit(1);
}
const puppeteer = require('puppeteer-core');

// BENCH.TXT's lines: a label padded to 22 columns (or longer), then the frame rate.
function parseBench(text) {
  return text.split('\n').filter((l) => l).map((line) => {
    const m = /^(.*?)\s+([\d.]+) fps$/.exec(line);
    if (!m) throw new Error(`unexpected BENCH.TXT line: ${line}`);
    return { label: m[1], fps: Number(m[2]) };
  });
}

function nativeBench() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skaldo-bench-'));
  execFileSync(path.resolve(native), ['/bench'], { cwd: dir, stdio: 'ignore' });
  const rows = parseBench(fs.readFileSync(path.join(dir, 'BENCH.TXT'), 'latin1'));
  fs.rmSync(dir, { recursive: true });
  return rows;
}

async function browserBench(browser, base) {
  const page = await browser.newPage();
  await page.goto(`${base}/?bench`);
  await page.waitForFunction(() => ['done', 'error'].includes(window.skaldo.phase), { timeout: 600000, polling: 500 });
  const result = await page.evaluate(() => ({
    error: window.skaldo.error,
    text: window.skaldo.files['BENCH.TXT'] ? new TextDecoder().decode(window.skaldo.files['BENCH.TXT']) : '',
  }));
  await page.close();
  if (result.error) throw new Error(`the page failed: ${result.error}`);
  return parseBench(result.text);
}

function serve(root) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

(async () => {
  const server = await serve(path.resolve(site));
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--mute-audio'] });
  const best = { native: [], browser: [] };
  const keep = (side, rows) => rows.forEach((r, i) => {
    best[side][i] = best[side][i] && best[side][i].fps >= r.fps ? best[side][i] : r;
  });
  try {
    for (let round = 0; round < rounds; round++) {
      const order = round % 2 === 0 ? ['native', 'browser'] : ['browser', 'native'];
      for (const side of order) {
        process.stderr.write(`round ${round + 1} of ${rounds}: ${side}...\n`);
        keep(side, side === 'native' ? nativeBench() : await browserBench(browser, base));
      }
    }
  } finally {
    await browser.close();
    server.close();
  }
  console.log(`${'window'.padEnd(24)} ${'native'.padStart(8)} ${'browser'.padStart(8)}  ratio`);
  let short = 0;
  best.native.forEach((n, i) => {
    const b = best.browser[i];
    const ratio = b.fps / n.fps;
    if (ratio < GOAL) short++;
    console.log(`${n.label.padEnd(24)} ${n.fps.toFixed(1).padStart(8)} ${b.fps.toFixed(1).padStart(8)}  ` +
                `${ratio.toFixed(2)}${ratio < GOAL ? '  below ' + GOAL : ''}`);
  });
  console.log(`best of ${rounds} round${rounds > 1 ? 's' : ''} per side (fps); ` +
              (short ? `${short} window${short > 1 ? 's' : ''} below ${GOAL}` : `every window at ${GOAL} or above`));
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
