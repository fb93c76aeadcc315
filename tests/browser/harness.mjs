// What the browser test and the latency benchmark share: gauge-preview
// serve started under Wine, a headless Chromium driven by puppeteer-core,
// frames grabbed from the page, pictures read back, and Wine-style checks.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

// The npm packages live in the build tree (BROWSER_DEPS), installed from
// this directory's package-lock.json; beside this file otherwise.
const here = path.dirname(fileURLToPath(import.meta.url));
const deps = process.env.BROWSER_DEPS || here;
const require = createRequire(path.join(deps, 'package.json'));
const puppeteer = require('puppeteer-core');
export const { PNG } = require('pngjs');

export const root = process.env.PELKAD_ROOT || path.resolve(here, '../..');
export const exe = path.join(root, 'build/win/host/gauge-preview.exe');
export const modulePath = path.join(root, 'build/Pelkad.gau');
export const fixtures = path.join(here, 'fixtures');

export function winPath(p) {
  return `Z:${path.resolve(p).replaceAll('/', '\\')}`;
}

// ---- checks in the manner of Wine's conformance tests ----

let failures = 0;
let checks = 0;
const name = path.basename(process.argv[1]);
let current = '';  // the section running, named in each failure

export function ok(cond, what, expected, got) {
  checks += 1;
  if (!cond) {
    failures += 1;
    console.log(`${name}: ${current ? `${current}: ` : ''}${what}: expected ${expected}, got ${got}`);
  }
  return cond;
}

export function eq(got, expected, what) {
  const g = typeof got === 'string' ? JSON.stringify(got) : String(got);
  const e = typeof expected === 'string' ? JSON.stringify(expected) : String(expected);
  return ok(got === expected, what, e, g);
}

export function summary() {
  console.log(`${name}: ${checks} checks, ${failures} failures`);
  return failures ? 1 : 0;
}

// ---- the server ----

// Starts `gauge-preview serve` with `args` after the module; resolves once it
// prints where it listens.
export function startServer(args, port = 0) {
  const given = port;
  const proc = spawn(path.join(root, 'tools/wine-run'), [exe, 'serve', winPath(modulePath), '--port', String(port), ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the server printed no address in 120 s; stdout ${stdout} stderr ${stderr}`)), 120000);
    proc.stderr.on('data', (d) => { stderr += d; });
    proc.stdout.on('data', (d) => {
      stdout += d;
      const m = /open (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+))\n/.exec(stdout);
      if (m) {
        clearTimeout(timer);
        const port = Number(m[2]);
        resolve({
          port,
          url: m[1],
          token: m[3],
          output: () => ({ stdout, stderr }),
          exited,
          stopped: false,
          // kill -9 of the server's own process (under Wine, not the
          // wrapper's), found by its command line as started: this tree's
          // program with these arguments (the port as given, often 0).
          async kill() {
            this.stopped = true;
            const mine = `\0--port\0${given}\0${args.map((a) => `${a}\0`).join('')}`;
            let killed = 0;
            for (const pid of fs.readdirSync('/proc').filter((x) => /^\d+$/.test(x))) {
              try {
                const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1');
                if (cmd.startsWith(`${exe}\0`) && cmd.endsWith(mine)) process.kill(Number(pid), 'SIGKILL'), killed += 1;
              } catch (e) { /* gone */ }
            }
            if (!killed) proc.kill('SIGKILL');
            const t = setTimeout(() => proc.kill('SIGKILL'), 20000);
            const r = await exited;
            clearTimeout(t);
            return r;
          },
          // Ctrl-C: the server closes and exits.
          async stop() {
            this.stopped = true;
            proc.kill('SIGINT');
            const t = setTimeout(() => proc.kill('SIGKILL'), 20000);
            const r = await exited;
            clearTimeout(t);
            return { ...r, stdout, stderr };
          },
        });
      }
    });
    exited.then((r) => reject(new Error(`the server stopped (${r.code}) before listening: ${stderr}`)));
  });
}

// ---- sections ----

// Runs `fn(ctx)` as one section of a test: its own folder (`ctx.dir`), its
// own servers (`ctx.serve(args, port)`) and pages (`ctx.open(url)`), all
// closed at its end, so that a section that fails, even one that stops
// half-way, leaves nothing that the next one sees. A server still running
// at the end is stopped with Ctrl-C and must say so and exit with 0.
export async function section(browser, title, fn) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'pelkad-serve-'));
  const servers = [];
  const pages = [];
  const ctx = {
    dir,
    async serve(args, port = 0) {
      const s = await startServer(args, port);
      servers.push(s);
      return s;
    },
    async open(url) {
      const p = await openPanel(browser, url);
      pages.push(p);
      return p;
    },
  };
  current = title;
  const began = Date.now();
  try {
    await fn(ctx);
  } catch (e) {
    checks += 1;
    failures += 1;
    console.log(`${name}: ${title}: stopped: ${e.stack}`);
  } finally {
    for (const p of pages) await p.page.close().catch(() => {});
    for (const s of servers.filter((x) => !x.stopped)) {
      const r = await s.stop();
      eq(r.code, 0, 'server exit status after Ctrl-C');
      ok(/stopped/.test(r.stdout), 'server says it stopped', 'stopped', JSON.stringify(r.stdout.slice(-80)));
    }
    current = '';
    fs.rmSync(dir, { recursive: true, force: true });
    console.log(`${name}: ${title}: ${((Date.now() - began) / 1000).toFixed(1)} s`);
  }
}

// ---- the browser ----

export function findChromium() {
  for (const v of ['CHROMIUM', 'PUPPETEER_EXECUTABLE_PATH']) if (process.env[v]) return process.env[v];
  for (const dir of (process.env.PATH || '').split(path.delimiter))
    for (const n of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, n);
      if (fs.existsSync(p)) return p;
    }
  throw new Error('no chromium on PATH; install Debian\'s chromium or set CHROMIUM');
}

export async function launchBrowser(extra = []) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'pelkad-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${userDataDir}`, ...extra];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args, userDataDir,
    defaultViewport: { width: 1400, height: 1000 } });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(userDataDir, { recursive: true, force: true });
  };
  return browser;
}

