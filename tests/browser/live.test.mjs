// gauge-preview serve --live in a real browser, driven by a recorded JSBSim
// take-off (tests/live/takeoff.udp, the test aircraft's UDP stream as it
// came): at a few moments the page's pixels equal gauge-preview's picture of
// the same stream read as a flight log through the same map; datagrams that
// do not read leave the page as it was and are told once; a slider tried
// is overridden by the next datagram; the badge says when the stream
// stops; the recording reads back as the stream.
import { spawnSync } from 'node:child_process';
import dgram from 'node:dgram';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  diff, eq, exe, fixtures, grab, idle, launchBrowser, modulePath, ok, openPanel, renderPanel, root, settled, shownValues, slide, startServer, summary,
  winPath,
} from './harness.mjs';

const live = path.join(root, 'tests/live');
const mapFile = path.join(root, 'examples/jsbsim-takeoff.map');
const datagrams = fs.readFileSync(path.join(live, 'takeoff.udp'), 'latin1').split('\n').filter(Boolean);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pelkad-live-test-'));
const panelFile = path.join(work, 'panel.cfg');
fs.copyFileSync(path.join(fixtures, 'six-gauges.cfg'), panelFile);
const recordFile = path.join(work, 'flight.csv');

// The stream as a flight log: the map's columns line as its header, the
// datagrams (less the labels) as its rows.
const columns = /^columns\s+(.*)$/m.exec(fs.readFileSync(mapFile, 'utf8'))[1];
const rows = datagrams.filter((d) => !d.startsWith('<LABELS>'));
const streamCsv = path.join(work, 'stream.csv');
fs.writeFileSync(streamCsv, `${columns}\n${rows.join('\n')}\n`);
const timeOf = (row) => Number(row.split(',')[0]);

// Mistakes on the command line: one line each, and a status.
const taken = dgram.createSocket('udp4');
await new Promise((r) => taken.bind(0, '127.0.0.1', r));
const usage = [
  { name: 'not udp', args: ['--live', 'tcp:5005'], status: 2,
    line: '--live tcp:5005: expected udp:PORT, the UDP port a simulator sends its datagrams to, e.g. --live udp:5005' },
  { name: 'a port past 65535', args: ['--live', 'udp:70000'], status: 2,
    line: '--live udp:70000: expected udp:PORT, the UDP port a simulator sends its datagrams to, e.g. --live udp:5005' },
  { name: 'no names for the values', args: ['--live', 'udp:0'], status: 2,
    line: '--live udp:0 needs the names of the values in the order they come: --live-columns NAME,NAME,... or a line columns NAME,NAME,... in --map FILE' },
  { name: 'columns without --live', args: ['--live-columns', 'time,156'], status: 2, line: '--live-columns names the values of --live, which is not given' },
  { name: 'a recording without --live', args: ['--record', 'x.csv'], status: 2, line: '--record keeps the stream of --live, which is not given' },
  { name: 'a log and a stream', args: ['--live', 'udp:0', '--csv', 'x.csv'], status: 2,
    line: '--csv and --live are two sources of the needles\' values; give one' },
  { name: 'a physical name without a map', args: ['--live', 'udp:0', '--live-columns', 'time,IAS'], status: 2,
    line: '--live-columns: value 2 "IAS" is neither a token number nor time; values in physical units need --map FILE' },
  { name: 'a port taken', args: ['--live', `udp:${taken.address().port}`, '--live-columns', '156'], status: 1,
    line: `cannot listen for --live on 127.0.0.1 udp port ${taken.address().port}: another program listens on it; choose another port` },
];
for (const u of usage) {
  const r = spawnSync(path.join(root, 'tools/wine-run'), [exe, 'serve', winPath(modulePath), '--port', '0', ...u.args], { encoding: 'utf8', timeout: 60000 });
  eq(r.status, u.status, `${u.name}: the status`);
  eq(r.stderr.trim(), `gauge-preview: ${u.line}`, `${u.name}: the message`);
}
taken.close();

