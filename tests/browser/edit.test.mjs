// Building and mending a panel in the live editor of gauge-preview serve:
// gauges added from the palette, typed, duplicated, deleted and aligned in a
// window that placed none; a value the panel model refuses; a file with
// errors mended in the page; a restart with a move not yet on the server;
// zoom at device pixel ratios 1, 1.5 and 2; every control named. The saved
// files are compared with written-out texts, and the pictures with
// gauge-preview's own, pixel for pixel. Each section has its own server on
// its own file.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  PNG, diff, eq, exe, grab, idle, launchBrowser, modulePath, ok, renderPanel, root, section, settled, summary, winPath,
} from './harness.mjs';

const crlf = (lines) => lines.map((l) => `${l}\r\n`).join('');
const head = ['[Window Titles]', 'Window00=Main Panel', '', '[Window00]', 'size_mm=800,500'];

// What the page has, and helpers to act on it as a user would.
function user(page) {
  // Ctrl+A in a field selects its text.
  const selectAll = async () => {
    await page.keyboard.down('Control');
    await page.keyboard.press('a');
    await page.keyboard.up('Control');
  };
  const state = () => page.evaluate(() => window.gaugePanel.state);
  const lines = async () => (await state()).gauges.map((g) => g.line).join(' | ');
  const at = () => page.evaluate(() => { const r = document.getElementById('overlay').getBoundingClientRect(); return [r.left, r.top]; });
  const click = async (x, y) => { const o = await at(); await page.mouse.click(o[0] + x, o[1] + y); await idle(page); };
  const keys = async (...k) => {
    for (const x of k.slice(0, -1)) await page.keyboard.down(x);
    await page.keyboard.press(k[k.length - 1]);
    for (const x of k.slice(0, -1).reverse()) await page.keyboard.up(x);
    await idle(page);
  };
  // Types `value` into field `id` in place of what it holds, and Enter.
  const type = async (id, value) => {
    await page.focus(`#${id}`);
    await selectAll();
    await page.keyboard.type(value);
    await page.keyboard.press('Enter');
    await idle(page);
  };
  return { state, lines, at, click, keys, type, selectAll };
}

// The page's picture against gauge-preview's of `text`.
function samePicture(ctx, page, text, what) {
  return (async () => {
    const file = path.join(ctx.dir, `ref-${what.replace(/\W+/g, '-')}.cfg`);
    fs.writeFileSync(file, text, 'latin1');
    const d = diff(await grab(page), renderPanel(file, {}, path.join(ctx.dir, `ref-${what.replace(/\W+/g, '-')}`)));
    eq(d.count, 0, `pixels differing from gauge-preview --panel ${what}${d.first}`);
  })();
}