// Opens the page and waits until it holds the whole panel. `errors`
// collects console errors, page errors and failed requests.
export async function openPanel(browser, url) {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => errors.push(`request failed: ${r.url()} ${r.failure()?.errorText}`));
  page.on('response', (r) => { if (r.status() >= 400) errors.push(`HTTP ${r.status()}: ${r.url()}`); });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.gaugePanel && window.gaugePanel.connected && window.gaugePanel.state, { timeout: 30000 });
  await idle(page);
  return { page, errors };
}

export function idle(page) {
  return page.evaluate(() => window.gaugePanel.idle());
}

// Moves token `token`'s slider to `value` as a user's drag would end there,
// and waits until it is drawn and the page's values show it: the values
// message may come after the pixels that acknowledge the change, and a
// check that reads the values at once would read the ones before.
export async function slide(page, token, value) {
  const set = await page.evaluate((t, v) => {
    const s = document.querySelector(`.token[data-token="${t}"] input[type=range]`);
    s.value = String(v);
    s.dispatchEvent(new Event('input', { bubbles: true }));
    return Number(s.value);
  }, token, value);
  await idle(page);
  await page.waitForFunction((t, v) => window.gaugePanel.values.values[t] === v, { timeout: 15000 }, token, set).catch(() => {});
}

// The panel canvas as { width, height, data (RGBA) }.
export async function grab(page) {
  const url = await page.evaluate(() => document.getElementById('panel').toDataURL('image/png'));
  return PNG.sync.read(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}

export function readPng(file) {
  return PNG.sync.read(fs.readFileSync(file));
}

// Pixels that differ, ignoring alpha; with the first few.
export function diff(a, b, within = null) {
  if (a.width !== b.width || a.height !== b.height) return { count: -1, first: `${a.width}x${a.height} against ${b.width}x${b.height}` };
  let count = 0;
  let first = '';
  for (let y = 0; y < a.height; y += 1)
    for (let x = 0; x < a.width; x += 1) {
      if (within && !within(x, y)) continue;
      const i = (y * a.width + x) * 4;
      if (a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2]) {
        if (count < 3) first += ` (${x},${y}) ${a.data.slice(i, i + 3).join(',')} vs ${b.data.slice(i, i + 3).join(',')}`;
        count += 1;
      }
    }
  return { count, first };
}

// gauge-preview's own picture of a layout file with these values.
export function renderPanel(layout, values, outDir, extra = []) {
  fs.mkdirSync(outDir, { recursive: true });
  const args = [exe, winPath(modulePath), '--panel', winPath(layout), '--out', winPath(outDir), ...extra];
  for (const [t, v] of Object.entries(values)) args.push('--set', `${t}=${v}`);
  const r = spawnSync(path.join(root, 'tools/wine-run'), args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`gauge-preview --panel failed (${r.status}): ${r.stderr}`);
  const pngs = fs.readdirSync(outDir).filter((f) => f.endsWith('.png'));
  if (pngs.length !== 1) throw new Error(`gauge-preview --panel wrote ${pngs.join(', ') || 'no picture'} into ${outDir}`);
  return readPng(path.join(outDir, pngs[0]));
}

// The values the page last had drawn, by token.
export function shownValues(page) {
  return page.evaluate(() => window.gaugePanel.values.values);
}

export function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
}

// What `read` gives once it equals `want`, or the last it gave after `ms`: a
// check of what the page shows waits for the page to catch up with what was
// sent to it, however loaded the machine is.
export async function settled(read, want, ms = 15000) {
  const until = Date.now() + ms;
  let got = await read();
  while (got !== want && Date.now() < until) {
    await new Promise((r) => setTimeout(r, 50));
    got = await read();
  }
  return got;
}
