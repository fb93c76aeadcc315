// How long a slider change takes to reach the screen on the six-gauge
// panel of gauge-preview serve: from the slider's input event to its pixels
// drawn into the page's canvas, and to the first frame the page shows after
// that. Prints figures; never fails on them.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fixtures, launchBrowser, openPanel, percentile, startServer, winPath } from './harness.mjs';

const changes = Number(process.env.SERVE_BENCH_CHANGES || 600);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pelkad-serve-bench-'));
const panelFile = path.join(work, 'panel.cfg');
fs.copyFileSync(path.join(fixtures, 'six-gauges.cfg'), panelFile);

const server = await startServer(['--panel', winPath(panelFile)]);
const browser = await launchBrowser();
try {
  const { page } = await openPanel(browser, server.url);
  // One change at a time, as a user's slider moves: each waits until drawn.
  // Then a slider dragged at 60 changes a second, not waiting.
  const figures = await page.evaluate(async (n) => {
    const p = window.gaugePanel;
    const tokens = p.state.tokens;
    let seed = 12345;
    const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
    const slide = (t, f) => {
      const s = document.querySelector(`.token[data-token="${t.token}"] input[type=range]`);
      s.value = String(t.lower + (t.upper - t.lower) * f);
      s.dispatchEvent(new Event('input', { bubbles: true }));
    };
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    for (let i = 0; i < 40; i += 1) { slide(tokens[i % tokens.length], random()); await p.idle(); }
    p.latencies.length = 0;
    p.frameLatencies.length = 0;
    for (let i = 0; i < n; i += 1) {
      slide(tokens[i % tokens.length], random());
      await p.idle();
      await frame();
    }
    const one = { drawn: p.latencies.slice(), shown: p.frameLatencies.slice() };
    p.latencies.length = 0;
    p.frameLatencies.length = 0;
    // A drag across token 156's whole range (MP) and token 161's (RPM).
    for (const t of tokens.filter((x) => x.token === 156 || x.token === 161))
      for (let i = 0; i <= n / 4; i += 1) {
        slide(t, i / (n / 4));
        await frame();
      }
    await p.idle();
    await frame();
    return { one, drag: { drawn: p.latencies.slice(), shown: p.frameLatencies.slice() } };
  }, changes);

  const line = (what, v) => {
    const s = v.slice().sort((a, b) => a - b);
    const f = (x) => x.toFixed(2).padStart(6);
    return `  ${what.padEnd(44)} median ${f(percentile(s, 50))} ms   p99 ${f(percentile(s, 99))} ms   max ${f(s[s.length - 1])} ms   (${s.length})`;
  };
  console.log('gauge-preview serve: slider change to pixels, six-gauge panel (goal: p99 under 16.7 ms, one 60 Hz frame)');
  console.log(line('one change at a time, drawn into the canvas', figures.one.drawn));
  console.log(line('one change at a time, first frame shown after', figures.one.shown));
  console.log(line('slider dragged at 60 Hz, drawn into the canvas', figures.drag.drawn));
  console.log(line('slider dragged at 60 Hz, first frame shown after', figures.drag.shown));
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(work, { recursive: true, force: true });
}
