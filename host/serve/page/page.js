// The live panel page of gauge-preview serve.
//
// The server draws: it runs every needle's value callback, reads the
// needle's calibration table and renders the panel as the preview host
// does, then sends the pixels that changed. This page only puts those
// pixels on its canvas, draws the overlays and handles over them, and
// sends what the user does: "set SEQ TOKEN VALUE...", "at SEQ SECONDS" (a
// moment of the flight log), "move SEQ GESTURE INDEX X Y WIDTH HEIGHT...",
// "undo SEQ" and "redo SEQ".
//
// Changes need the token of the address the server printed (?token=...):
// it goes with the WebSocket and with every POST. A page without it only
// watches. A dropped connection is made again by itself, with backoff; moves
// the server no longer has (it was restarted) are kept and offered again.
'use strict';

const panel = document.getElementById('panel');
const overlay = document.getElementById('overlay');
const pctx = panel.getContext('2d', { alpha: false });
const octx = overlay.getContext('2d');
const statusEl = document.getElementById('status');

let state = null;       // the server's last "state" message
let values = null;      // its last "values" message
let ws = null;
let seq = 0;            // requests sent
let applied = 0;        // the last request the server has drawn
let pixels = false;     // every tile of the panel has come since it took its size
let uncovered = null;   // per 8-pixel tile: 1 until it has come
let missing = 0;        // tiles still to come
let picture = null;     // the panel's pixels as the server sent them
let revision = 0;       // the state that shows the last save or reload answered
const sentAt = new Map();  // request number -> performance.now() when sent
const latencies = [];   // ms from a change to its pixels on the canvas
const frameLatencies = [];  // ms from a change to the first frame shown after it
const handle = 6;       // half size of a resize handle, in pixels
const token = new URLSearchParams(location.search).get('token') || '';
let editable = false;   // the server takes this page's changes
let gesture = 0;        // drags and key presses so far: the moves of one are one step to undo
let retries = 0;        // connections failed in a row
let drops = 0;          // connections lost so far
let before = null;      // the state before the connection dropped

// For tests and benchmarks: the latency figures and a way to wait until
// every request sent has been drawn.
window.gaugePanel = {
  latencies,
  frameLatencies,
  get state() { return state; },
  get values() { return values; },
  get connected() { return ws !== null && ws.readyState === WebSocket.OPEN; },
  get editable() { return editable; },
  get drops() { return drops; },
  token,
  get offered() { return offered; },
  idle() {
    return new Promise((resolve) => {
      const check = () => (applied >= seq && state && pixels && state.revision >= revision && !valuesTimer && !waiting ? resolve() : setTimeout(check, 5));
      check();
    });
  },
  set(pairs) { return send('set', pairs.flat()); },
  move(i, box) { gesture += 1; return send('move', [gesture, i, ...box]); },
  undo() { return send('undo', []); },
  redo() { return send('redo', []); },
};

// A page that only watches sends no change: the server would close its
// connection for it.
function send(op, args) {
  if (!ws || ws.readyState !== WebSocket.OPEN || !editable) return 0;
  seq += 1;
  sentAt.set(seq, performance.now());
  ws.send(`${op} ${seq} ${args.join(' ')}`);
  return seq;
}

function connect() {
  const socket = new WebSocket(`ws://${location.host}/ws?token=${encodeURIComponent(token)}`);
  ws = socket;
  socket.binaryType = 'arraybuffer';
  socket.onopen = () => { retries = 0; statusEl.textContent = 'connected'; statusEl.className = ''; };
  socket.onclose = (e) => {
    if (ws !== socket) return;
    ws = null;
    drops += 1;
    // Requests in flight are lost with the connection: nothing waits for them.
    applied = seq;
    sentAt.clear();
    revision = 0;
    if (state) before = state;
    const wait = Math.min(8000, 250 * 2 ** retries);
    retries += 1;
    statusEl.textContent = `disconnected (${e.code}${e.reason ? ': ' + e.reason : ''}); connecting again in ${(wait / 1000).toFixed(1)} s`;
    statusEl.className = 'bad';
    setTimeout(connect, wait);
  };
  socket.onmessage = (e) => {
    if (typeof e.data === 'string') {
      const m = JSON.parse(e.data);
      if (m.type === 'hello') onHello(m);
      else if (m.type === 'state') onState(m);
      else if (m.type === 'values') onValues(m);
      return;
    }
    onPixels(e.data);
  };
}