const browser = await launchBrowser();
try {
  await section(browser, 'a panel built from an empty window', async (ctx) => {
    const file = path.join(ctx.dir, 'panel.cfg');
    fs.writeFileSync(file, crlf(head), 'latin1');
    const server = await ctx.serve(['--panel', winPath(file)]);
    const { page, errors } = await ctx.open(server.url);
    const u = user(page);
    eq((await u.state()).gauges.length, 0, 'gauges of the empty window');
    await page.waitForSelector('#palette li', { timeout: 15000 });
    eq(await page.evaluate(() => [...document.querySelectorAll('#palette li')].map((li) => li.getAttribute('aria-label')).join(',')),
      'RPM,MP,AS,Blank,e1,op', 'palette entries by gauge name');
    eq(await page.evaluate(() => [...document.querySelectorAll('#palette img')].filter((i) => i.complete && i.naturalWidth > 0).length), 6,
      'palette pictures drawn');
    const steps = async () => (await u.state()).undo;

    // MP dragged from the palette, let go at (20, 20) of the panel.
    const o = await u.at();
    const mp = await page.$('#palette li[data-gauge="MP"]');
    const b = await mp.boundingBox();
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2);
    await page.mouse.down();
    for (let i = 1; i <= 5; i += 1) await page.mouse.move(b.x + ((o[0] + 20 - b.x) * i) / 5, b.y + ((o[1] + 20 - b.y) * i) / 5);
    await page.mouse.up();
    await idle(page);
    eq(await u.lines(), 'gauge00=Pelkad!MP, 20, 20, 311, 302', 'after MP dragged from the palette');
    const step1 = crlf([...head, 'gauge00=Pelkad!MP, 20, 20, 311, 302']);
    await samePicture(ctx, page, step1, 'after MP dragged from the palette');

    // RPM chosen from the keyboard: the panel clicked at (400, 30), then
    // Enter on RPM's palette entry.
    await u.click(400, 30);
    await page.focus('#palette li[data-gauge="RPM"]');
    await u.keys('Enter');
    eq(await u.lines(), 'gauge00=Pelkad!MP, 20, 20, 311, 302 | gauge01=Pelkad!RPM, 400, 30, 305, 311', 'after Enter on RPM');
    eq(JSON.stringify(await page.evaluate(() => window.gaugePanel.selection)), '[1]', 'the gauge added selected');

    // RPM typed to a place: x, then y, each a step to undo.
    const before = await steps();
    await u.type('prop-x', '420');
    eq(await steps() - before, 1, 'steps to undo added by typing x');
    await u.type('prop-y', '40');
    eq(await steps() - before, 2, 'steps to undo added by typing x and y');
    eq(await u.lines(), 'gauge00=Pelkad!MP, 20, 20, 311, 302 | gauge01=Pelkad!RPM, 420, 40, 305, 311', 'after RPM typed to (420, 40)');
    await samePicture(ctx, page, crlf([...head, 'gauge00=Pelkad!MP, 20, 20, 311, 302', 'gauge01=Pelkad!RPM, 420, 40, 305, 311']), 'after RPM typed');

    // MP selected and duplicated: one grid step (10 px on the 1 px grid) on.
    await u.click(100, 100);
    await page.focus('#overlay');
    await u.keys('Control', 'd');
    eq(await u.lines(), 'gauge00=Pelkad!MP, 20, 20, 311, 302 | gauge01=Pelkad!RPM, 420, 40, 305, 311 | gauge02=Pelkad!MP, 30, 30, 311, 302',
      'after Ctrl+D on MP');
    await samePicture(ctx, page, crlf([...head, 'gauge00=Pelkad!MP, 20, 20, 311, 302', 'gauge01=Pelkad!RPM, 420, 40, 305, 311',
      'gauge02=Pelkad!MP, 30, 30, 311, 302']), 'after the duplicate');

    // The first MP deleted: the later keys of the window renumbered.
    await u.click(25, 200);
    eq(JSON.stringify(await page.evaluate(() => window.gaugePanel.selection)), '[0]', 'the first MP selected by a click');
    await u.keys('Delete');
    eq(await u.lines(), 'gauge00=Pelkad!RPM, 420, 40, 305, 311 | gauge01=Pelkad!MP, 30, 30, 311, 302', 'after Delete');
    await samePicture(ctx, page, crlf([...head, 'gauge00=Pelkad!RPM, 420, 40, 305, 311', 'gauge01=Pelkad!MP, 30, 30, 311, 302']), 'after Delete');

    // Ctrl+A selects both gauges, not the page's text; Align top.
    await page.focus('#overlay');
    await u.keys('Control', 'a');
    eq(JSON.stringify(await page.evaluate(() => [window.gaugePanel.selection, window.getSelection().toString()])), '[[0,1],""]',
      'Ctrl+A: every gauge of the window selected, no text');
    const beforeAlign = await steps();
    await page.click('#align-top');
    await idle(page);
    eq(await steps() - beforeAlign, 1, 'steps to undo added by Align top');
    eq(await u.lines(), 'gauge00=Pelkad!RPM, 420, 30, 305, 311 | gauge01=Pelkad!MP, 30, 30, 311, 302', 'after Align top');
    const built = crlf([...head, 'gauge00=Pelkad!RPM, 420, 30, 305, 311', 'gauge01=Pelkad!MP, 30, 30, 311, 302']);
    await samePicture(ctx, page, built, 'after Align top');
    eq(await steps(), 7, 'steps to undo: two added, two typed, a duplicate, a delete, an align');

    await page.click('#save');
    await page.waitForFunction(() => !document.getElementById('save-status').textContent.startsWith('saving'));
    eq(fs.readFileSync(file, 'latin1'), built, 'the panel built and saved');
    ok(/Window00/.test(await page.evaluate(() => document.getElementById('save-status').textContent)), 'Save says which windows it writes',
      'Window00 named', await page.evaluate(() => document.getElementById('save-status').textContent));

    // A value the panel model refuses: told at once in its words, nothing
    // applied, the picture as it was, nothing more to undo.
    const picture = await grab(page);
    const stepsNow = await steps();
    await page.evaluate(() => window.gaugePanel.select([1]));
    await u.type('prop-width', '0');
    const told = await settled(() => page.evaluate(() => document.getElementById('prop-status').textContent),
      'line 7, field width: "0" is out of range; expected a whole number from 1 to 8192');
    eq(told, 'line 7, field width: "0" is out of range; expected a whole number from 1 to 8192', 'what the properties pane says of width 0');
    eq(await u.lines(), 'gauge00=Pelkad!RPM, 420, 30, 305, 311 | gauge01=Pelkad!MP, 30, 30, 311, 302', 'lines after width 0 was refused');
    eq(await page.evaluate(() => document.getElementById('prop-width').value), '311', 'the width field after the refusal');
    eq(diff(picture, await grab(page)).count, 0, 'pixels changed by the refused width');
    eq(await steps(), stepsNow, 'steps to undo after the refused width');
    await page.click('#save');
    await page.waitForFunction(() => !document.getElementById('save-status').textContent.startsWith('saving'));
    eq(fs.readFileSync(file, 'latin1'), built, 'the file after the refused width and another Save');
    eq(errors.join('; '), '', 'console errors of the page');
  });

  await section(browser, 'align and distribute', async (ctx) => {
    const file = path.join(ctx.dir, 'panel.cfg');
    fs.writeFileSync(file, crlf([...head, 'gauge00=Clock!A, 10, 10, 80, 80', 'gauge01=Clock!B, 200, 50, 40, 60', 'gauge02=Clock!C, 120, 200, 60, 30']),
      'latin1');
    const server = await ctx.serve(['--panel', winPath(file)]);
    const { page, errors } = await ctx.open(server.url);
    const u = user(page);
    const boxes = async () => (await u.state()).gauges.map((g) => g.box.join(',')).join(' ');
    const start = '10,10,80,80 200,50,40,60 120,200,60,30';
    // The selection's outline: left 10, right 240, top 10, bottom 230.
    const table = [
      ['Align left', '#align-left', '10,10,80,80 10,50,40,60 10,200,60,30'],
      ['Align centres', '#align-centres', '85,10,80,80 105,50,40,60 95,200,60,30'],
      ['Align right', '#align-right', '160,10,80,80 200,50,40,60 180,200,60,30'],
      ['Align top', '#align-top', '10,10,80,80 200,10,40,60 120,10,60,30'],
      ['Align middles', '#align-middles', '10,80,80,80 200,90,40,60 120,105,60,30'],
      ['Align bottom', '#align-bottom', '10,150,80,80 200,170,40,60 120,200,60,30'],
      ['Distribute across (gaps of 25)', '#distribute-across', '10,10,80,80 200,50,40,60 115,200,60,30'],
      ['Distribute down (gaps of 25)', '#distribute-down', '10,10,80,80 200,115,40,60 120,200,60,30'],
    ];
    for (const [what, id, want] of table) {
      await page.focus('#overlay');
      await u.keys('Control', 'a');
      const steps = (await u.state()).undo;
      await page.click(id);
      await idle(page);
      eq(await boxes(), want, `boxes after ${what}`);
      eq((await u.state()).undo - steps, 1, `steps to undo added by ${what}`);
      await page.focus('#overlay');
      await u.keys('Control', 'z');
      eq(await boxes(), start, `boxes after ${what} and Ctrl+Z`);
    }
    eq(errors.join('; '), '', 'console errors of the page');
  });

  await section(browser, 'copy and paste into a new window', async (ctx) => {
    const file = path.join(ctx.dir, 'panel.cfg');
    fs.writeFileSync(file, crlf([...head, 'gauge00=Pelkad!MP, 20, 20, 311, 302']), 'latin1');
    // A bitmap beside the file, for the background chooser: 8 x 8, 24 bits.
    const bmp = Buffer.alloc(54 + 8 * 24);
    bmp.write('BM', 0, 'latin1'); bmp.writeUInt32LE(bmp.length, 2); bmp.writeUInt32LE(54, 10); bmp.writeUInt32LE(40, 14);
    bmp.writeInt32LE(8, 18); bmp.writeInt32LE(8, 22); bmp.writeUInt16LE(1, 26); bmp.writeUInt16LE(24, 28);
    fs.writeFileSync(path.join(ctx.dir, 'back.bmp'), bmp);
    const server = await ctx.serve(['--panel', winPath(file)]);
    const { page, errors } = await ctx.open(server.url);
    const u = user(page);
    // Another module's gauge typed with its size, added where the panel was
    // clicked; a name that is not MODULE!GAUGE is told, and nothing added.
    await u.click(400, 20);
    await u.type('other-name', 'Clock');
    eq(await page.evaluate(() => document.getElementById('prop-status').textContent), '"Clock" is not MODULE!GAUGE (one word each, joined by "!")',
      'what the page says of a name without its module');
    await u.type('other-name', 'Clock!Clock');
    eq(await u.lines(), 'gauge00=Pelkad!MP, 20, 20, 311, 302 | gauge01=Clock!Clock, 400, 20, 80, 80', 'after Clock!Clock typed, 80 x 80');
    await samePicture(ctx, page, crlf([...head, 'gauge00=Pelkad!MP, 20, 20, 311, 302', 'gauge01=Clock!Clock, 400, 20, 80, 80']),
      'after Clock!Clock added');
    // A rubber band around both gauges selects them; Ctrl+C copies them.
    const o = await u.at();
    await page.mouse.move(o[0] + 10, o[1] + 10);
    await page.mouse.down();
    await page.mouse.move(o[0] + 300, o[1] + 200);
    await page.mouse.move(o[0] + 500, o[1] + 400);
    await page.mouse.up();
    eq(JSON.stringify(await page.evaluate(() => window.gaugePanel.selection)), '[0,1]', 'gauges inside the rubber band selected');
    await page.focus('#overlay');
    await u.keys('Control', 'c');
    await page.click('#new-window');
    await idle(page);
    await page.waitForFunction(() => window.gaugePanel.state.window === 'Window01', { timeout: 15000 });
    eq(await page.evaluate(() => [...document.querySelectorAll('#window option')].map((x) => x.textContent).join(', ')),
      'Main Panel (Window00), Window 2 (Window01)', 'the window picker: titles with section names');
    await u.type('win-title', 'Overhead');
    eq((await u.state()).title, 'Overhead', 'the new window\'s title typed');
    await u.type('win-width', '600');
    eq(JSON.stringify((await u.state()).size_mm), '[600,500]', 'the new window\'s size_mm after its width typed');
    eq(await page.evaluate(() => [...document.querySelectorAll('#win-background option')].map((x) => x.textContent).join(', ')), '(none), back.bmp',
      'backgrounds offered: the bitmaps beside the file');
    await page.select('#win-background', 'back.bmp');
    await idle(page);
    eq(JSON.stringify((await u.state()).background), '{"file":"back.bmp","found":true}', 'the new window\'s background chosen');
    await page.focus('#overlay');
    await u.keys('Control', 'v');
    eq(await u.lines(), 'gauge00=Pelkad!MP, 20, 20, 311, 302 | gauge01=Clock!Clock, 400, 20, 80, 80',
      'the gauges pasted into the new window where they were');
    await page.click('#save');
    await page.waitForFunction(() => !document.getElementById('save-status').textContent.startsWith('saving'));
    eq(fs.readFileSync(file, 'latin1'), crlf(['[Window Titles]', 'Window00=Main Panel', 'Window01=Overhead', '', '[Window00]', 'size_mm=800,500',
      'gauge00=Pelkad!MP, 20, 20, 311, 302', 'gauge01=Clock!Clock, 400, 20, 80, 80', '', '[Window01]', 'size_mm=600,500', 'file=back.bmp',
      'gauge00=Pelkad!MP, 20, 20, 311, 302', 'gauge01=Clock!Clock, 400, 20, 80, 80']),
    'saved: the new window, its title line, size_mm and background, and the pasted gauges');
    eq(errors.join('; '), '', 'console errors of the page');
  });

  await section(browser, 'a panel file with three errors', async (ctx) => {
    const file = path.join(ctx.dir, 'panel.cfg');
    fs.writeFileSync(file, crlf([...head, 'gauge00=Pelkad!RMP, 10, 10, 148, 155', 'gauge01=Pelkad!MP, abc, 10, 151, 151',
      'gauge02=Pelkad!AS, 10, 10, 0, 176']), 'latin1');
    const server = await ctx.serve(['--panel', winPath(file)]);
    const { page, errors } = await ctx.open(server.url);
    const problems = () => page.evaluate(() => [...document.querySelectorAll('#problems li:not(.broken)')].map((li) => li.textContent).join('\n'));
    eq(await problems(), ['error: line 6, field gauge: unknown gauge "RMP" in Pelkad; did you mean "RPM"? (it has: RPM, MP, AS, Blank, e1, op)',
      'error: line 7, field x: "abc": expected a whole number from 0 to 8192',
      'error: line 8, field width: "0" is out of range; expected a whole number from 1 to 8192'].join('\n'), 'the problems listed');
    eq(await page.evaluate(() => [...document.querySelectorAll('#problems input')].map((i) => i.dataset.line).join(',')), '6,7,8', 'lines offered for mending');
    eq(await page.evaluate(() => document.getElementById('unread').textContent),
      '3 lines of the file do not read: a gauge placed there is not drawn until it does.', 'the note on gauges not drawn');
    // Line 7 mended as typed: applied once it reads.
    await page.focus('#problems input[data-line="7"]');
    await user(page).selectAll();
    await page.keyboard.type('gauge01=Pelkad!MP, 200, 10, 311, 302');
    await idle(page);
    eq((await page.evaluate(() => window.gaugePanel.state.gauges.map((g) => g.line))).join(' | '), 'gauge01=Pelkad!MP, 200, 10, 311, 302',
      'the gauges drawn once line 7 reads');
    await page.click('#save');
    await page.waitForFunction(() => !document.getElementById('save-status').textContent.startsWith('saving'));
    const check = spawnSync(path.join(root, 'tools/wine-run'), [exe, winPath(modulePath), '--panel', winPath(file), '--out', winPath(path.join(ctx.dir, 'out'))],
      { encoding: 'utf8' });
    eq(`${check.status}: ${check.stderr.replaceAll(winPath(file), 'FILE').trim()}`, [
      '2: gauge-preview: FILE line 6, field gauge: unknown gauge "RMP" in Pelkad; did you mean "RPM"? (it has: RPM, MP, AS, Blank, e1, op)',
      'gauge-preview: FILE line 8, field width: "0" is out of range; expected a whole number from 1 to 8192'].join('\n'),
    'the command-line check of the file saved');
    eq(errors.join('; '), '', 'console errors of the page');
  });

  await section(browser, 'a restart with a move not yet on the server', async (ctx) => {
    const file = path.join(ctx.dir, 'panel.cfg');
    const text = crlf([...head, 'gauge00=Pelkad!MP, 20, 20, 311, 302', 'gauge01=Pelkad!RPM, 400, 20, 305, 311']);
    fs.writeFileSync(file, text, 'latin1');
    let server = await ctx.serve(['--panel', winPath(file)]);
    const { page, errors } = await ctx.open(server.url);
    await page.evaluate(() => window.gaugePanel.move(0, [30, 20, 311, 302]));
    await idle(page);
    await page.click('#save');
    await page.waitForFunction(() => !document.getElementById('save-status').textContent.startsWith('saving'));
    await page.evaluate(() => window.gaugePanel.move(1, [420, 40, 305, 311]));
    await idle(page);
    await server.stop();
    server = await ctx.serve(['--panel', winPath(file)], server.port);
    await page.waitForFunction(() => window.gaugePanel.connected && window.gaugePanel.state, { timeout: 30000 });
    await idle(page);
    eq(await page.evaluate(() => window.gaugePanel.editable), true, 'the page of the earlier run edits on');
    eq(await page.evaluate(() => document.getElementById('save-status').textContent), '', 'what the page says of the save before the restart');
    eq(await page.evaluate(() => JSON.stringify(window.gaugePanel.offered)), '[[1,[420,40,305,311]]]', 'the move offered again');
    await page.click('#offer-apply');
    await idle(page);
    await page.click('#save');
    await page.waitForFunction(() => !document.getElementById('save-status').textContent.startsWith('saving'));
    eq(fs.readFileSync(file, 'latin1'), crlf([...head, 'gauge00=Pelkad!MP, 30, 20, 311, 302', 'gauge01=Pelkad!RPM, 420, 40, 305, 311']),
      'saved after the restart: the move before it and the one offered again');
    eq(errors.filter((e) => !/ws|WebSocket|ERR_CONNECTION_REFUSED/.test(e)).join('; '), '', 'console errors of the page besides the lost connection');
  });

  await section(browser, 'zoom and device pixel ratios', async (ctx) => {
    const file = path.join(ctx.dir, 'panel.cfg');
    fs.writeFileSync(file, crlf([...head, 'gauge00=Pelkad!MP, 20, 20, 311, 302', 'gauge01=Clock!Clock, 400, 20, 80, 80']), 'latin1');
    const server = await ctx.serve(['--panel', winPath(file)]);
    // Per ratio: the zoom the page opens at, and the panel's pixels on the
    // screen against its picture, each panel pixel a square of `zoom` screen
    // pixels.
    for (const [ratio, zoom] of [[1, 1], [1.5, 1], [2, 2]]) {
      const { page, errors } = await ctx.open(server.url);
      await page.setViewport({ width: 1400, height: 1000, deviceScaleFactor: ratio });
      await page.reload({ waitUntil: 'load' });
      await page.waitForFunction(() => window.gaugePanel && window.gaugePanel.connected && window.gaugePanel.state, { timeout: 30000 });
      await idle(page);
      eq(await page.evaluate(() => window.gaugePanel.zoom), zoom, `zoom opened at a device pixel ratio of ${ratio}`);
      await page.click('#show-boxes');
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      const picture = await grab(page);
      const r = await page.evaluate(() => { const b = document.getElementById('screen').getBoundingClientRect(); return { x: b.left, y: b.top, width: b.width, height: b.height }; });
      // The whole view as the screen has it; the canvas where the browser
      // put it, on a whole screen pixel next to its layout's place.
      const full = PNG.sync.read(await page.screenshot({ captureBeyondViewport: false }));
      const crop = (x0, y0) => {
        const out = new PNG({ width: picture.width * zoom, height: picture.height * zoom });
        for (let y = 0; y < out.height; y += 1) full.data.copy(out.data, y * out.width * 4, ((y0 + y) * full.width + x0) * 4, ((y0 + y) * full.width + x0 + out.width) * 4);
        return out;
      };
      const big = new PNG({ width: picture.width * zoom, height: picture.height * zoom });
      for (let y = 0; y < big.height; y += 1)
        for (let x = 0; x < big.width; x += 1) {
          const s = (Math.floor(y / zoom) * picture.width + Math.floor(x / zoom)) * 4;
          big.data.set(picture.data.subarray(s, s + 4), (y * big.width + x) * 4);
        }
      const places = [];
      for (const x0 of new Set([Math.floor(r.x * ratio), Math.ceil(r.x * ratio)]))
        for (const y0 of new Set([Math.floor(r.y * ratio), Math.ceil(r.y * ratio)])) places.push(diff(crop(x0, y0), big));
      const d = places.sort((p, q) => p.count - q.count)[0];
      eq(d.count, 0, `screen pixels at a ratio of ${ratio} differing from the picture at ${zoom}:1${d.first}`);
      eq(errors.join('; '), '', `console errors at a ratio of ${ratio}`);
    }
    const { page } = await ctx.open(server.url);
    const zoomNow = () => page.evaluate(() => window.gaugePanel.zoom);
    const table = [['2:1', '#zoom-2', 2], ['+', '#zoom-in', 3], ['−', '#zoom-out', 2], ['1:1', '#zoom-1', 1]];
    for (const [what, id, z] of table) {
      await page.click(id);
      eq(await zoomNow(), z, `zoom after ${what}`);
    }
    await page.keyboard.down('Control');
    await page.mouse.move(300, 300);
    await page.mouse.wheel({ deltaY: -100 });
    await page.keyboard.up('Control');
    eq(await zoomNow(), 1.5, 'zoom after Ctrl+wheel up from 1:1');
    await page.click('#zoom-fit');
    const fit = await page.evaluate(() => {
      const s = document.getElementById('panel-scroll');
      return [window.gaugePanel.zoom, s.scrollWidth <= s.clientWidth && s.scrollHeight <= s.clientHeight];
    });
    ok(fit[0] > 1 && fit[1], 'Zoom to fit: the 800 x 500 window larger than 1:1, and whole in view', 'a zoom over 1, no scrolling',
      JSON.stringify(fit));
    // Dragged at 2:1, a gauge moves by half the screen distance.
    await page.click('#align');
    await page.click('#zoom-2');
    await page.evaluate(() => window.scrollTo(0, 0));
    const o = await page.evaluate(() => { const b = document.getElementById('overlay').getBoundingClientRect(); return [b.left, b.top]; });
    await page.mouse.move(o[0] + 200, o[1] + 200);
    await page.mouse.down();
    await page.mouse.move(o[0] + 210, o[1] + 210);
    await page.mouse.move(o[0] + 220, o[1] + 240);
    await page.mouse.up();
    await idle(page);
    eq(await page.evaluate(() => window.gaugePanel.state.gauges[0].line), 'gauge00=Pelkad!MP, 30, 40, 311, 302', 'MP dragged by (20, 40) screen pixels at 2:1');
  });

  await section(browser, 'every control named', async (ctx) => {
    const file = path.join(ctx.dir, 'panel.cfg');
    fs.writeFileSync(file, crlf([...head, 'gauge00=Pelkad!MP, 20, 20, 311, 302']), 'latin1');
    const server = await ctx.serve(['--panel', winPath(file)]);
    const { page } = await ctx.open(server.url);
    await page.waitForSelector('#palette li', { timeout: 15000 });
    const unnamed = await page.evaluate(() => [...document.querySelectorAll('button, input, select, [role=option]')].filter((el) => {
      const label = el.getAttribute('aria-label') || (el.labels && [...el.labels].map((l) => l.textContent.trim()).join(' ')) || el.textContent.trim();
      return !label;
    }).map((el) => el.id || el.outerHTML.slice(0, 60)).join(', '));
    eq(unnamed, '', 'controls without a name');
    const names = ['Delete', 'Duplicate', 'Copy', 'Cut', 'Paste', 'Select all', 'Align left', 'Align centres', 'Align right', 'Align top',
      'Align middles', 'Align bottom', 'Distribute across', 'Distribute down', 'x', 'y', 'width', 'height', 'module', 'gauge', 'keep proportions',
      'New window', 'Title', 'size_mm', 'Save', 'Undo', 'Redo', 'Zoom to fit', 'Zoom 1:1', 'Zoom 2:1', 'Zoom in', 'Zoom out',
      'RPM', 'MP', 'AS', 'Blank', 'e1', 'op'];
    const missing = [];
    for (const n of names) if (!(await page.$(`::-p-aria(${JSON.stringify(n)})`))) missing.push(n);
    eq(missing.join(', '), '', 'names not found in the page\'s accessibility tree');
    // From the keyboard alone: a gauge chosen by its line, then nudged.
    await page.focus('#lines div');
    await page.keyboard.press('Enter');
    eq(JSON.stringify(await page.evaluate(() => window.gaugePanel.selection)), '[0]', 'the gauge chosen by Enter on its line');
    await page.focus('#overlay');
    await page.keyboard.press('ArrowRight');
    await idle(page);
    eq(await page.evaluate(() => window.gaugePanel.state.gauges[0].line), 'gauge00=Pelkad!MP, 21, 20, 311, 302', 'MP after ArrowRight');
  });
} finally {
  await browser.close();
}
process.exit(summary());
