// gauge-preview serve in a real browser: the page, its pixels against
// gauge-preview's own pictures, arranging and saving, bad requests, and two
// pages at once. Each section starts its own server on its own copy of the
// panel file, so a failure in one changes nothing that the next sees.
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import {
  diff, eq, fixtures, grab, idle, launchBrowser, ok, renderPanel, section, settled, shownValues, slide, startServer, summary, winPath,
} from './harness.mjs';

const original = fs.readFileSync(path.join(fixtures, 'six-gauges.cfg'), 'latin1');

// The six-gauge panel in the section's folder, and a flight log to play: a
// time column and two tokens. The server is started as a designer would,
// with both.
async function sixGauges(ctx) {
  const panelFile = path.join(ctx.dir, 'panel.cfg');
  fs.writeFileSync(panelFile, original, 'latin1');
  const flightLog = path.join(ctx.dir, 'flight.csv');
  fs.writeFileSync(flightLog, 'time,156,161\r\n0,0,0\r\n1,16384,8000\r\n2,8192,16384\r\n');
  const server = await ctx.serve(['--panel', winPath(panelFile), '--csv', winPath(flightLog)]);
  const a = await ctx.open(server.url);
  const state = await a.page.evaluate(() => window.gaugePanel.state);
  return { panelFile, flightLog, server, a, page: a.page, state };
}

// Where the overlay is on the page, and a drag across it in four steps.
async function dragger(page) {
  const at = await page.evaluate(() => {
    const r = document.getElementById('overlay').getBoundingClientRect();
    return [r.left, r.top];
  });
  const drag = async (from, by) => {
    await page.mouse.move(from[0], from[1]);
    await page.mouse.down();
    for (let i = 1; i <= 4; i += 1) await page.mouse.move(from[0] + (by[0] * i) / 4, from[1] + (by[1] * i) / 4);
    await page.mouse.up();
    await idle(page);
  };
  return { at, drag };
}

// Refused saves are the only errors a page may report.
const withoutRefusedSaves = (errors) => errors.filter((e) => !(/409/.test(e) && /save|Conflict/.test(e)));