function onHello(m) {
  editable = m.editable;
  if (!editable) {
    if (driving === 'sweep') { driving = null; sweepBtn.textContent = 'Sweep'; }
    stopLog();
  }
  allowChanges();
  if (!editable) {
    statusEl.textContent = token ? 'watching only: this address\'s token is from an earlier run; open the address the server printed'
      : 'watching only: open the address the server printed (with its token) to make changes';
    statusEl.className = 'bad';
  }
}

// A pixel message: six words (tag, the last request applied, its own
// number, the panel's width and height, how many areas), then per area four
// (x, y, width, height) and its RGB rows, each padded to whole words. Once drawn, the page says so
// ("shown FRAME"), and the server sends the next.
function onPixels(buf) {
  const head = new Uint32Array(buf, 0, 6);
  if (head[0] !== 0x50584c33) return;
  const [, ack, frame, pw, ph, count] = head;
  if (panel.width !== pw || panel.height !== ph) {
    panel.width = overlay.width = pw;
    panel.height = overlay.height = ph;
    drawOverlay();
  }
  if (window.gaugePanel.onFrame) window.gaugePanel.onFrame();
  // The areas (many small ones: the tiles that changed) are written into
  // the page's copy of the picture, and the rectangle around them put on
  // the canvas at once.
  if (!picture || picture.width !== pw || picture.height !== ph) {
    picture = new ImageData(pw, ph);
    missing = Math.ceil(pw / 8) * Math.ceil(ph / 8);
    uncovered = new Uint8Array(missing).fill(1);
    pixels = false;
  }
  const out = picture.data;
  let left = pw, top = ph, right = 0, bottom = 0;
  let at = 24;
  for (let k = 0; k < count; k += 1) {
    const [x, y, w, h] = new Uint32Array(buf, at, 4);
    at += 16;
    const row = Math.ceil((w * 3) / 4) * 4;
    if (w > 0 && h > 0 && x + w <= pw && y + h <= ph) {
      // A huge window's picture comes in parts: the panel is whole once
      // every tile has come.
      if (missing)
        for (let ty = Math.floor(y / 8), across = Math.ceil(pw / 8); ty < Math.ceil((y + h) / 8); ty += 1)
          for (let tx = Math.floor(x / 8); tx < Math.ceil((x + w) / 8); tx += 1)
            if (uncovered[ty * across + tx]) { uncovered[ty * across + tx] = 0; missing -= 1; }
      const src = new Uint8Array(buf, at, row * h);
      for (let j = 0; j < h; j += 1)
        for (let i = 0, p = j * row, o = ((y + j) * pw + x) * 4; i < w; i += 1, p += 3, o += 4) {
          out[o] = src[p]; out[o + 1] = src[p + 1]; out[o + 2] = src[p + 2]; out[o + 3] = 255;
        }
      left = Math.min(left, x); top = Math.min(top, y); right = Math.max(right, x + w); bottom = Math.max(bottom, y + h);
    }
    at += row * h;
  }
  if (right > left) pctx.putImageData(picture, 0, 0, left, top, right - left, bottom - top);
  pixels = missing === 0;
  if (ws && ws.readyState === WebSocket.OPEN) ws.send(`shown ${frame}`);
  if (ack > applied) {
    const now = performance.now();
    const drawn = [];
    for (const [n, t] of sentAt) {
      if (n > ack) continue;
      latencies.push(now - t);
      drawn.push(t);
      sentAt.delete(n);
    }
    requestAnimationFrame(() => {
      const shown = performance.now();
      for (const t of drawn) frameLatencies.push(shown - t);
    });
    applied = ack;

    flushDrive();
  }
}

// ---- controls: one row per token ----

const tokensEl = document.getElementById('tokens');
const rows = new Map();  // token -> { slider, number, reading }

// A number as a designer reads it: digits grouped by thousands, at most
// four decimals; exponents only far beyond any gauge's scale.
const plain = new Intl.NumberFormat('en-US', { maximumFractionDigits: 4 });
function fmt(v) {
  if (v === null || v === undefined || v === 'nan') return 'NaN';
  const a = Math.abs(v);
  return a !== 0 && (a >= 1e15 || a < 1e-4) ? v.toPrecision(4) : plain.format(v);
}