const server = await startServer(['--panel', winPath(panelFile), '--live', 'udp:0', '--map', winPath(mapFile), '--record', winPath(recordFile)]);
const udpPort = Number(/live: datagrams of 9 values on udp:(\d+)/.exec(server.output().stdout)?.[1]);
eq(Number.isInteger(udpPort) && udpPort > 0, true, `the live port printed (stdout ${server.output().stdout})`);
const socket = dgram.createSocket('udp4');
const send = (d) => new Promise((r) => socket.send(Buffer.from(d, 'latin1'), udpPort, '127.0.0.1', r));
const liveOf = (page) => page.evaluate(() => window.gaugePanel.values && window.gaugePanel.values.live);

const browser = await launchBrowser();
let sent = 0;
try {
  const { page, errors } = await openPanel(browser, server.url);
  eq(await settled(() => page.evaluate(() => document.getElementById('live').hidden), false, 5000), false, 'the live badge shown');
  eq(await settled(() => page.evaluate(() => document.getElementById('live-text').textContent), `udp:${udpPort}: waiting for the first datagram`, 5000),
    `udp:${udpPort}: waiting for the first datagram`, 'the badge before the first datagram');

  // The stream up to a moment, then a picture of it.
  let next = 0;
  async function playTo(t) {
    while (next < datagrams.length && (datagrams[next].startsWith('<LABELS>') || timeOf(datagrams[next]) <= t)) {
      await send(`${datagrams[next]}\n`);
      next += 1;
      sent += 1;
      if (sent % 20 === 0) await new Promise((r) => setTimeout(r, 5));
    }
  }
  // Before the engine starts, the take-off roll, the rotation, the climb,
  // and power back.
  for (const t of [0.4, 12, 27.8, 36, 52]) {
    await playTo(t);
    const got = await settled(async () => (await liveOf(page))?.time, t);
    eq(got, t, `the moment drawn after the stream up to ${t} s`);
    await idle(page);
    const shot = await grab(page);
    const want = renderPanel(panelFile, {}, path.join(work, `at-${t}`), ['--csv', winPath(streamCsv), '--map', winPath(mapFile), '--from', String(t), '--to', String(t)]);
    const d = diff(shot, want);
    ok(d.count === 0, `the page at ${t} s against gauge-preview --csv of the stream at ${t} s`, 'no pixel differing', `${d.count}:${d.first}`);
  }

  // Datagrams that do not read: the page keeps what it shows.
  const before = await shownValues(page);
  const beforeShot = await grab(page);
  for (const bad of ['1,2,3', `${rows[0]},7`, rows[0].replace(/,[^,]*$/, ',abc'), rows[0].replace(/,[^,]*,/, ',nan,'), 'x'.repeat(65000)]) {
    await send(bad);
    sent += 1;
  }
  await new Promise((r) => setTimeout(r, 300));
  await idle(page);
  eq(JSON.stringify(await shownValues(page)), JSON.stringify(before), 'the values after datagrams that do not read');
  eq(diff(await grab(page), beforeShot).count, 0, 'pixels differing after datagrams that do not read');

  // A datagram from another machine (this one's own outward address, when
  // it has one) is refused and counted, however well it reads.
  const outward = Object.values(os.networkInterfaces()).flat().find((a) => a && a.family === 'IPv4' && !a.internal);
  if (outward) {
    const other = dgram.createSocket('udp4');
    await new Promise((r) => other.bind(0, outward.address, r));
    await new Promise((r) => other.send(`${rows[0]}\n`, udpPort, '127.0.0.1', r));
    other.close();
    await new Promise((r) => setTimeout(r, 300));
    eq(JSON.stringify(await shownValues(page)), JSON.stringify(before), `the values after a datagram from ${outward.address}`);
  }

  // A slider tried, then the rest of the stream: the needles follow the
  // stream again, to its last moment.
  await slide(page, 156, 2000);
  eq((await shownValues(page))['156'], 2000, 'token 156 as the slider left it');
  await playTo(Infinity);
  const last = timeOf(rows[rows.length - 1]);
  eq(await settled(async () => (await liveOf(page))?.time, last), last, 'the last moment drawn');
  await idle(page);
  eq((await liveOf(page)).bad, 5, 'datagrams counted as not read, as the page hears with the next that reads');
  if (outward) eq((await liveOf(page)).refused, 1, 'datagrams from other machines counted');
  ok((await shownValues(page))['156'] !== 2000, 'token 156 after the next datagrams', 'the stream\'s value', 'the slider\'s 2000');
  const wantLast = renderPanel(panelFile, {}, path.join(work, 'last'), ['--csv', winPath(streamCsv), '--map', winPath(mapFile), '--from', String(last), '--to', String(last)]);
  const dl = diff(await grab(page), wantLast);
  ok(dl.count === 0, `the page at the stream's end against gauge-preview --csv at ${last} s`, 'no pixel differing', `${dl.count}:${dl.first}`);

  // The stream stops: after a second the badge says so, the needles hold.
  const held = await shownValues(page);
  const stopped = await settled(() => page.evaluate(() => document.getElementById('live').className), 'stopped', 5000);
  eq(stopped, 'stopped', 'the badge a second after the last datagram');
  ok(/^stopped: no datagram for \d/.test(await page.evaluate(() => document.getElementById('live-text').textContent)), 'the badge\'s words',
    'stopped: no datagram for ...', await page.evaluate(() => document.getElementById('live-text').textContent));
  eq(JSON.stringify(await shownValues(page)), JSON.stringify(held), 'the values once the stream stopped');

  // Record stops the recording --record began, and starts another beside it.
  await page.click('#record');
  const stoppedMsg = await settled(() => page.evaluate(() => document.getElementById('record-status').textContent),
    `recorded ${rows.length} rows to ${winPath(recordFile)}`, 5000);
  eq(stoppedMsg, `recorded ${rows.length} rows to ${winPath(recordFile)}`, 'Record pressed while recording');
  await page.click('#record');
  const second = winPath(recordFile).replace(/\.csv$/, '-2.csv');
  eq(await settled(() => page.evaluate(() => document.getElementById('record-status').textContent), `recording to ${second}`, 5000),
    `recording to ${second}`, 'Record pressed again');
  for (const e of errors) ok(false, 'the page', 'no error', e);
} finally {
  socket.close();
  await browser.close();
}
const end = await server.stop();
eq(end.code, 0, 'the server\'s exit status after Ctrl+C');
const notRead = end.stderr.split('\n').filter((l) => l.includes('not read'));
if (os.networkInterfaces && Object.values(os.networkInterfaces()).flat().some((a) => a && a.family === 'IPv4' && !a.internal))
  ok(/datagrams from [\d.]+:\d+ refused: the live port takes this machine's only/.test(end.stderr), 'the refused sender told', 'a line', end.stderr);
eq(notRead.length, 1, `lines telling of datagrams not read (stderr: ${end.stderr})`);
ok(notRead[0]?.includes('3 values, the columns name 9: "1,2,3"'), 'the first bad datagram told',
  '3 values, the columns name 9: "1,2,3"', notRead[0]);
ok(end.stdout.includes(`--live udp:${udpPort}: ${rows.length} datagrams read, 5 not read`), 'the run\'s summary', `${rows.length} read, 5 not`, end.stdout);

// The recording read back as a log: every datagram that arrived before
// Record was pressed, its values as they came.
const recorded = fs.readFileSync(recordFile, 'utf8').trim().split('\n');
eq(recorded.length, rows.length + 1, 'the recording\'s lines (header and rows)');
const header = recorded[0].split(',');
const names = columns.split(',').map((s) => s.trim());
let same = 0;
for (let i = 0; i < rows.length; i += 1) {
  const cells = rows[i].split(',').map(Number);
  const got = recorded[i + 1].split(',').map(Number);
  if (header.every((h, k) => got[k] === cells[k === 0 ? 0 : names.indexOf(h)])) same += 1;
  else if (same === i) ok(false, `recorded row ${i + 1}`, rows[i], recorded[i + 1]);
}
eq(same, rows.length, 'recorded rows equal to the datagrams');
const t = 36;
const fromRecording = renderPanel(panelFile, {}, path.join(work, 'recorded'), ['--csv', winPath(recordFile), '--map', winPath(mapFile), '--from', String(t), '--to', String(t)]);
const fromStream = renderPanel(panelFile, {}, path.join(work, 'stream'), ['--csv', winPath(streamCsv), '--map', winPath(mapFile), '--from', String(t), '--to', String(t)]);
eq(diff(fromRecording, fromStream).count, 0, `pixels differing between the recording and the stream at ${t} s`);
fs.rmSync(work, { recursive: true, force: true });
process.exit(summary());
