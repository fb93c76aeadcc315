// gauge-preview serve under load, on the six-gauge panel: 20 pages, each
// moving a slider at 60 changes a second for 30 s, not waiting for answers.
// Prints, for every page together, the time from a change to the first
// pixel frame that shows it (median, p99, max), how many frames each page
// received, and the server's resident memory at start and after the run.
// Prints figures; never fails on them.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fixtures, launchBrowser, openPanel, percentile, startServer, winPath } from './harness.mjs';

const pages = Number(process.env.SERVE_BENCH_PAGES || 20);
const seconds = Number(process.env.SERVE_BENCH_SECONDS || 30);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pelkad-serve-load-'));
const panelFile = path.join(work, 'panel.cfg');
fs.copyFileSync(path.join(fixtures, 'six-gauges.cfg'), panelFile);

// The server's own process (under Wine, a child of the wrapper): the one
// whose command line names this run's panel file.
function serverRss() {
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1');
      if (!cmd.includes('gauge-preview.exe') || !cmd.includes(path.basename(work))) continue;
      const m = /VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'latin1'));
      if (m) return Number(m[1]) / 1024;
    } catch (e) { /* gone */ }
  }
  return NaN;
}

const server = await startServer(['--panel', winPath(panelFile)]);
const browser = await launchBrowser(['--disable-background-timer-throttling', '--disable-renderer-backgrounding',
  '--disable-backgrounding-occluded-windows']);
try {
  const opened = [];
  for (let i = 0; i < pages; i += 1) opened.push(await openPanel(browser, server.url));
  await new Promise((r) => setTimeout(r, 1000));
  const rssStart = serverRss();
  const results = await Promise.all(opened.map(({ page }, k) => page.evaluate(async (k, seconds) => {
    const p = window.gaugePanel;
    const tokens = p.state.tokens;
    p.latencies.length = 0;
    let frames = 0;
    const count = p.onFrame;
    p.onFrame = () => { frames += 1; };
    const t = tokens[k % tokens.length];
    const s = document.querySelector(`.token[data-token="${t.token}"] input[type=range]`);
    let i = 0;
    const t0 = performance.now();
    await new Promise((resolve) => {
      const timer = setInterval(() => {
        if (performance.now() - t0 >= seconds * 1000) { clearInterval(timer); resolve(); return; }
        i += 1;
        const f = (Math.sin(i / 20 + k) + 1) / 2;
        s.value = String(t.lower + (t.upper - t.lower) * f);
        s.dispatchEvent(new Event('input', { bubbles: true }));
      }, 1000 / 60);
    });
    await p.idle();
    p.onFrame = count;
    return { latencies: p.latencies.slice(), frames, sent: i };
  }, k, seconds)));
  await new Promise((r) => setTimeout(r, 1000));
  const rssAfter = serverRss();
  const all = results.flatMap((r) => r.latencies).sort((a, b) => a - b);
  const frames = results.map((r) => r.frames).sort((a, b) => a - b);
  const f = (x) => x.toFixed(2).padStart(8);
  console.log(`gauge-preview serve: ${pages} pages each moving a slider at 60 Hz for ${seconds} s, six-gauge panel (goal: p99 at most 100 ms)`);
  console.log(`  change to the pixel frame that shows it   median ${f(percentile(all, 50))} ms   p99 ${f(percentile(all, 99))} ms   max ${f(all[all.length - 1])} ms   (${all.length} changes)`);
  console.log(`  pixel frames received by a page           fewest ${frames[0]}   most ${frames[frames.length - 1]}`);
  console.log(`  server resident memory                    at start ${rssStart.toFixed(1)} MiB   after the run ${rssAfter.toFixed(1)} MiB`);
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(work, { recursive: true, force: true });
}