function buildControls() {
  tokensEl.textContent = '';
  rows.clear();
  for (const t of state.tokens) {
    const div = document.createElement('div');
    div.className = 'token';
    div.dataset.token = t.token;
    const span = (t.upper - t.lower) || 1;
    const step = Number.isInteger(t.lower) && Number.isInteger(t.upper) && span >= 100 ? 1 : span / 1000;
    div.innerHTML = `<div><span class="name"></span> <span class="who"></span> <span class="bounds"></span></div>
      <input type="range" min="${t.lower}" max="${t.upper}" step="${step}" value="0" aria-label="token ${t.token}">
      <div><input type="number" step="any" value="0" aria-label="token ${t.token} value"> <span class="reading"></span></div>`;
    // Gauge names come from the module: text, never markup.
    div.querySelector('.name').textContent = `token ${t.token}`;
    div.querySelector('.who').textContent = t.gauges.join(', ');
    div.querySelector('.bounds').textContent = `${fmt(t.lower)} … ${fmt(t.upper)}`;
    const slider = div.querySelector('input[type=range]');
    const number = div.querySelector('input[type=number]');
    const reading = div.querySelector('.reading');
    slider.addEventListener('input', () => {
      number.value = String(rounded(slider.value, t.decimals));
      send('set', [t.token, slider.value]);
    });
    slider.addEventListener('pointerdown', () => { rows.get(t.token).held = true; });
    slider.addEventListener('pointerup', () => { rows.get(t.token).held = false; });
    number.addEventListener('change', () => {
      const v = number.value.trim() === '' ? 'nan' : number.value;
      slider.value = number.value;
      send('set', [t.token, v]);
    });
    rows.set(t.token, { slider, number, reading, decimals: t.decimals, held: false });
    tokensEl.appendChild(div);
  }
  allowChanges();
}

// What changes the panel is offered only to a page that may change it.
function allowChanges() {
  for (const r of rows.values()) r.slider.disabled = r.number.disabled = !editable;
  for (const id of ['sweep', 'play', 'scrub']) document.getElementById(id).disabled = !editable;
}

// A value to as many decimals as its face reading needs.
function rounded(v, decimals) {
  return Number(Number(v).toFixed(decimals));
}

// The fields and readings follow the values at most 20 times a second:
// values that come faster are shown together, the latest last.
let valuesShownAt = -1e9;
let valuesTimer = null;
function onValues(m) {
  values = m;
  if (valuesTimer) return;
  const wait = valuesShownAt + 50 - performance.now();
  if (wait <= 0) showValues();
  else valuesTimer = setTimeout(showValues, wait);
}

function showValues() {
  valuesTimer = null;
  valuesShownAt = performance.now();
  const m = values;
  for (const [t, r] of rows) {
    const v = m.values[t];
    // NaN comes as "nan": the slider at its left end, the number field blank.
    // The fields follow playback and the sweep; the one being typed in or
    // dragged is left to the user.
    if (v === undefined) continue;
    if (document.activeElement !== r.number || driving) r.number.value = v === 'nan' ? '' : String(rounded(v, r.decimals));
    if (!r.held || driving) r.slider.value = v === 'nan' ? r.slider.min : v;
  }
  // What each needle shows: its callback's result and its direction.
  const shown = new Map();
  m.needles.forEach((needles, gi) => needles.forEach((n) => {
    const list = shown.get(n.token) || [];
    const where = `${fmt(n.result)} at ${n.direction === null ? '-' : n.direction.toFixed(1)}°`;
    list.push(`${state.gauges[gi].name} ${n.scale || n.label}: ${n.reading ? `${n.reading} (${where})` : where}`);
    shown.set(n.token, list);
  }));
  // A log in physical units says its own value first.
  const own = m.own || {};
  for (const [t, r] of rows) r.reading.textContent = (own[t] ? [`log ${own[t]}`] : []).concat(shown.get(t) || []).join('; ');
}

// Moves made here that the server no longer has (it was restarted, or the
// page opened anew): kept in the tab's storage by panel file and window,
// offered again when their window is shown.
let offered = [];   // [index, box] to place again, in the window shown
let kept = null;    // { window: [[name, index, box], ...] } of the panel file
let keptFile = null;
let unchecked = new Set();  // windows whose kept moves are still to be compared with the server's
const offerEl = document.getElementById('offer');
const keptKey = (m) => `gauge-preview moves ${m.file || ''}`;

const movedIn = (m) => m.gauges.map((g, i) => [g.name, i, g.box, g.moved]).filter((x) => x[3]).map(([n, i, b]) => [n, i, b]);

