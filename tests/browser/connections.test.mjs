// gauge-preview serve (the Windows build, under Wine) against clients that
// hold connections: ones that send requests and never read the answers, and
// ones that trickle their requests. The page is answered all the same, an
// answer not taken within 10 s closes its connection, and past 64 open
// connections the oldest go first. No browser: raw sockets.
import fs from 'node:fs';
import net from 'node:net';
import { eq, ok, startServer, summary } from './harness.mjs';

// The server's established connections as the system lists them, each
// the bytes it has not sent yet (/proc/net/tcp: local port, state 01).
const serverSockets = () => fs.readFileSync('/proc/net/tcp', 'latin1').split('\n').slice(1)
  .map((l) => l.trim().split(/\s+/))
  .filter((f) => f.length > 4 && Number.parseInt(f[1].split(':')[1], 16) === server.port && f[3] === '01')
  .map((f) => Number.parseInt(f[4].split(':')[0], 16));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const server = await startServer([]);
const host = `Host: 127.0.0.1:${server.port}\r\n`;
let status = 1;

// The page, fetched on a connection of its own: its status line, or what
// went wrong, within `ms`.
const page = (ms) => new Promise((resolve) => {
  const s = net.connect(server.port, '127.0.0.1');
  let got = '';
  const timer = setTimeout(() => { s.destroy(); resolve(`no answer within ${ms} ms`); }, ms);
  s.on('data', (c) => { got += c.toString('latin1'); });
  s.on('error', (e) => { clearTimeout(timer); resolve(`socket error ${e.code}`); });
  s.on('close', () => { clearTimeout(timer); resolve(got.split('\r\n')[0] || 'closed without an answer'); });
  s.on('connect', () => s.write(`GET / HTTP/1.1\r\n${host}Connection: close\r\n\r\n`));
});

// A connection opened and its `first` bytes sent; resolves once connected,
// with a record of whether the server has closed it.
const open = (first) => new Promise((resolve) => {
  const s = net.connect(server.port, '127.0.0.1');
  const c = { s, closed: false, bytes: 0 };
  s.on('data', (d) => { c.bytes += d.length; });
  for (const e of ['end', 'close', 'error']) s.on(e, () => { c.closed = true; });
  s.on('connect', () => { s.write(first); resolve(c); });
});

try {
  // ---- 64 clients that send pipelined requests and never read ----
  const pipelined = `GET /page.js HTTP/1.1\r\n${host}\r\n`.repeat(400);
  const readers = [];
  for (let i = 0; i < 64; i += 1) {
    const c = await open(pipelined);
    c.s.pause();
    readers.push(c);
  }
  const started = Date.now();
  await sleep(1500);
  eq(await page(15000), 'HTTP/1.1 200 OK', 'the page with 64 clients not reading their answers');


  // ---- an answer not taken within 10 s closes its connection ----
  // Each of them has filled its socket's buffers within the first 5 s, and
  // its write deadline has closed it by 15 s (one went for the page). The
  // server's side of the connections, as the system holds them: under Wine
  // a socket only closed while a write is pending stays open with its bytes
  // unsent. (Read again, such a socket would end, so the clients stay paused.)
  await sleep(Math.max(0, started + 17000 - Date.now()));
  const held = serverSockets();
  eq(held.length, 0, 'connections the server holds open 17 s after 64 clients stopped reading');
  if (held.length) console.log(`  one of them with ${Math.max(...held)} bytes unsent`);
  for (const c of readers) c.s.destroy();
  await sleep(500);

  // ---- 80 connections trickling their requests: past 64 the oldest are
  // closed, and the page is answered ----
  const eighty = [];
  for (let i = 0; i < 80; i += 1) eighty.push(await open('GET / HTTP/1.1\r\nX-Slow: '));
  const drip = setInterval(() => { for (const c of eighty) if (!c.s.destroyed) c.s.write('a'); }, 1000);
  await sleep(1500);
  const closed = eighty.map((c, i) => (c.closed ? i : -1)).filter((i) => i >= 0);
  const left = eighty.map((c, i) => (c.closed ? -1 : i)).filter((i) => i >= 0);
  ok(closed.length >= 16 && Math.max(...closed) < Math.min(...left), '80 trickling connections: the closed ones the oldest',
    'at least 16 closed, each older than every one left open', `closed ${JSON.stringify(closed)}`);
  eq(await page(15000), 'HTTP/1.1 200 OK', 'the page with 80 trickling connections');
  clearInterval(drip);
  for (const c of eighty) c.s.destroy();
  status = 0;
} finally {
  const r = await server.stop();
  ok(r.code === 0, 'server stopped by Ctrl-C', 'status 0', `${r.code} ${r.signal} ${r.stderr}`);
}
process.exit(summary() || status);
