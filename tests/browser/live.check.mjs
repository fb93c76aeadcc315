// make live-check: the test aircraft flown by JSBSim for real, in real
// time, streaming to gauge-preview serve --live. At moments of the flight
// the page's needles (each one's direction as the page holds it) are taken
// with the stream's time of the moment drawn; once JSBSim is done, a
// second server plays JSBSim's own CSV output through the same map and
// gives the needles' directions at those times. They must agree: what
// JSBSim sent is what the page shows. Exits non-zero on a difference.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fixtures, launchBrowser, ok, openPanel, root, startServer, summary, winPath } from './harness.mjs';
import { runJsbsim } from '../live/jsbsim.mjs';

const mapFile = path.join(root, 'examples/jsbsim-takeoff.map');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pelkad-live-check-'));
const panelFile = path.join(work, 'panel.cfg');
fs.copyFileSync(path.join(fixtures, 'six-gauges.cfg'), panelFile);
const seconds = Number(process.env.LIVE_CHECK_SECONDS || 40);
// Directions may differ by JSBSim's rounding of its datagrams to seven
// digits, never by more.
const tolerance = 0.01;

const server = await startServer(['--panel', winPath(panelFile), '--live', 'udp:0', '--map', winPath(mapFile)]);
const udpPort = Number(/live: datagrams of \d+ values on udp:(\d+)/.exec(server.output().stdout)?.[1]);
const browser = await launchBrowser();
let failed = false;
try {
  const { page } = await openPanel(browser, server.url);
  const t0 = Date.now();
  const run = runJsbsim({ port: udpPort, rate: 10, realtime: true, end: seconds, timeoutMs: (seconds + 120) * 1000 });
  // The moments: every few seconds of the flight, as the page holds them.
  const samples = [];
  for (let k = 1; k <= 6; k += 1) {
    const due = t0 + (k * seconds * 1000) / 7;
    await new Promise((r) => setTimeout(r, Math.max(0, due - Date.now())));
    const s = await page.evaluate(() => {
      const v = window.gaugePanel.values;
      return v && v.live && { time: v.live.time, rate: v.live.rate, needles: v.needles };
    });
    if (s && s.time !== undefined) samples.push(s);
  }
  await run.done;
  console.log(`live-check: JSBSim flew ${seconds} s in ${((Date.now() - t0) / 1000).toFixed(1)} s; ${samples.length} moments taken from the page` +
    (samples.length ? `, at ${samples.map((s) => s.time).join(', ')} s (${samples[samples.length - 1].rate} datagrams/s)` : ''));
  ok(samples.length >= 5, 'moments taken from the page while JSBSim flew', 'at least 5', samples.length);

  // JSBSim's own CSV, played by another server through the same map.
  const csv = path.join(work, 'takeoff.csv');
  fs.copyFileSync(run.csv, csv);
  run.cleanup();
  const times = fs.readFileSync(csv, 'utf8').trim().split('\n').slice(1).map((l) => Number(l.split(',')[0]));
  const logServer = await startServer(['--panel', winPath(panelFile), '--csv', winPath(csv), '--map', winPath(mapFile)]);
  try {
    const { page: logPage } = await openPanel(browser, logServer.url);
    let worst = 0;
    for (const s of samples) {
      ok(times.some((t) => Math.abs(t - s.time) < 1e-6), `the moment ${s.time} s in JSBSim's CSV`, 'a row at that time', 'none');
      const want = await logPage.evaluate((token, t) => new Promise((resolve, reject) => {
        // The log's values at t: the last values message once the pixels
        // that acknowledge the request have come and the panel is quiet
        // (nothing else drives this server).
        const ws = new WebSocket(`ws://${location.host}/ws?token=${token}`);
        ws.binaryType = 'arraybuffer';
        let last = null;
        let asked = false;
        const timer = setTimeout(() => reject(new Error('no answer in 20 s')), 20000);
        ws.onmessage = (e) => {
          if (typeof e.data === 'string') {
            const m = JSON.parse(e.data);
            if (m.type === 'values') last = m;
            if (m.type === 'hello') { ws.send(`at 7 ${t}`); asked = true; }
            return;
          }
          const head = new Uint32Array(e.data, 0, 6);
          ws.send(`shown ${head[2]}`);
          if (asked && head[1] === 7) setTimeout(() => { clearTimeout(timer); ws.close(); resolve(last.needles); }, 300);
        };
      }), logServer.token, s.time);
      s.needles.forEach((gauge, gi) => gauge.forEach((n, ni) => {
        const w = want[gi][ni];
        const d = Math.abs(n.direction - w.direction);
        worst = Math.max(worst, d);
        ok(d <= tolerance, `gauge ${gi} needle ${ni} (token ${n.token}) at ${s.time} s`, `${w.direction.toFixed(4)} deg (JSBSim's CSV)`,
          `${n.direction.toFixed(4)} deg (the live page)`);
      }));
    }
    console.log(`live-check: largest difference of a needle's direction, the live page against JSBSim's CSV: ${worst.toFixed(5)} deg (allowed ${tolerance})`);
  } finally {
    await logServer.stop();
  }
} catch (e) {
  console.log(`live-check: ${e.message}`);
  failed = true;
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(work, { recursive: true, force: true });
}
const status = summary();
process.exit(failed ? 1 : status);