function keepMoves(m) {
  // A page that only watches keeps what it was offered, for the page that
  // opens the server's new address in this tab. Other windows' moves stay.
  const moved = editable ? movedIn(m) : [];
  for (const [i, b] of offered) if (m.gauges[i] && !moved.some((x) => x[1] === i)) moved.push([m.gauges[i].name, i, b]);
  if (moved.length) kept[m.window] = moved;
  else delete kept[m.window];
  try { sessionStorage.setItem(keptKey(m), JSON.stringify(kept)); } catch (e) { /* storage off: only this page keeps them */ }
}

// On the first state of a connection every window's kept moves are to be
// compared with the server's again; each is, once its window is shown.
function findOffer(m, fresh) {
  if (fresh) {
    if (kept === null || keptFile !== m.file) {
      try { kept = JSON.parse(sessionStorage.getItem(keptKey(m)) || '{}'); } catch (e) { kept = {}; }
      if (!kept || typeof kept !== 'object' || Array.isArray(kept)) kept = {};
      keptFile = m.file;
    }
    if (before && before.file === m.file) {
      const moved = movedIn(before);
      if (moved.length) kept[before.window] = moved;
    }
    before = null;
    unchecked = new Set([...Object.keys(kept), m.window]);
  }
  if (!unchecked.delete(m.window)) return;
  offered = (kept[m.window] || []).filter(([n, i, b]) => m.gauges[i] && m.gauges[i].name === n && m.gauges[i].box.join() !== b.join())
    .map(([, i, b]) => [i, b]);
  showOffer();
}

function showOffer() {
  offerEl.hidden = offered.length === 0 || !editable;
  offerEl.querySelector('span').textContent = `${offered.length} move${offered.length === 1 ? '' : 's'} made here before the connection dropped are not on the server.`;
}

document.getElementById('offer-apply').addEventListener('click', () => {
  gesture += 1;
  if (offered.length) send('move', [gesture, ...offered.flatMap(([i, b]) => [i, ...b])]);
  offered = [];
  offerEl.hidden = true;
});
document.getElementById('offer-drop').addEventListener('click', () => {
  offered = [];
  offerEl.hidden = true;
  if (state) keepMoves(state);
});

function onState(m) {
  const tokensChanged = !state || JSON.stringify(state.tokens) !== JSON.stringify(m.tokens);
  if (!state || state.window !== m.window || state.gauges.length !== m.gauges.length) selection.clear();
  const fresh = !state || before !== null;
  // Moves offered in the window left are offered again when it is shown again.
  if (state && !fresh && state.window !== m.window && offered.length) { unchecked.add(state.window); offered = []; showOffer(); }
  state = m;
  // The boxes sent by the keys are the server's now.
  if (nudged && [...nudged.boxes].every(([i, b]) => m.gauges[i] && m.gauges[i].box.join() === b.join())) nudged = null;
  findOffer(m, fresh);
  keepMoves(m);
  document.getElementById('undo').disabled = !m.undo || !editable;
  document.getElementById('redo').disabled = !m.redo || !editable;
  const bg = m.background ? `, background ${m.background.file}${m.background.found ? '' : ' (not found beside the file)'}` : '';
  document.getElementById('source').textContent = m.file ? `panel configuration ${m.file}${m.window ? `, window ${m.window}` : ''}${bg}`
    : 'all gauges side by side (no --panel)';
  // The window picker: every window that places gauges.
  const pick = document.getElementById('window');
  document.getElementById('window-pick').hidden = m.windows.length < 2;
  if ([...pick.options].map((o) => o.value).join('\n') !== m.windows.join('\n')) {
    pick.textContent = '';
    for (const w of m.windows) {
      const o = document.createElement('option');
      o.value = w;
      o.textContent = w;
      pick.appendChild(o);
    }
  }
  pick.value = m.window;
  pick.disabled = !editable;
  const warnings = document.getElementById('warnings');
  warnings.textContent = '';
  for (const w of m.warnings) {
    const li = document.createElement('li');
    li.textContent = w.text;
    warnings.appendChild(li);
  }
  if (tokensChanged) buildControls();
  const lines = document.getElementById('lines');
  lines.textContent = '';
  m.gauges.forEach((g) => {
    const line = document.createElement('div');
    line.textContent = (g.line_number ? `${g.line_number}: ` : '') + g.line;
    if (g.moved) line.className = 'moved';
    lines.appendChild(line);
  });
  document.getElementById('save').disabled = !m.file || !editable;
  reloadBtn.disabled = !m.file || !editable;
  showLog();
  drawOverlay();
}