const browser = await launchBrowser();
try {
  await section(browser, 'the page of six gauges', async (ctx) => {
    const { page, state, a } = await sixGauges(ctx);
    const dir = ctx.dir;
    eq(state.gauges.map((g) => g.name).join(','), 'RPM,MP,AS,op,Blank,e1', 'gauges of the panel file');
    eq(`${state.width}x${state.height}`, '750x412', 'panel size');
    eq(state.tokens.map((t) => t.token).join(','), '61,69,147,148,156,160,161,305,625,754', 'tokens with sliders');
    // Sweeps run by rising value, also through tables stored falling.
    const sweepOf = (t) => state.tokens.find((x) => x.token === t).sweep.join(',');
    for (const [t, range] of [[161, '0,16384'], [625, '0,100'], [69, '-127,127']]) eq(sweepOf(t), range, `sweep range of token ${t}`);
    eq(await page.evaluate(() => document.querySelector('.token[data-token="160"] .bounds').textContent), '0 … 1,638,400',
      'bounds of token 160 as shown');

    // ---- a slider moves a needle, and only that gauge's pixels ----
    const before = await grab(page);
    await slide(page, 156, 9000);
    const after = await grab(page);
    const mp = state.gauges[1].box;
    const inMp = (x, y) => x >= mp[0] && y >= mp[1] && x < mp[0] + mp[2] && y < mp[1] + mp[3];
    ok(diff(before, after, inMp).count > 50, 'MP slider changes pixels in the MP box', 'more than 50', diff(before, after, inMp).count);
    eq(diff(before, after, (x, y) => !inMp(x, y)).count, 0, 'MP slider changes no pixel outside the MP box');

    // ---- a frame from the page equals gauge-preview --set for the same values ----
    // Every token between table rows, through the sliders.
    for (const t of state.tokens) await slide(page, t.token, t.lower + (t.upper - t.lower) * 0.37);
    const values = await shownValues(page);
    const frame = await grab(page);
    const layout = path.join(dir, 'reference.cfg');
    fs.writeFileSync(layout, original, 'latin1');
    const reference = renderPanel(layout, values, path.join(dir, 'ref1'));
    const d = diff(frame, reference);
    eq(d.count, 0, `pixels differing from gauge-preview --panel --set${d.first}`);
    eq(a.errors.join('; '), '', 'console errors of the page');
  });

  await section(browser, 'arranging', async (ctx) => {
    const { page, a } = await sixGauges(ctx);
    // ---- dragging a gauge changes its line; the frame follows ----
    const { at, drag } = await dragger(page);
    // Exact places first: no alignment with the other gauges.
    await page.click('#align');
    await drag([at[0] + 255, at[1] + 115], [23, 17]);
    await settled(() => page.evaluate(() => window.gaugePanel.state.gauges[1].box.join(',')), '203,57,151,151');
    const moved = await page.evaluate(() => window.gaugePanel.state.gauges[1]);
    eq(moved.box.join(','), '203,57,151,151', 'MP box after a drag by (23, 17)');
    eq(moved.line, 'gauge01=Pelkad!MP,  203,  57, 151, 151', 'MP line after the drag');
    const shownLine = await page.evaluate(() => document.querySelectorAll('#lines div')[1].textContent);
    eq(shownLine, '12: gauge01=Pelkad!MP,  203,  57, 151, 151', 'MP line shown beside the panel');
    const values = await shownValues(page);
    const layout = path.join(ctx.dir, 'reference.cfg');
    fs.writeFileSync(layout, original.replace('gauge01=Pelkad!MP,  180,  40,', 'gauge01=Pelkad!MP,  203,  57,'), 'latin1');
    const d2 = diff(await grab(page), renderPanel(layout, values, path.join(ctx.dir, 'ref2')));
    eq(d2.count, 0, `pixels differing from gauge-preview after the drag${d2.first}`);

    // On the 10 px grid a drag by (4, 6) lands on it; with Alt held, where
    // the pointer takes it. Each undone with Ctrl+Z.
    await page.select('#snap', '10');
    for (const [what, keys, box] of [['on the 10 px grid', [], '210,60,151,151'], ['on the 10 px grid with Alt held', ['Alt'], '207,63,151,151']]) {
      for (const k of keys) await page.keyboard.down(k);
      await drag([at[0] + 278, at[1] + 132], [4, 6]);
      for (const k of keys) await page.keyboard.up(k);
      eq(await page.evaluate(() => window.gaugePanel.state.gauges[1].box.join(',')), box, `MP box after a drag by (4, 6) ${what}`);
      await page.keyboard.down('Control');
      await page.keyboard.press('z');
      await page.keyboard.up('Control');
      await idle(page);
      eq(await settled(() => page.evaluate(() => window.gaugePanel.state.gauges[1].box.join(',')), '203,57,151,151'), '203,57,151,151',
        `MP box after Ctrl+Z of the drag ${what}`);
    }
    await page.select('#snap', '1');

    // Shift+click selects RPM with MP; dragged 40 px left, they stop together
    // at the panel's left edge, 20 px on, and keep their places to each other.
    const boxesNow = () => page.evaluate(() => [0, 1].map((i) => window.gaugePanel.state.gauges[i].box.join(',')).join(' '));
    await page.mouse.click(at[0] + 80, at[1] + 100);
    await page.keyboard.down('Shift');
    await page.mouse.click(at[0] + 278, at[1] + 132);
    await page.keyboard.up('Shift');
    await drag([at[0] + 80, at[1] + 100], [-40, 0]);
    eq(await boxesNow(), '0,40,148,155 183,57,151,151', 'RPM and MP dragged together past the left edge');
    await page.keyboard.press('ArrowLeft');
    await idle(page);
    eq(await boxesNow(), '0,40,148,155 183,57,151,151', 'RPM and MP at the left edge after ArrowLeft');
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await page.keyboard.up('Control');
    await idle(page);
    eq(await settled(boxesNow, '20,40,148,155 203,57,151,151'), '20,40,148,155 203,57,151,151', 'RPM and MP after Ctrl+Z of the drag');

    // A corner handle resizes: Blank's bottom-right corner by (10, 6).
    await drag([at[0] + 148, at[1] + 348], [10, 6]);
    eq(await page.evaluate(() => window.gaugePanel.state.gauges[4].line), 'gauge04=Pelkad!Blank, 20, 220, 138, 134',
      'Blank line after resizing');
    // The arrow keys nudge the gauge last touched: right 1 + 10, then back.
    await page.keyboard.press('ArrowRight');
    await page.keyboard.down('Shift');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.up('Shift');
    await idle(page);
    eq(await page.evaluate(() => window.gaugePanel.state.gauges[4].line), 'gauge04=Pelkad!Blank, 31, 220, 138, 134',
      'Blank line after the arrow keys');
    for (let i = 0; i < 11; i += 1) await page.keyboard.press('ArrowLeft');
    await idle(page);
    eq(a.errors.join('; '), '', 'console errors of the page');
  });

  await section(browser, 'saving', async (ctx) => {
    // The panel file is a link to a file that only its owner may write and its
    // group read, as a designer's checkout may have it: saving keeps both.
    const panelFile = path.join(ctx.dir, 'panel.cfg');
    const realFile = path.join(ctx.dir, 'real', 'panel.cfg');
    fs.mkdirSync(path.dirname(realFile));
    fs.writeFileSync(realFile, original, 'latin1');
    fs.symlinkSync(path.join('real', 'panel.cfg'), panelFile);
    const server = await ctx.serve(['--panel', winPath(panelFile)]);
    const a = await ctx.open(server.url);
    const page = a.page;
    const { at, drag } = await dragger(page);
    // Exact places: no alignment with the other gauges.
    await page.click('#align');
    // MP moved and Blank resized, as a designer's drags would.
    await page.evaluate(() => window.gaugePanel.move(1, [203, 57, 151, 151]));
    await page.evaluate(() => window.gaugePanel.move(4, [20, 220, 138, 134]));
    await idle(page);
    // ---- saving rewrites the moved lines only, keeps a backup ----
    await page.click('#save');
    await page.waitForFunction(() => !document.getElementById('save-status').textContent.startsWith('saving'));
    const saved = fs.readFileSync(panelFile, 'latin1');
    const expected = original.replace('gauge01=Pelkad!MP,  180,  40, 151, 151', 'gauge01=Pelkad!MP,  203,  57, 151, 151')
      .replace('gauge04=Pelkad!Blank, 20, 220, 128, 128', 'gauge04=Pelkad!Blank, 20, 220, 138, 134');
    eq(saved, expected, 'saved panel file (every other byte kept)');
    eq(fs.lstatSync(panelFile).isSymbolicLink() && fs.readlinkSync(panelFile), path.join('real', 'panel.cfg'), 'panel file still a link after saving');
    eq(fs.readFileSync(realFile, 'latin1'), expected, 'the file the link names holds the new text');
    eq(fs.existsSync(`${panelFile}.bak`) && fs.readFileSync(`${panelFile}.bak`, 'latin1'), original, 'backup holds the file as loaded');
    eq([...fs.readdirSync(ctx.dir), ...fs.readdirSync(path.dirname(realFile))].filter((f) => f.endsWith('.saving')).length, 0, 'no temporary file left beside it');
    eq(await page.evaluate(() => window.gaugePanel.state.gauges.some((g) => g.moved)), false, 'no line marked moved after saving');

    // ---- a file changed on disk is not overwritten ----
    eq(a.errors.join('; '), '', 'console errors of the first page before a save is refused');
    const edited = `${saved}; tuned by hand\r\n`;
    fs.writeFileSync(panelFile, edited, 'latin1');
    await drag([at[0] + 278, at[1] + 132], [5, 0]);
    const refused = await page.evaluate(async () => {
      const r = await fetch('/save', { method: 'POST', headers: { Authorization: `Bearer ${window.gaugePanel.token}` } });
      return [r.status, (await r.json()).message];
    });
    eq(refused[0], 409, 'save after the file changed on disk: status');
    ok(/changed on disk/.test(refused[1]), 'save after the file changed on disk: message', 'it to say so', refused[1]);
    eq(fs.readFileSync(panelFile, 'latin1'), edited, 'file changed on disk left as it was');
    // Put back as saved, it saves again: MP's line, found anew after the first save.
    fs.writeFileSync(panelFile, saved, 'latin1');
    eq(await page.evaluate(async () => (await fetch('/save', { method: 'POST', headers: { Authorization: `Bearer ${window.gaugePanel.token}` } })).status), 200, 'second save: status');
    eq(fs.readFileSync(panelFile, 'latin1'), saved.replace('gauge01=Pelkad!MP,  203,  57,', 'gauge01=Pelkad!MP,  208,  57,'),
      'second save rewrites MP again');

    // Refused again, Reload takes in the file's new text and keeps the move,
    // which Save then writes into it.
    const edited2 = `; tuned by hand again\r\n${fs.readFileSync(panelFile, 'latin1')}`;
    fs.writeFileSync(panelFile, edited2, 'latin1');
    await drag([at[0] + 283, at[1] + 132], [0, 4]);
    await page.click('#save');
    await page.waitForFunction(() => !document.getElementById('save-status').textContent.startsWith('saving'));
    eq(fs.readFileSync(panelFile, 'latin1'), edited2, 'file changed on disk again left as it was');
    eq(await page.evaluate(() => document.getElementById('reload').className), 'wanted', 'Reload offered after the refusal');
    await page.click('#reload');
    await page.waitForFunction(() => !document.getElementById('save-status').textContent.startsWith('reloading'));
    await idle(page);
    eq(await page.evaluate(() => document.getElementById('save-status').textContent),
      `reloaded ${winPath(panelFile)}; kept your moves of 1 gauge`, 'message after Reload');
    eq(await page.evaluate(() => document.querySelectorAll('#lines div')[1].textContent), '13: gauge01=Pelkad!MP,  208,  61, 151, 151',
      'MP line after Reload (one line further down, the move kept)');
    await page.click('#save');
    await page.waitForFunction(() => !document.getElementById('save-status').textContent.startsWith('saving'));
    eq(fs.readFileSync(panelFile, 'latin1'), edited2.replace('gauge01=Pelkad!MP,  208,  57,', 'gauge01=Pelkad!MP,  208,  61,'),
      'save after Reload: the hand edit and the move');
    // The refused saves are the only errors the page reported.
    eq(withoutRefusedSaves(a.errors).join('; '), '', 'console errors of the page besides the refused saves');
  });

  await section(browser, 'requests the server refuses', async (ctx) => {
    const { server, page, a } = await sixGauges(ctx);
    // ---- bad requests get their error; the server lives on ----
    const raw = (bytes) => new Promise((resolve) => {
      const s = net.connect(server.port, '127.0.0.1');
      let got = '';
      s.on('data', (c) => { got += c.toString('latin1'); });
      s.on('error', (e) => resolve(`socket error ${e.code}: ${got}`));
      s.on('close', () => resolve(got));
      s.write(bytes);
    });
    const host = `Host: 127.0.0.1:${server.port}\r\n`;
    const upgrade = 'Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n';
    const requests = [
      ['a path outside the page', `GET /../../../../etc/passwd HTTP/1.1\r\n${host}\r\n`, 404],
      ['an encoded path outside the page', `GET /%2e%2e/%2e%2e/windows/win.ini HTTP/1.1\r\n${host}\r\n`, 404],
      ['an oversized request line', `GET /${'a'.repeat(3000)} HTTP/1.1\r\n${host}\r\n`, 414],
      ['a request line of 2,053 bytes', `GET /${'a'.repeat(2039)} HTTP/1.1\r\n${host}\r\n`, 414],
      ['a chunk-size line that never ends', `POST /save HTTP/1.1\r\n${host}Transfer-Encoding: chunked\r\n\r\n${'0'.repeat(40000)}`, 400],
      ['a chunk extension that never ends', `POST /save HTTP/1.1\r\n${host}Transfer-Encoding: chunked\r\n\r\n1;${'x'.repeat(40000)}`, 400],
      ['trailers that never end', `POST /save HTTP/1.1\r\n${host}Transfer-Encoding: chunked\r\n\r\n0\r\n${'X-T: y\r\n'.repeat(5000)}`, 400],
      ['a save without the token', `POST /save HTTP/1.1\r\n${host}Content-Length: 0\r\n\r\n`, 403],
      ['a save with another token', `POST /save HTTP/1.1\r\n${host}Authorization: Bearer ${'0'.repeat(32)}\r\nContent-Length: 0\r\n\r\n`, 403],
      ['a save from another site\'s page (Referer only)',
        `POST /save HTTP/1.1\r\n${host}Authorization: Bearer ${server.token}\r\nReferer: http://panel.example/x\r\nContent-Length: 0\r\n\r\n`, 403],
      ['a save from another port of our host',
        `POST /save HTTP/1.1\r\n${host}Authorization: Bearer ${server.token}\r\nOrigin: http://127.0.0.1:${server.port + 1}\r\nContent-Length: 0\r\n\r\n`, 403],
      ['a WebSocket from another port of our host', `GET /ws?token=${server.token} HTTP/1.1\r\n${host}Origin: http://127.0.0.1:${server.port + 1}\r\n${upgrade}\r\n`, 403],
      ['an oversized header', `GET / HTTP/1.1\r\n${host}X-Fill: ${'a'.repeat(12000)}\r\n\r\n`, 431],
      ['an oversized body', `POST /save HTTP/1.1\r\n${host}Content-Length: 100000\r\n\r\n${'x'.repeat(100000)}`, 413],
      ['an oversized chunked body', `POST /save HTTP/1.1\r\n${host}Transfer-Encoding: chunked\r\n\r\n11170\r\n${'x'.repeat(70000)}\r\n0\r\n\r\n`, 413],
      ['a malformed request', 'HELLO THERE\r\n\r\n', 400],
      ['two Host headers', `GET / HTTP/1.1\r\n${host}Host: panel.example:${server.port}\r\n\r\n`, 400],
      ['the page with a query', `GET /?x=1 HTTP/1.1\r\n${host}Connection: close\r\n\r\n`, 200],
      ['another method', `DELETE / HTTP/1.1\r\n${host}\r\n`, 405],
      ['another site\'s Host', `GET / HTTP/1.1\r\nHost: panel.example:${server.port}\r\n\r\n`, 403],
      ['no Host', 'GET / HTTP/1.1\r\n\r\n', 403],
      ['a WebSocket from another site\'s page', `GET /ws HTTP/1.1\r\n${host}Origin: http://panel.example\r\n${upgrade}\r\n`, 403],
    ];
    // A page that stops reading: its connection is closed once it owes the
    // word that it drew a picture for longer than 10 s.
    const stalled = new Promise((resolve) => {
      const sock = net.connect(server.port, '127.0.0.1');
      let ended = false;
      let bytes = 0;
      for (const e of ['end', 'close', 'error']) sock.on(e, () => { ended = true; });
      let paused = false;
      sock.on('data', (c) => { bytes += c.length; if (bytes > 200 && !paused) paused = true, sock.pause(); });
      sock.on('connect', () => sock.write(`GET /ws?token=${server.token} HTTP/1.1\r\n${host}${upgrade}\r\n`));
      setTimeout(() => {
        sock.resume();
        setTimeout(() => { resolve(ended); sock.destroy(); }, 3000);
      }, 14000);
    });
    for (const [what, bytes, code] of requests) {
      const r = await raw(bytes);
      ok(r.startsWith(`HTTP/1.1 ${code} `), what, code, r.split('\r\n')[0].slice(0, 80));
    }
    // No page of another site may frame this one.
    const framed = await raw(`GET / HTTP/1.1\r\n${host}Connection: close\r\n\r\n`);
    ok(/\r\nX-Frame-Options: DENY\r\n/i.test(framed), 'X-Frame-Options of the page', 'DENY', framed.split('\r\n\r\n')[0]);
    ok(/\r\nContent-Security-Policy: [^\r]*frame-ancestors 'none'/i.test(framed), 'Content-Security-Policy of the page', "frame-ancestors 'none'",
      framed.split('\r\n\r\n')[0]);

    // Slow clients cannot hold the server: past 64 connections the oldest one
    // still sending its request is closed for each new one, and a page still
    // loads with 80 connections open, each trickling its request a byte a
    // second.
    const idleSockets = [];
    const trickles = [];
    const busy = Promise.all(Array.from({ length: 80 }, (_, i) => new Promise((resolve) => {
      const s = net.connect(server.port, '127.0.0.1');
      idleSockets.push(s);
      let got = '';
      s.on('data', (c) => { got += c.toString('latin1'); });
      s.on('error', () => resolve('error'));
      s.on('close', () => resolve(got === '' ? 'closed' : got.split('\r\n')[0]));
      s.on('connect', () => {
        s.write('GET / HTTP/1.1\r\nX-Slow: ');
        trickles.push(setInterval(() => { if (!s.destroyed) s.write('a'); }, 1000));
      });
      setTimeout(() => resolve('open'), 3000 + i);
    })));
    await new Promise((r) => setTimeout(r, 1000));
    const pageWhileBusy = await raw(`GET / HTTP/1.1\r\n${host}Connection: close\r\n\r\n`);
    const idleResults = await busy;
    for (const t of trickles) clearInterval(t);
    for (const s of idleSockets) s.destroy();
    ok(pageWhileBusy.startsWith('HTTP/1.1 200 '), 'the page with 80 trickling requests open', 200, pageWhileBusy.split('\r\n')[0]);
    const evicted = idleResults.filter((r) => r === 'closed').length;
    ok(evicted >= 16 && evicted + idleResults.filter((r) => r === 'open').length === 80,
      '80 trickling requests: the oldest closed past 64 open, the rest open', 'at least 16 closed, none answered',
      `${evicted} closed of ${JSON.stringify([...new Set(idleResults)])}`);

    // Malformed WebSocket messages close that socket with a code.
    const closes = await page.evaluate(async () => {
      const close = (payload) => new Promise((resolve) => {
        const s = new WebSocket(`ws://${location.host}/ws?token=${window.gaugePanel.token}`);
        s.onopen = () => s.send(payload);
        s.onclose = (e) => resolve(e.code);
      });
      return {
        text: await close('jump 1 2'),
        token: await close('set 1 99999 5'),
        value: await close('set 1 156 lots'),
        inf: await close('set 1 156 inf'),
        hex: await close('set 1 156 0x10'),
        huge: await close('set 1 156 1e999'),
        move: await close('move 1 0 -5 0 10 10'),
        binary: await close(new Uint8Array([1, 2, 3])),
        big: await close(`set 1 156 ${'9'.repeat(8000)}`),
      };
    });
    const closeCodes = [['not a request', 'text', 1007], ['an unknown token', 'token', 1007], ['a value that is no number', 'value', 1007],
      ['an infinite value', 'inf', 1007], ['a hexadecimal value', 'hex', 1007], ['a value past the double range', 'huge', 1007],
      ['a place outside the panel', 'move', 1007], ['a binary message', 'binary', 1003], ['a message over 4 KiB', 'big', 1009]];
    for (const [what, key, code] of closeCodes) eq(closes[key], code, `WebSocket close code for ${what}`);

    eq(Object.entries(await shownValues(page)).filter(([, v]) => typeof v !== 'number').map(([t]) => t).join(','), '',
      'tokens whose value is no number after the refused messages');

    // The page still works.
    eq(await page.evaluate(() => window.gaugePanel.connected), true, 'page still connected after the bad requests');
    const b1 = await grab(page);
    await slide(page, 161, 3000);
    ok(diff(b1, await grab(page)).count > 0, 'slider still moves a needle after the bad requests', 'pixels changed', 'none');

    eq(await stalled, true, 'a page that stopped reading, closed after 10 s');
    eq(a.errors.join('; '), '', 'console errors of the page');
  });

  await section(browser, 'a page opened without the token', async (ctx) => {
    const { server, page, a } = await sixGauges(ctx);
    // ---- a page opened without the token only watches ----
    // A drag, a slider, the arrow keys, Ctrl+Z and Sweep there change nothing
    // and keep its connection (the server closes one that sends a change).
    {
      const w = await ctx.open(server.url.replace(/\?token=.*/, ''));
      const wAt = await w.page.evaluate(() => { const r = document.getElementById('overlay').getBoundingClientRect(); return [r.left, r.top]; });
      await w.page.mouse.move(wAt[0] + 283, wAt[1] + 132);
      await w.page.mouse.down();
      await w.page.mouse.move(wAt[0] + 300, wAt[1] + 140);
      await w.page.mouse.up();
      await w.page.keyboard.press('ArrowRight');
      await w.page.keyboard.down('Control');
      await w.page.keyboard.press('z');
      await w.page.keyboard.up('Control');
      await w.page.evaluate(() => {
        const s = document.querySelector('.token[data-token="156"] input[type=range]');
        s.value = '12000';
        s.dispatchEvent(new Event('input', { bubbles: true }));
        document.getElementById('sweep').click();
      });
      await w.page.evaluate(() => new Promise((r) => { let n = 0; const f = () => (++n < 10 ? requestAnimationFrame(f) : r()); requestAnimationFrame(f); }));
      // What the first page does next reaches the watching page after anything
      // the watching page sent.
      await slide(page, 161, 3500);
      await w.page.waitForFunction(() => window.gaugePanel.values.values[161] === 3500 || !window.gaugePanel.connected, { timeout: 15000 }).catch(() => {});
      eq(await w.page.evaluate(() => window.gaugePanel.drops), 0, 'connections the watching page lost to a drag, keys, Ctrl+Z, a slider and Sweep');
      eq(await w.page.evaluate(() => ['sweep', 'play', 'scrub'].filter((id) => !document.getElementById(id).disabled)
        .concat([...document.querySelectorAll('.token input')].filter((i) => !i.disabled).map((i) => i.getAttribute('aria-label'))).join(', ')),
      '', 'controls the watching page leaves enabled');
    eq(await w.page.evaluate(() => [...document.querySelectorAll('#toolbar [role=group]:not([aria-label=Zoom]) button, #palette-box input, '
      + '#palette-box button, #properties input, #window-box input, #window-box select, #window-box button, #undo, #redo, #save, #reload')]
      .filter((el) => !el.matches(':disabled')).map((el) => el.id).join(', ')), '', 'editing controls the watching page leaves enabled');
      eq(w.errors.join('; '), '', 'console errors of the watching page');
    }
    eq(a.errors.join('; '), '', 'console errors of the page with the token');
  });

  await section(browser, 'two pages at once', async (ctx) => {
    const { server, page, a } = await sixGauges(ctx);
    // ---- two pages at once both update ----
    const b = await ctx.open(server.url);
    const same = async (what) => {
      await idle(page);
      await idle(b.page);
      await b.page.waitForFunction((v) => JSON.stringify(window.gaugePanel.values.values) === v, { timeout: 10000 },
        JSON.stringify(await shownValues(page))).catch(() => {});
      await page.waitForFunction((v) => JSON.stringify(window.gaugePanel.values.values) === v, { timeout: 10000 },
        JSON.stringify(await shownValues(b.page))).catch(() => {});
      await new Promise((r) => setTimeout(r, 200));
      const d3 = diff(await grab(page), await grab(b.page));
      eq(d3.count, 0, `pixels differing between the two pages ${what}${d3.first}`);
    };
    await same('when the second opens');
    const bBefore = await grab(b.page);
    await slide(page, 625, 40);
    await same('after a slider moved in the first');
    ok(diff(bBefore, await grab(b.page)).count > 0, 'the second page updates from the first', 'pixels changed', 'none');
    await slide(b.page, 160, 5);
    await same('after a slider moved in the second');
    for (const [who, p] of [['first', a], ['second', b]]) eq(p.errors.join('; '), '', `console errors of the ${who} page`);
  });

  await section(browser, 'values say which request they include', async (ctx) => {
    // Values may come after the pixels that acknowledge a set; each says
    // the last of this page's requests drawn, so a page can tell values
    // that lag. Two sets go out back to back and the picture is marked
    // shown only a little later: the case where values lag the pixels.
    const { page } = await sixGauges(ctx);
    const wrong = await page.evaluate(async () => {
      const s = new WebSocket(`ws://${location.host}/ws?token=${window.gaugePanel.token}`);
      s.binaryType = 'arraybuffer';
      const setTo = new Map();  // request number -> the value it set
      const out = [];
      let sent = 0, valuesSeq = -1;
      const set = () => {
        sent += 1;
        setTo.set(sent, 1000 + sent * 97);
        s.send(`set ${sent} 156 ${setTo.get(sent)}`);
      };
      const ended = await new Promise((resolve) => {
        setTimeout(() => resolve(`no values of request ${sent} within 20 s`), 20000);
        s.onclose = (e) => resolve(`closed (${e.code})`);
        s.onmessage = (e) => {
          if (typeof e.data === 'string') {
            const m = JSON.parse(e.data);
            if (m.type !== 'values') return;
            if (typeof m.seq !== 'number') return resolve(`values without a seq: ${e.data.slice(0, 40)}`);
            if (m.seq < valuesSeq) out.push(`values of request ${m.seq} after those of ${valuesSeq}`);
            valuesSeq = m.seq;
            // The value of the request named, or of a later one.
            const fine = [...setTo].filter(([n]) => n >= m.seq).map(([, v]) => v);
            if (m.seq > 0 && !fine.includes(m.values['156'])) out.push(`values of request ${m.seq} (${setTo.get(m.seq)}) with 156 at ${m.values['156']}`);
            if (sent >= 40 && valuesSeq === sent) resolve('');
            return;
          }
          const [, acked, frame] = new Uint32Array(e.data, 0, 3);
          if (acked === sent && sent < 40) set(), set();
          setTimeout(() => s.send(`shown ${frame}`), 15);
        };
      });
      s.close();
      return [ended, ...out].filter(Boolean).join('; ');
    });
    eq(wrong, '', 'values against the requests they say they include');
  });

  await section(browser, 'the flight log', async (ctx) => {
    const { page, a, flightLog } = await sixGauges(ctx);
    // ---- the flight log plays and scrubs ----
    // (in the tab in front: a tab behind gets no animation frames)
    await page.bringToFront();
    eq(await page.evaluate(() => document.getElementById('log-status').textContent), `${winPath(flightLog)}: 3 rows, tokens 156, 161`,
      'flight log shown');
    await page.evaluate(() => {
      const s = document.getElementById('scrub');
      s.value = '250';
      s.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await idle(page);
    const shown = async () => { const s = await shownValues(page); return `${s[156]},${s[161]}`; };
    const fields = () => page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.token')]
      .map((d) => [d.dataset.token, d.querySelector('input[type=number]').value])));
    const inFields = async () => { const s = await fields(); return `${s[156]},${s[161]}`; };
    eq(await settled(shown, '8192,4000'), '8192,4000', 'values a quarter through the log (0.5 s of 2 s, between its first rows)');
    eq(await settled(inFields, '8192,4000'), '8192,4000', 'number fields a quarter through the log');
    await page.select('#speed', '10');
    await page.click('#play');
    await page.waitForFunction(() => document.getElementById('play').textContent === 'Play', { timeout: 10000 });
    await idle(page);
    eq(await settled(shown, '8192,16384'), '8192,16384', 'values at the end of the log after playing');
    eq(await settled(inFields, '8192,16384'), '8192,16384', 'number fields at the end of the log after playing');
    eq(a.errors.join('; '), '', 'console errors of the page');
  });

  await section(browser, 'sweep', async (ctx) => {
    const { page, a, state } = await sixGauges(ctx);
    const fields = () => page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.token')]
      .map((d) => [d.dataset.token, d.querySelector('input[type=number]').value])));
    let f;
    // ---- sweep runs every needle across its table ----
    const still = await shownValues(page);
    await page.click('#sweep');
    await new Promise((r) => setTimeout(r, 700));
    await page.click('#sweep');
    await idle(page);
    const swept = await shownValues(page);
    const unmoved = state.tokens.filter((t) => t.sweep && swept[t.token] === still[t.token]).map((t) => t.token);
    eq(unmoved.join(','), '', 'tokens the sweep left where they were');
    // The fields follow the sweep, rounded as each token's face reading needs.
    const offFields = async () => {
      const now = await shownValues(page);
      f = await fields();
      return state.tokens.filter((t) => f[t.token] !== String(Number(Number(now[t.token]).toFixed(t.decimals))))
        .map((t) => `${t.token}: ${f[t.token]} for ${now[t.token]}`).join('; ');
    };
    eq(await settled(offFields, ''), '', 'number fields not showing the swept values');
    eq(state.tokens.map((t) => `${t.token}:${t.decimals}`).join(' '), '61:1 69:1 147:0 148:0 156:0 160:0 161:0 305:2 625:1 754:1',
      'decimals each token\'s field shows');
    eq(a.errors.join('; '), '', 'console errors of the page');
  });

  await section(browser, 'two windows, another module\'s gauge, the code page, planted links', async (ctx) => {
    const dir = path.join(ctx.dir, 'two');
    fs.mkdirSync(dir);
    const cfg = path.join(dir, 'panel.cfg');
    const text = '[Window00]\r\nsize_mm=400,300\r\nfile=back.bmp\r\ngauge00=Pelkad!MP, 10, 10, 151, 151 ; F\xFChrer\r\n'
      + 'gauge01=Clock!Clock, 200, 20, 80, 80\r\n\r\n[Window01]\r\nsize_mm=300,340\r\ngauge00=Pelkad!op, 0, 0, 250, 330\r\n'
      + '\r\n[Window02]\r\nsize_mm=100,100\r\ngauge00=Clock!Clock, 10, 10, 80, 80\r\n';
    fs.writeFileSync(cfg, text, 'latin1');
    // The window's background: a 24-bit bitmap beside the file.
    const bw = 400; const bh = 300; const stride = Math.ceil((bw * 3) / 4) * 4;
    const bmp = Buffer.alloc(54 + stride * bh);
    bmp.write('BM', 0, 'latin1'); bmp.writeUInt32LE(bmp.length, 2); bmp.writeUInt32LE(54, 10); bmp.writeUInt32LE(40, 14);
    bmp.writeInt32LE(bw, 18); bmp.writeInt32LE(bh, 22); bmp.writeUInt16LE(1, 26); bmp.writeUInt16LE(24, 28);
    for (let y = 0; y < bh; y += 1)
      for (let x = 0; x < bw; x += 1) bmp.set([40 + (x % 50), 60, 90 + (y % 80)], 54 + y * stride + x * 3);
    fs.writeFileSync(path.join(dir, 'back.bmp'), bmp);
    // Links planted under the backup's name and the old temporary name.
    const victims = path.join(ctx.dir, 'victims');
    fs.mkdirSync(victims);
    for (const v of ['bak-target', 'saving-target']) fs.writeFileSync(path.join(victims, v), `${v} untouched\n`);
    fs.symlinkSync(path.join(victims, 'bak-target'), `${cfg}.bak`);
    fs.symlinkSync(path.join(victims, 'saving-target'), `${cfg}.saving`);

    let two = await ctx.serve(['--panel', winPath(cfg)]);
    const t = await ctx.open(two.url);
    const st = await t.page.evaluate(() => window.gaugePanel.state);
    eq(st.windows.join(','), 'Window00,Window01,Window02', 'windows of the two-window panel (and one of another module\'s gauge)');
    eq(`${st.window}: ${st.gauges.map((g) => `${g.name}${g.ours ? '' : ' (not ours)'}`).join(', ')}`, 'Window00: MP, Clock!Clock (not ours)',
      'the window shown first');
    eq(st.gauges[0].line, 'gauge00=Pelkad!MP, 10, 10, 151, 151 ; F\u00fchrer', 'a line in the Windows code page, as UTF-8');
    eq(JSON.stringify(st.background), '{"file":"back.bmp","found":true}', 'the window\'s background');
    const ref = (w, n) => renderPanel(cfg, {}, path.join(ctx.dir, `two-${n}`), ['--window', w]);
    let d = diff(await grab(t.page), ref('Window00', 1));
    eq(d.count, 0, `pixels of Window00 (its background drawn) differing from gauge-preview${d.first}`);

    // Another module's gauge moves like ours; Ctrl+Z and Ctrl+Shift+Z.
    const line = async (i) => t.page.evaluate((k) => window.gaugePanel.state.gauges[k].line, i);
    await t.page.evaluate(() => window.gaugePanel.move(1, [210, 30, 80, 80]));
    await idle(t.page);
    eq(await line(1), 'gauge01=Clock!Clock, 210, 30, 80, 80', 'another module\'s line after a move');
    await t.page.focus('#overlay');
    const keys = async (...k) => {
      for (const x of k.slice(0, -1)) await t.page.keyboard.down(x);
      await t.page.keyboard.press(k[k.length - 1]);
      for (const x of k.slice(0, -1).reverse()) await t.page.keyboard.up(x);
      await t.page.evaluate(() => window.gaugePanel.undo && new Promise((r) => setTimeout(r, 50)));
      await idle(t.page);
    };
    await keys('Control', 'z');
    eq(await line(1), 'gauge01=Clock!Clock, 200, 20, 80, 80', 'after Ctrl+Z');
    await keys('Control', 'Shift', 'Z');
    eq(await line(1), 'gauge01=Clock!Clock, 210, 30, 80, 80', 'after Ctrl+Shift+Z');

    // The picker switches windows; the moves of the other stay.
    await t.page.select('#window', 'Window01');
    await t.page.waitForFunction(() => window.gaugePanel.state.window === 'Window01', { timeout: 10000 });
    await idle(t.page);
    eq((await t.page.evaluate(() => window.gaugePanel.state.gauges.map((g) => g.name))).join(','), 'op', 'gauges of Window01');
    d = diff(await grab(t.page), ref('Window01', 2));
    eq(d.count, 0, `pixels of Window01 differing from gauge-preview${d.first}`);
    // A window of another module's gauge alone has nothing to sweep.
    await t.page.select('#window', 'Window02');
    await t.page.waitForFunction(() => window.gaugePanel.state.window === 'Window02', { timeout: 10000 });
    await idle(t.page);
    await t.page.click('#sweep');
    await t.page.evaluate(() => new Promise((r) => { let n = 0; const f = () => (++n < 10 ? requestAnimationFrame(f) : r()); requestAnimationFrame(f); }));
    await t.page.click('#sweep');
    await t.page.evaluate(() => window.gaugePanel.redo());
    await idle(t.page);
    eq(await t.page.evaluate(() => window.gaugePanel.drops), 0, 'connections lost to Sweep in a window of another module\'s gauge alone');
    await t.page.waitForFunction(() => window.gaugePanel.connected, { timeout: 30000 });
    await t.page.select('#window', 'Window00');
    await t.page.waitForFunction(() => window.gaugePanel.state.window === 'Window00', { timeout: 10000 });
    await idle(t.page);
    eq(await line(1), 'gauge01=Clock!Clock, 210, 30, 80, 80', 'a move kept across a window switch');

    // Saving: a new file beside, renamed over; the planted links left as they were.
    const inode = fs.statSync(cfg).ino;
    eq(await t.page.evaluate(async () => (await fetch('/save', { method: 'POST', headers: { Authorization: `Bearer ${window.gaugePanel.token}` } })).status),
      200, 'save of the two-window panel');
    eq(fs.readFileSync(cfg, 'latin1'), text.replace('Clock!Clock, 200, 20,', 'Clock!Clock, 210, 30,'), 'saved, the code page\'s byte kept');
    ok(fs.statSync(cfg).ino !== inode, 'the saved file is a new file renamed into place', `an inode other than ${inode}`, fs.statSync(cfg).ino);
    for (const v of ['bak-target', 'saving-target'])
      eq(fs.readFileSync(path.join(victims, v), 'latin1'), `${v} untouched\n`, `the file a planted link names (${v})`);
    eq(fs.lstatSync(`${cfg}.bak`).isSymbolicLink(), false, 'the backup is a file of its own, not the planted link');
    eq(fs.readFileSync(`${cfg}.bak`, 'latin1'), text, 'the backup holds the file as loaded');
    eq(fs.readdirSync(dir).filter((f) => /\.[0-9a-f]+\.saving$/.test(f)).join(','), '', 'no temporary file left');
    // The history survives the save.
    await keys('Control', 'z');
    eq(await line(1), 'gauge01=Clock!Clock, 200, 20, 80, 80', 'Ctrl+Z after the save');

    // A gauge past its window's edge is outlined and told.
    await t.page.evaluate(() => window.gaugePanel.move(0, [300, 10, 151, 151]));
    await idle(t.page);
    const warn = await t.page.evaluate(() => [window.gaugePanel.state.warnings.map((w) => w.gauges.join(' ')).join(';'),
      document.getElementById('warnings').textContent]);
    eq(warn[0], '0', 'gauges named by warnings after MP was moved past the edge');
    ok(/MP reaches x 451, past the window's width of 400/.test(warn[1]), 'the warning shown', 'MP past the width', warn[1]);
    eq(t.errors.join('; '), '', 'console errors of the two-window page');
    // A drag in each of three pages opened one after another: three steps to
    // undo, each page's own.
    const steps = await t.page.evaluate(() => window.gaugePanel.state.undo);
    for (let k = 1; k <= 3; k += 1) {
      await t.page.goto(two.url, { waitUntil: 'load' });
      await t.page.waitForFunction(() => window.gaugePanel && window.gaugePanel.connected && window.gaugePanel.state, { timeout: 30000 });
      await idle(t.page);
      await t.page.evaluate((x) => window.gaugePanel.move(1, [200 + x, 20, 80, 80]), k);
      await idle(t.page);
    }
    eq(await t.page.evaluate(() => window.gaugePanel.state.undo) - steps, 3, 'steps to undo added by a drag in each of three pages opened one after another');
    for (let k = 0; k < 3; k += 1) {
      await t.page.evaluate(() => window.gaugePanel.undo());
      await idle(t.page);
    }
    eq(await line(1), 'gauge01=Clock!Clock, 200, 20, 80, 80', 'after undoing those three');
    // A move in the other window, not saved either.
    const showWindow = async (w) => {
      await t.page.select('#window', w);
      await t.page.waitForFunction((x) => window.gaugePanel.state.window === x, { timeout: 10000 }, w);
      await idle(t.page);
    };
    await showWindow('Window01');
    await t.page.evaluate(() => window.gaugePanel.move(0, [10, 5, 250, 330]));
    await idle(t.page);
    await showWindow('Window00');

    // The server cannot listen where it already listens: status 1.
    const again = await startServer(['--panel', winPath(cfg)], two.port).then(() => 'listening', (e) => e.message);
    ok(/stopped \(1\) before listening: .*cannot listen on 127\.0\.0\.1 port \d+: another program listens on it/.test(again),
      'a second server on the same port', 'status 1 and why', again);

    // Restarted on the same port, the page connects again by itself and
    // offers the moves the new server does not have.
    // The token is kept for the panel file: the page of the earlier run
    // edits on, and the address printed is the one it has.
    const earlier = two.token;
    await two.stop();
    two = await ctx.serve(['--panel', winPath(cfg)], two.port);
    await t.page.waitForFunction(() => window.gaugePanel.connected && window.gaugePanel.state, { timeout: 30000 });
    await new Promise((r) => setTimeout(r, 300));
    eq(await t.page.evaluate(() => window.gaugePanel.editable), true, 'a page of the earlier run edits on');
    eq(two.token, earlier, 'the token of the restarted server');
    await t.page.goto(two.url, { waitUntil: 'load' });
    await t.page.waitForFunction(() => window.gaugePanel && window.gaugePanel.connected && window.gaugePanel.state, { timeout: 30000 });
    await idle(t.page);
    eq(await t.page.evaluate(() => JSON.stringify(window.gaugePanel.offered)), '[[0,[300,10,151,151]],[1,[200,20,80,80]]]',
      'moves offered after the restart (MP moved, Clock undone after the save)');
    await t.page.click('#offer-apply');
    await idle(t.page);
    eq(await line(0), 'gauge00=Pelkad!MP, 300, 10, 151, 151 ; F\u00fchrer', 'the offered moves applied: MP');
    eq(await line(1), 'gauge01=Clock!Clock, 200, 20, 80, 80', 'the offered moves applied: Clock');
    // The other window's move, offered once it is shown.
    await showWindow('Window01');
    eq(await t.page.evaluate(() => JSON.stringify(window.gaugePanel.offered)), '[[0,[10,5,250,330]]]', 'moves offered in Window01 after the restart');
    await t.page.click('#offer-apply');
    await idle(t.page);
    eq(await line(0), 'gauge00=Pelkad!op, 10, 5, 250, 330', 'the offered move applied in Window01');
    await t.page.close();
    await two.stop();
  });

  await section(browser, 'a kill -9 while saving', async (ctx) => {
    const dir = path.join(ctx.dir, 'kill');
    fs.mkdirSync(dir);
    const cfg = path.join(dir, 'panel.cfg');
    fs.writeFileSync(cfg, original, 'latin1');
    // Whole: the fixture with MP at some x, every other byte as it was.
    const whole = (t) => t === original || (t.replace(/gauge01=Pelkad!MP, {2}\d+, {2}40,/, 'gauge01=Pelkad!MP,  180,  40,') === original);
    const broken = [];
    for (let round = 0; round < 4; round += 1) {
      const k = await ctx.serve(['--panel', winPath(cfg)]);
      const kp = await ctx.open(k.url);
      const saving = kp.page.evaluate(async (r) => {
        for (let i = 0; i < 400; i += 1) {
          window.gaugePanel.move(1, [200 + r * 400 + i, 40, 151, 151]);
          await window.gaugePanel.idle();
          await fetch('/save', { method: 'POST', headers: { Authorization: `Bearer ${window.gaugePanel.token}` } }).catch(() => {});
        }
      }, round).catch(() => {});
      await new Promise((r) => setTimeout(r, 400 + round * 350));
      await k.kill();
      await saving;
      await kp.page.close();
      for (const f of [cfg, `${cfg}.bak`])
        if (fs.existsSync(f) && !whole(fs.readFileSync(f, 'latin1'))) broken.push(`round ${round}: ${path.basename(f)} ${fs.statSync(f).size} bytes`);
    }
    eq(broken.join('; '), '', 'files not whole after a kill -9 while saving');
    ok(fs.readFileSync(cfg, 'latin1') !== original, 'saves made before the kills', 'MP moved in the file', 'the file as it was');
  });

  await section(browser, 'a huge window', async (ctx) => {
    const dir = path.join(ctx.dir, 'huge');
    fs.mkdirSync(dir);
    const cfg = path.join(dir, 'panel.cfg');
    fs.writeFileSync(cfg, '[Window00]\r\nsize_mm=8192,8192\r\ngauge00=Pelkad!MP, 10, 10, 151, 151\r\ngauge01=Pelkad!op, 7900, 7800, 250, 330\r\n\r\n'
      + '[Window01]\r\nsize_mm=1800,1300\r\ngauge00=Pelkad!op, 10, 10, 250, 330\r\ngauge01=Pelkad!MP, 1640, 1140, 151, 151\r\n', 'latin1');
    const h = await ctx.serve(['--panel', winPath(cfg)]);
    try {
      const hostLine = `Host: 127.0.0.1:${h.port}\r\n`;
      const stalled = await Promise.all(Array.from({ length: 6 }, () => new Promise((resolve) => {
        const sock = net.connect(h.port, '127.0.0.1');
        let bytes = 0;
        sock.on('data', (c) => { bytes += c.length; if (bytes > 65536) { sock.pause(); resolve(sock); } });
        for (const e of ['close', 'error']) sock.on(e, () => resolve(sock));
        sock.on('connect', () => sock.write(`GET /ws?token=${h.token} HTTP/1.1\r\n${hostLine}Upgrade: websocket\r\nConnection: Upgrade\r\n`
          + 'Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n'));
      })));
      const answer = await new Promise((resolve) => {
        const sock = net.connect(h.port, '127.0.0.1');
        let got = '';
        sock.on('data', (c) => { got += c.toString('latin1'); });
        sock.on('error', (e) => resolve(`socket error ${e.code}`));
        sock.on('close', () => resolve(got.split('\r\n')[0]));
        sock.write(`GET / HTTP/1.1\r\n${hostLine}Connection: close\r\n\r\n`);
      });
      eq(answer, 'HTTP/1.1 200 OK', 'the page, with six pages of a huge window not reading');
      for (const sock of stalled) sock.destroy();
      // The parts make the whole picture: a window of 1800 x 1300 pixels
      // (7 MB) against gauge-preview's.
      const hp = await ctx.open(h.url);
      await hp.page.select('#window', 'Window01');
      await hp.page.waitForFunction(() => window.gaugePanel.state.window === 'Window01', { timeout: 30000 });
      await idle(hp.page);
      const hd = diff(await grab(hp.page), renderPanel(cfg, {}, path.join(ctx.dir, 'huge-ref'), ['--window', 'Window01']));
      eq(hd.count, 0, `pixels of a window of 1800 x 1300 differing from gauge-preview${hd.first}`);
      eq(hp.errors.join('; '), '', 'console errors of the page of a huge window');
      await hp.page.close();
    } finally {
      const r = await h.stop();
      ok(r.code === 0, 'exit status of the server of a huge window', 0, `${r.code}: ${r.stderr.trim().split('\n').pop()}`);
    }
  });

  await section(browser, 'without --panel', async (ctx) => {
  const bare = await ctx.serve([]);
  try {
    const c = await ctx.open(bare.url);
    const st = await c.page.evaluate(() => window.gaugePanel.state);
    eq(st.gauges.map((g) => g.name).join(','), 'RPM,MP,AS,Blank,e1,op', 'gauges without --panel');
    eq(st.gauges.map((g) => g.line).join('; '),
      'RPM 10 67 153 156; MP 173 67 156 151; AS 339 67 156 176; Blank 505 67 133 128; e1 648 67 156 178; op 814 67 254 330',
      'lines without --panel (half size, side by side, low enough for the e1 ball above its gauge)');
    eq(await c.page.evaluate(() => document.getElementById('save').disabled), true, 'save button without --panel');
    eq(await c.page.evaluate(() => getComputedStyle(document.getElementById('player')).display), 'none', 'log player without --csv');
    const r = await c.page.evaluate(async () => { const x = await fetch('/save', { method: 'POST', headers: { Authorization: `Bearer ${window.gaugePanel.token}` } }); return `${x.status} ${(await x.json()).message}`; });
    eq(r, '409 no panel file to save to: start with --panel FILE', 'save without --panel');
    c.errors.splice(0, c.errors.length, ...c.errors.filter((e) => !(/409/.test(e) && /save|Conflict/.test(e))));
    eq(c.errors.join('; '), '', 'console errors without --panel');
    await c.page.close();
  } finally {
    await bare.stop();
  }
  });

} finally {
  await browser.close();
}
process.exit(summary());
