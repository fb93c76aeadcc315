// gauge-preview serve --live: how long a datagram takes to reach the page's
// pixels (from its sending on this machine to the pixel message that shows
// it drawn into the canvas), for one page and for 20; and a flood of 10,000
// datagrams a second for 10 s: the server's memory each second and how
// fast it still answers a page's slider. Prints figures; never fails on them.
import dgram from 'node:dgram';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fixtures, launchBrowser, openPanel, percentile, startServer, winPath } from './harness.mjs';

const rounds = Number(process.env.LIVE_BENCH_ROUNDS || 300);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pelkad-live-bench-'));
const panelFile = path.join(work, 'panel.cfg');
fs.copyFileSync(path.join(fixtures, 'six-gauges.cfg'), panelFile);

const server = await startServer(['--panel', winPath(panelFile), '--live', 'udp:0', '--live-columns', 'time,156,161,625,61,160']);
const udpPort = Number(/live: datagrams of \d+ values on udp:(\d+)/.exec(server.output().stdout)[1]);
const socket = dgram.createSocket('udp4');
const send = (d) => new Promise((r) => socket.send(d, udpPort, '127.0.0.1', r));
const now = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The server's own process under Wine (the one given this run's panel
// file), for its memory.
function serverPid() {
  for (const pid of fs.readdirSync('/proc').filter((x) => /^\d+$/.test(x)))
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1');
      if (cmd.includes('gauge-preview.exe') && cmd.includes(winPath(panelFile))) return pid;
    } catch (e) { /* gone */ }
  return null;
}
const rssMiB = (pid) => {
  const m = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
  return m ? Number(m[1]) / 1024 : NaN;
};

// Each page notes when a pixel message has been drawn (the wall clock, as
// the sender's).
async function watch(page) {
  await page.evaluate(() => {
    window.drawnAt = [];
    window.gaugePanel.onFrame = () => queueMicrotask(() => window.drawnAt.push(performance.timeOrigin + performance.now()));
  });
}

// One datagram at a time: each waits until every page has drawn it, and
// the next comes at least 20 ms later.
async function latencies(pages, n) {
  const out = [];
  for (let i = 0; i < n; i += 1) {
    await Promise.all(pages.map((p) => p.evaluate(() => { window.drawnAt.length = 0; })));
    const v = 2000 + ((i * 7919) % 12000);
    const sent = now();
    await send(`${i},${v},${16384 - v},${(i * 37) % 100},${(i * 13) % 120},${(i * 4099) % 1638400}`);
    for (const p of pages) {
      const t = await p.waitForFunction(() => window.drawnAt.length > 0 && window.drawnAt[0], { polling: 2, timeout: 10000 })
        .then((h) => h.jsonValue());
      out.push(t - sent);
    }
    // A stream of 50 datagrams a second at most: each comes a screen's
    // frame or more after the one before, as a simulator's do.
    await sleep(20);
  }
  return out.sort((a, b) => a - b);
}

const line = (what, s) => {
  const f = (x) => x.toFixed(2).padStart(7);
  return `  ${what.padEnd(48)} median ${f(percentile(s, 50))} ms   p99 ${f(percentile(s, 99))} ms   max ${f(s[s.length - 1])} ms   (${s.length})`;
};

const browser = await launchBrowser();
try {
  const { page } = await openPanel(browser, server.url);
  await watch(page);
  await latencies([page], 20);  // warming up
  const one = await latencies([page], rounds);
  const pages = [page];
  for (let i = 1; i < 20; i += 1) {
    const { page: p } = await openPanel(browser, server.url);
    await watch(p);
    pages.push(p);
  }
  const twenty = await latencies(pages, Math.max(20, Math.round(rounds / 5)));
  console.log('gauge-preview serve --live: a datagram\'s sending to its pixels drawn in the page, six-gauge panel');
  console.log(line('one page', one));
  console.log(line('20 pages (each page\'s time)', twenty));
  for (const p of pages.slice(1)) await p.close();

  // A slider moved ten times a second, its change to its pixels as the
  // page measures it: first alone, then during a flood.
  const sliding = async (whileFn) => {
    await page.evaluate(() => { window.gaugePanel.latencies.length = 0; });
    let k = 0;
    while (whileFn()) {
      await page.evaluate((v) => {
        const s = document.querySelector('.token[data-token="147"] input[type=range]');
        s.value = String(v);
        s.dispatchEvent(new Event('input', { bubbles: true }));
      }, (k * 3001) % 16384);
      k += 1;
      await sleep(100);
    }
    await sleep(300);
    return page.evaluate(() => window.gaugePanel.latencies.slice());
  };
  const quietUntil = now() + 5000;
  const quiet = (await sliding(() => now() < quietUntil)).sort((x, y) => x - y);

  const pid = serverPid();
  const idleRss = rssMiB(pid);
  const readBefore = (await page.evaluate(() => window.gaugePanel.values.live)).read;
  let flooding = true;
  const slider = sliding(() => flooding);
  // And the server's answer to a plain request, ten times a second.
  const gets = [];
  const getter = (async () => {
    while (flooding) {
      const t = now();
      await fetch(`http://127.0.0.1:${server.port}/page.css`).then((r) => r.text());
      gets.push(now() - t);
      await sleep(100);
    }
  })();
  const rss = [];
  let sent = 0;
  const start = now();
  for (let second = 0; second < 10; second += 1) {
    // 10,000 a second, a few every millisecond.
    const until = start + (second + 1) * 1000;
    while (now() < until) {
      const due = Math.min(10000 * (second + 1), Math.floor(((now() - start) / 1000) * 10000));
      while (sent < due) {
        const v = sent % 16384;
        socket.send(`${sent / 10000},${v},${16384 - v},${sent % 100},${sent % 120},${sent % 1638400}`, udpPort, '127.0.0.1');
        sent += 1;
      }
      await sleep(1);
    }
    rss.push(rssMiB(pid));
  }
  const took = (now() - start) / 1000;
  flooding = false;
  const during = (await slider).sort((x, y) => x - y);
  await getter;
  gets.sort((x, y) => x - y);
  await sleep(500);
  const after = await page.evaluate(() => window.gaugePanel.values.live);
  console.log(`gauge-preview serve --live: a flood of ${sent} datagrams in ${took.toFixed(1)} s (10,000 a second)`);
  console.log(`  read ${after.read - readBefore} of them (the others dropped by the system's receive buffer while the server drew), ${after.bad} not read`);
  console.log(`  server memory: ${idleRss.toFixed(1)} MiB before, then each second ${rss.map((x) => x.toFixed(1)).join(' ')} MiB`);
  console.log(line('a slider\'s change to its pixels, no stream', quiet));
  console.log(line('a slider\'s change to its pixels, during the flood', during));
  console.log(line('GET /page.css answered, during the flood', gets));
  console.log('  slowest slider changes during the flood: ' + during.slice(-8).map((x) => x.toFixed(1)).join(' ') + ' ms');
} finally {
  socket.close();
  await browser.close();
  await server.stop();
  fs.rmSync(work, { recursive: true, force: true });
}