// ---- overlays, boxes and handles ----

const show = {};
for (const id of ['pivots', 'points', 'extents', 'bars', 'boxes']) {
  const box = document.getElementById(`show-${id}`);
  show[id] = box.checked;
  box.addEventListener('change', () => { show[id] = box.checked; drawOverlay(); });
}

// The gauges selected: a drag or the arrow keys move them together. A
// click selects one, Shift+click adds or removes one, a click beside every
// gauge clears the selection.
let selection = new Set();
let drag = null;    // the drag under way: the boxes it started from and where they are now
let nudged = null;  // the boxes last sent by a key, until the server has drawn them
let guides = [];    // alignment lines shown while dragging: ['x' or 'y', at]
const snapEl = document.getElementById('snap');
const alignEl = document.getElementById('align');
const near = 4;     // how close an edge or centre comes to another's before it aligns, in pixels

function boxOf(i) {
  if (drag && drag.boxes.has(i)) return drag.boxes.get(i);
  if (nudged && nudged.boxes.has(i)) return nudged.boxes.get(i);
  return state.gauges[i].box;
}

function corners(b) {
  return [[b[0], b[1]], [b[0] + b[2], b[1]], [b[0], b[1] + b[3]], [b[0] + b[2], b[1] + b[3]]];
}

// Gauges that a warning of the panel model names: outlined.
function warned() {
  const w = new Set();
  for (const x of (state && state.warnings) || []) for (const i of x.gauges) w.add(i);
  return w;
}

function drawOverlay() {
  octx.clearRect(0, 0, overlay.width, overlay.height);
  if (!state) return;
  const flagged = warned();
  state.gauges.forEach((g, i) => {
    const box = boxOf(i);
    if (show.extents) {
      octx.strokeStyle = 'rgb(160,0,0)';
      octx.setLineDash([]);
      octx.strokeRect(g.rect[0] - 0.5, g.rect[1] - 0.5, g.rect[2] - g.rect[0] + 1, g.rect[3] - g.rect[1] + 1);
      octx.setLineDash([4, 3]);
      octx.strokeRect(g.extent[0] - 0.5, g.extent[1] - 0.5, g.extent[2] - g.extent[0] + 1, g.extent[3] - g.extent[1] + 1);
      octx.setLineDash([]);
    }
    if (show.bars) {
      octx.strokeStyle = 'rgb(255,150,0)';
      for (const b of g.bars) octx.strokeRect(b[0] - 0.5, b[1] - 0.5, b[2] - b[0] + 1, b[3] - b[1] + 1);
    }
    if (show.points) {
      octx.strokeStyle = 'rgb(0,255,255)';
      for (const n of g.needles)
        for (const [x, y] of n.points) {
          octx.beginPath();
          octx.moveTo(x - 4, y); octx.lineTo(x + 4, y);
          octx.moveTo(x, y - 4); octx.lineTo(x, y + 4);
          octx.stroke();
        }
    }
    if (show.pivots) {
      octx.fillStyle = 'rgb(255,220,0)';
      for (const n of g.needles) {
        octx.beginPath();
        octx.arc(n.pivot[0], n.pivot[1], 3, 0, 2 * Math.PI);
        octx.fill();
      }
    }
    if (flagged.has(i)) {
      octx.strokeStyle = 'rgb(255,60,60)';
      octx.lineWidth = 2;
      octx.setLineDash([6, 3]);
      octx.strokeRect(box[0] + 1, box[1] + 1, box[2] - 2, box[3] - 2);
      octx.setLineDash([]);
      octx.lineWidth = 1;
    }
    if (show.boxes) {
      const chosen = selection.has(i);
      octx.strokeStyle = chosen ? 'rgba(255,255,255,0.9)' : g.ours ? 'rgba(255,255,255,0.35)' : 'rgba(140,190,255,0.6)';
      octx.strokeRect(box[0] + 0.5, box[1] + 0.5, box[2] - 1, box[3] - 1);
      octx.fillStyle = chosen ? 'rgba(255,255,255,0.9)' : 'rgba(255,255,255,0.6)';
      for (const [x, y] of corners(box)) octx.fillRect(x - handle / 2, y - handle / 2, handle, handle);
    }
  });
  octx.strokeStyle = 'rgb(255,0,255)';
  for (const [axis, at] of guides) {
    octx.beginPath();
    if (axis === 'x') { octx.moveTo(at + 0.5, 0); octx.lineTo(at + 0.5, overlay.height); }
    else { octx.moveTo(0, at + 0.5); octx.lineTo(overlay.width, at + 0.5); }
    octx.stroke();
  }
}

