// The browser build's speed beside the native program's: the twelve benchmark windows of
// ?bench&windows in headless Chromium and of the native /bench /windows, measured back to back in
// rounds that alternate which goes first, so both meet the same load. Prints per window the best
// frame rate of each side over the rounds and their ratio (browser / native): first as /bench
// walks the show (1/15 s per frame, so the faster side also draws more of the later scenes and of
// the cheap frames past the show's end), then inside each window's own two seconds (/windows), the
// figure that compares like with like.
// On a busy machine the two sides do not meet the load alike: the page sleeps between its slices
// and the scheduler favours it when it wakes, while the native run never sleeps. With
// SKALDO_BENCH_REALTIME=1 (root) both measuring threads run in the real-time class, above the
// load: the native program, and every thread of the page's renderer. The kernel's real-time
// throttle then still takes 5 % from a run that never sleeps (the native one).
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
const realtime = process.env.SKALDO_BENCH_REALTIME === '1';
if (!site || !native || !(rounds >= 1)) {
  console.error('usage: node bench_ratio.js BUILD_WEB_DIR NATIVE_PROGRAM [ROUNDS]');
  process.exit(1);
}
const puppeteer = require('puppeteer-core');

const FILES = ['BENCH.TXT', 'WINDOWS.TXT'];

// BENCH.TXT's lines: a label padded to 22 columns (or longer), then the frame rate.
function parseBench(text) {
  return text.split('\n').filter((l) => l).map((line) => {
    const m = /^(.*?)\s+([\d.]+) fps$/.exec(line);
    if (!m) throw new Error(`unexpected BENCH.TXT line: ${line}`);
    return { label: m[1], fps: Number(m[2]) };
  });
}

// Both files' rows, by file name.
function nativeBench() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skaldo-bench-'));
  const args = [path.resolve(native), '/bench', '/windows'];
  if (realtime) execFileSync('chrt', ['-f', '10', ...args], { cwd: dir, stdio: 'ignore' });
  else execFileSync(args[0], args.slice(1), { cwd: dir, stdio: 'ignore' });
  const rows = {};
  for (const name of FILES) rows[name] = parseBench(fs.readFileSync(path.join(dir, name), 'latin1'));
  fs.rmSync(dir, { recursive: true });
  return rows;
}

async function browserBench(browser, base) {
  const page = await browser.newPage();
  await page.goto(`${base}/?bench&windows`);
  if (realtime) {
    // The renderers are the browser's descendants of --type=renderer; the page's is among them.
    const table = execFileSync('ps', ['-e', '-o', 'pid=,ppid=,args='], { encoding: 'latin1' })
      .split('\n').map((l) => /^\s*(\d+)\s+(\d+)\s(.*)$/.exec(l)).filter((m) => m);
    const family = new Set([String(browser.process().pid)]);
    for (let grown = true; grown;) {
      grown = false;
      for (const [, pid, ppid] of table) if (family.has(ppid) && !family.has(pid)) family.add(pid), (grown = true);
    }
    for (const [, pid, , args] of table)
      if (family.has(pid) && / --type=renderer/.test(args)) execFileSync('chrt', ['-a', '-f', '-p', '10', pid]);
  }
  await page.waitForFunction(() => ['done', 'error'].includes(window.skaldo.phase), { timeout: 600000, polling: 500 });
  const result = await page.evaluate((names) => ({
    error: window.skaldo.error,
    texts: names.map((n) => new TextDecoder().decode(window.skaldo.files[n] || new Uint8Array())),
  }), FILES);
  await page.close();
  if (result.error) throw new Error(`the page failed: ${result.error}`);
  const rows = {};
  FILES.forEach((name, i) => { rows[name] = parseBench(result.texts[i]); });
  return rows;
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
  const best = {};
  for (const name of FILES) best[name] = { native: [], browser: [] };
  const keep = (side, files) => {
    for (const name of FILES) {
      files[name].forEach((r, i) => {
        const kept = best[name][side][i];
        best[name][side][i] = kept && kept.fps >= r.fps ? kept : r;
      });
    }
  };
  const load = () => os.loadavg()[0].toFixed(1);
  const loads = [load()];
  try {
    for (let round = 0; round < rounds; round++) {
      const order = round % 2 === 0 ? ['native', 'browser'] : ['browser', 'native'];
      for (const side of order) {
        process.stderr.write(`round ${round + 1} of ${rounds}: ${side}...\n`);
        keep(side, side === 'native' ? nativeBench() : await browserBench(browser, base));
        loads.push(load());
      }
    }
  } finally {
    await browser.close();
    server.close();
  }
  for (const name of FILES) {
    console.log(`\n${name === 'BENCH.TXT' ? '/bench and ?bench' : '/windows and ?windows, like with like'} (fps)`);
    console.log(`${'window'.padEnd(24)} ${'native'.padStart(8)} ${'browser'.padStart(8)}  ratio`);
    let short = 0;
    best[name].native.forEach((n, i) => {
      const b = best[name].browser[i];
      const ratio = b.fps / n.fps;
      if (ratio < GOAL) short++;
      console.log(`${n.label.padEnd(24)} ${n.fps.toFixed(1).padStart(8)} ${b.fps.toFixed(1).padStart(8)}  ` +
                  `${ratio.toFixed(2)}${ratio < GOAL ? '  below ' + GOAL : ''}`);
    });
    console.log(short ? `${short} window${short > 1 ? 's' : ''} below ${GOAL}` : `every window at ${GOAL} or above`);
  }
  console.log(`\nbest of ${rounds} round${rounds > 1 ? 's' : ''} per side; load average ${loads.join(', ')}` +
              `${realtime ? '; measuring threads in the real-time class' : ''}`);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