// Drag a gauge to move it (with the others selected); drag a corner handle
// to resize it. Whole pixels, on the grid chosen, aligned with the edges and
// centres of the other gauges when they come near.
function hit(x, y) {
  if (!state) return null;
  for (let i = state.gauges.length - 1; i >= 0; i -= 1) {
    const c = corners(state.gauges[i].box);
    for (let k = 0; k < 4; k += 1)
      if (Math.abs(x - c[k][0]) <= handle && Math.abs(y - c[k][1]) <= handle) return { index: i, corner: k };
  }
  for (let i = state.gauges.length - 1; i >= 0; i -= 1) {
    const b = state.gauges[i].box;
    if (x >= b[0] && y >= b[1] && x < b[0] + b[2] && y < b[1] + b[3]) return { index: i, corner: -1 };
  }
  return null;
}

function pointerAt(e) {
  const r = overlay.getBoundingClientRect();
  return [Math.round(e.clientX - r.left), Math.round(e.clientY - r.top)];
}

const clamp = (v, lo, hi) => Math.max(lo, Math.min(hi, v));

// How far boxes `bs` go together for a shift of (dx, dy): the selection
// stops as one at the panel's edge and at the limit, so the gauges keep
// their places to each other.
function together(bs, dx, dy) {
  const lo = (k) => Math.min(...bs.map((b) => b[k]));
  const hi = (k) => Math.max(...bs.map((b) => b[k]));
  return [clamp(dx, -lo(0), 8192 - hi(0)), clamp(dy, -lo(1), 8192 - hi(1))];
}

// The grid a drag lands on: the one chosen, or none with Alt held (`free`).
const gridFor = (free) => (free ? 1 : Number(snapEl.value) || 1);

// How far to shift a moving box so that one of its edges or its centre
// lands on another gauge's (within `near`), per axis; else onto the grid.
// With Alt held (`free`) neither: the box goes where the pointer takes it.
function align(b, moving, free) {
  const grid = gridFor(free);
  const found = { x: null, y: null };
  for (const [axis, k, size] of free || !alignEl.checked ? [] : [['x', 0, 2], ['y', 1, 3]]) {
    const mine = [b[k], b[k] + b[size], b[k] + b[size] / 2];
    let best = null;
    state.gauges.forEach((g, i) => {
      if (moving.has(i)) return;
      const o = boxOf(i);
      for (const theirs of [o[k], o[k] + o[size], o[k] + o[size] / 2])
        for (const m of mine) {
          const d = theirs - m;
          if (Math.abs(d) <= near && (best === null || Math.abs(d) < Math.abs(best.d)) && Number.isInteger(d)) best = { d, at: theirs };
        }
    });
    found[axis] = best;
  }
  const shift = [0, 0];
  guides = [];
  for (const [axis, k] of [['x', 0], ['y', 1]]) {
    if (found[axis]) { shift[k] = found[axis].d; guides.push([axis, found[axis].at]); }
    else if (grid > 1) shift[k] = Math.round(b[k] / grid) * grid - b[k];
  }
  return shift;
}

overlay.addEventListener('pointermove', (e) => {
  if (drag) return;
  const [x, y] = pointerAt(e);
  const h = hit(x, y);
  overlay.style.cursor = !h ? 'default' : h.corner < 0 ? 'move' : h.corner === 0 || h.corner === 3 ? 'nwse-resize' : 'nesw-resize';
});

overlay.addEventListener('pointerdown', (e) => {
  const [x, y] = pointerAt(e);
  const h = hit(x, y);
  overlay.focus();
  if (!h || !editable) { selection.clear(); drawOverlay(); return; }
  if (e.shiftKey) {
    if (selection.has(h.index)) { selection.delete(h.index); drawOverlay(); return; }
    selection.add(h.index);
  } else if (!selection.has(h.index) || h.corner >= 0) {
    selection = new Set([h.index]);
  }
  overlay.setPointerCapture(e.pointerId);
  gesture += 1;
  const moving = h.corner < 0 ? [...selection] : [h.index];
  drag = { lead: h.index, corner: h.corner, from: [x, y], gesture, start: new Map(moving.map((i) => [i, boxOf(i).slice()])) };
  drag.boxes = new Map(drag.start);
  const move = (ev) => {
    const [px, py] = pointerAt(ev);
    const dx = px - drag.from[0];
    const dy = py - drag.from[1];
    const next = new Map();
    if (drag.corner < 0) {
      const lead = drag.start.get(drag.lead);
      const moved = [lead[0] + dx, lead[1] + dy, lead[2], lead[3]];
      const [sx, sy] = align(moved, drag.start, ev.altKey);
      const [mx, my] = together([...drag.start.values()], dx + sx, dy + sy);
      for (const [i, b] of drag.start) next.set(i, [b[0] + mx, b[1] + my, b[2], b[3]]);
    } else {
      let [bx, by, bw, bh] = drag.start.get(drag.lead);
      const grid = gridFor(ev.altKey);
      const left = drag.corner === 0 || drag.corner === 2;
      const top = drag.corner === 0 || drag.corner === 1;
      // The edge that moves lands on the grid.
      const snap = (v) => Math.round(v / grid) * grid;
      if (left) { const nx = snap(bx + dx); bw -= nx - bx; bx = nx; } else bw = snap(bx + bw + dx) - bx;
      if (top) { const ny = snap(by + dy); bh -= ny - by; by = ny; } else bh = snap(by + bh + dy) - by;
      bw = Math.max(8, bw); bh = Math.max(8, bh);
      next.set(drag.lead, [clamp(bx, 0, 8192), clamp(by, 0, 8192), clamp(bw, 1, 8192), clamp(bh, 1, 8192)]);
    }
    const changed = [...next].filter(([i, b]) => b.join() !== drag.boxes.get(i).join());
    if (!changed.length) return;
    drag.boxes = next;
    send('move', [drag.gesture, ...[...next].flatMap(([i, b]) => [i, ...b])]);
    drawOverlay();
  };
  const up = (ev) => {
    // The last position may come with the release only.
    if (ev.type === 'pointerup') move(ev);
    overlay.removeEventListener('pointermove', move);
    overlay.removeEventListener('pointerup', up);
    overlay.removeEventListener('pointercancel', up);
    drag = null;
    guides = [];
    drawOverlay();
  };
  overlay.addEventListener('pointermove', move);
  overlay.addEventListener('pointerup', up);
  overlay.addEventListener('pointercancel', up);
  drawOverlay();
});

// The gauges selected take the arrow keys: one pixel a press, ten with
// Shift; with Alt they change their size instead.
overlay.tabIndex = 0;
overlay.addEventListener('keydown', (e) => {
  const step = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[e.key];
  if (!step || !state || !selection.size || !editable) return;
  e.preventDefault();
  const k = e.shiftKey ? 10 : 1;
  // Presses faster than the server's answers build on the last one sent.
  const boxes = new Map();
  const chosen = [...selection].filter((i) => i < state.gauges.length);
  const [mx, my] = together(chosen.map(boxOf), step[0] * k, step[1] * k);
  for (const i of chosen) {
    const [bx, by, bw, bh] = boxOf(i);
    boxes.set(i, e.altKey ? [bx, by, clamp(bw + step[0] * k, 8, 8192), clamp(bh + step[1] * k, 8, 8192)] : [bx + mx, by + my, bw, bh]);
  }
  if (!chosen.length || [...boxes].every(([i, b]) => b.join() === boxOf(i).join())) return;
  gesture += 1;
  nudged = { boxes, seq: send('move', [gesture, ...[...boxes].flatMap(([i, b]) => [i, ...b])]) };
  drawOverlay();
});

// ---- undo and redo: Ctrl+Z, Ctrl+Shift+Z (or Ctrl+Y) ----

document.addEventListener('keydown', (e) => {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
  if (e.target instanceof HTMLInputElement && e.target.type === 'number') return;
  const k = e.key.toLowerCase();
  if (k === 'z' && !e.shiftKey) { e.preventDefault(); send('undo', []); }
  else if ((k === 'z' && e.shiftKey) || k === 'y') { e.preventDefault(); send('redo', []); }
});
document.getElementById('undo').addEventListener('click', () => send('undo', []));
document.getElementById('window').addEventListener('change', (e) => send('window', [e.target.value]));
document.getElementById('redo').addEventListener('click', () => send('redo', []));

// ---- save and reload ----

// Save writes the moved lines into the file. When the file changed on disk
// since it was read, the server refuses; Reload then reads it anew and keeps
// the moves made here, and Save writes them into the new text.
const reloadBtn = document.getElementById('reload');
async function post(what, busy) {
  const out = document.getElementById('save-status');
  out.textContent = busy;
  out.className = '';
  try {
    const r = await fetch(what, { method: 'POST', headers: { Authorization: `Bearer ${token}` } });
    const body = await r.json();
    if (body.revision > revision) revision = body.revision;
    out.textContent = body.message;
    out.className = body.ok ? '' : 'error';
    return r.status;
  } catch (err) {
    out.textContent = `${what.slice(1)} failed: ${err.message}`;
    out.className = 'error';
    return 0;
  }
}
document.getElementById('save').addEventListener('click', async () => {
  if (await post('/save', 'saving…') === 409 && state.file) reloadBtn.classList.add('wanted');
});
reloadBtn.addEventListener('click', async () => {
  if (await post('/reload', 'reloading…') === 200) reloadBtn.classList.remove('wanted');
});

// ---- sweep and CSV playback ----

let driving = null;  // 'sweep' or 'log' while one runs
let lastSent = 0;
let waiting = null;  // the latest request not sent yet: [op, args]

// Sends the values of one moment, no faster than the server draws them: while
// one is on its way only the latest waits, and goes out when it is drawn.
function drive(op, args) {
  waiting = [op, args];
  flushDrive();
}

function flushDrive() {
  if (!waiting || applied < lastSent) return;
  lastSent = send(waiting[0], waiting[1]);
  waiting = null;
}

const sweepBtn = document.getElementById('sweep');
sweepBtn.addEventListener('click', () => {
  if (driving === 'sweep') { driving = null; sweepBtn.textContent = 'Sweep'; return; }
  stopLog();
  driving = 'sweep';
  sweepBtn.textContent = 'Stop sweep';
  const period = 4000;  // ms for one pass across every table
  const t0 = performance.now();
  const step = (now) => {
    if (driving !== 'sweep') return;
    const phase = ((now - t0) % (2 * period)) / period;
    const f = phase <= 1 ? phase : 2 - phase;
    // A window with no gauge of ours has nothing to sweep: "set" needs a pair.
    const pairs = state.tokens.filter((t) => t.sweep).flatMap((t) => [t.token, t.sweep[0] + (t.sweep[1] - t.sweep[0]) * f]);
    if (pairs.length) drive('set', pairs);
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
});

// The flight log given with --csv: the server holds it and places each
// moment's values; the page says which moment.
const player = { t: 0, playing: false };
const logStatus = document.getElementById('log-status');
const playerEl = document.getElementById('player');
const playBtn = document.getElementById('play');
const scrub = document.getElementById('scrub');
const clock = document.getElementById('clock');
const speed = document.getElementById('speed');

function showLog() {
  const log = state && state.log;
  playerEl.hidden = !log;
  if (!log) {
    logStatus.textContent = 'no flight log: start the server with --csv FILE to play one';
    return;
  }
  logStatus.textContent = `${log.name}: ${log.rows} rows, tokens ${log.tokens.join(', ')}${log.timed ? '' : ' (no time column: 30 rows a second)'}`;
  if (player.t < log.first || player.t > log.last) player.t = log.first;
  showTime();
}

function showTime() {
  const log = state.log;
  const end = log.last - log.first;
  clock.textContent = `${(player.t - log.first).toFixed(2)} / ${end.toFixed(2)} s`;
  scrub.value = end > 0 ? Math.round(((player.t - log.first) / end) * 1000) : 0;
}

function stopLog() {
  player.playing = false;
  playBtn.textContent = 'Play';
  if (driving === 'log') driving = null;
}

playBtn.addEventListener('click', () => {
  const log = state.log;
  if (player.playing) { stopLog(); return; }
  if (driving === 'sweep') sweepBtn.click();
  if (player.t >= log.last) player.t = log.first;
  player.playing = true;
  driving = 'log';
  playBtn.textContent = 'Pause';
  let last = performance.now();
  const step = (now) => {
    if (!player.playing) return;
    player.t = Math.min(log.last, player.t + ((now - last) / 1000) * Number(speed.value));
    last = now;
    drive('at', [player.t]);
    showTime();
    if (player.t >= log.last) { stopLog(); return; }
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
});

scrub.addEventListener('input', () => {
  const log = state.log;
  player.t = log.first + (Number(scrub.value) / 1000) * (log.last - log.first);
  showTime();
  drive('at', [player.t]);
});

connect();
