// The live panel page of gauge-preview serve.
//
// The server draws: it runs every needle's value callback, reads the
// needle's calibration table and renders the panel as the preview host
// does, then sends the pixels that changed. This page only puts those
// pixels on its canvas (picture.js), draws the overlays and handles over
// them (overlay.js), and sends what the user does (protocol.js has the
// words). This module joins them: the server's answers to the modules
// that show them, and the page's face for tests and benchmarks.
import { connect, connected, link, onAnswer, onPixelMessage, send, status } from './connection.js';
import { editOnState } from './edit.js';
import { offerBeforeState, offerOnState, offeredMoves } from './offer.js';
import { drawOverlay, overlayOnState, select, selected } from './overlay.js';
import { onPalette } from './palette.js';
import { hooks, onPixels } from './picture.js';
import { showLog } from './playback.js';
import { lineRefused, showProblems } from './problems.js';
import { propertyRefused, showProperties } from './properties.js';
import { answer, request } from './protocol.js';
import { saveOnState } from './save.js';
import { busy, emit, frameLatencies, latencies, listen, nextGesture, page, waitsWhile } from './state.js';
import { buildControls, onValues } from './tokens.js';
import { undoOnState } from './undo.js';
import { showWindows, windowRefused } from './windows.js';
import { view, zoomTo } from './view.js';

function onHello(m) {
  page.editable = m.editable;
  emit('editable');
  if (!page.editable) {
    status(page.token ? 'watching only: this address\'s token is from an earlier run; open the address the server printed'
      : 'watching only: open the address the server printed (with its token) to make changes', true);
  }
}

// Until the first state of a connection has come, what the page shows is
// the last connection's. (Without a connection nothing is on its way.)
let current = false;
waitsWhile(() => connected() && !current);
listen('dropped', () => { current = false; });

function onState(m) {
  current = true;
  const prev = page.state;
  const tokensChanged = !prev || JSON.stringify(prev.tokens) !== JSON.stringify(m.tokens);
  overlayOnState(prev, m);
  offerBeforeState(prev, m);
  page.state = m;
  offerOnState(m);
  undoOnState(m);
  emit('state');
  const bg = m.background ? `, background ${m.background.file}${m.background.found ? '' : ' (not found beside the file)'}` : '';
  const titled = m.title ? ` "${m.title}"` : '';
  document.getElementById('source').textContent = m.file ? `panel configuration ${m.file}${m.exists === false ? ' (new: Save creates it)' : ''}${m.window ? `, window ${m.window}${titled}` : ''}${bg}`
    : 'all gauges side by side (no --panel)';
  showWindows(m);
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
  m.gauges.forEach((g, i) => {
    const line = document.createElement('div');
    line.textContent = (g.line_number ? `${g.line_number}: ` : '') + g.line;
    if (g.moved) line.className = 'moved';
    // A line selects its gauge: by click or, from the keyboard, Enter or
    // Space (with Shift, added to the selection or taken out).
    line.tabIndex = 0;
    line.setAttribute('role', 'button');
    line.setAttribute('aria-label', `select ${g.line}`);
    const choose = (shift) => {
      const now = new Set(selected());
      if (!shift) select([i]);
      else { if (now.has(i)) now.delete(i); else now.add(i); select([...now]); }
    };
    line.addEventListener('click', (e) => choose(e.shiftKey));
    line.addEventListener('keydown', (e) => {
      if (e.key !== 'Enter' && e.key !== ' ') return;
      e.preventDefault();
      choose(e.shiftKey);
    });
    lines.appendChild(line);
  });
  showProblems(m);
  showProperties();
  editOnState();
  saveOnState(m);
  showLog();
  drawOverlay();
}

// A change the panel could not take: said plainly beside the control it
// came from; nothing of it is applied.
function onRefused(m) {
  if (m.request === request.edit) propertyRefused(m);
  else if (m.request === request.text) lineRefused(m);
  else if ([request.newwindow, request.title, request.size, request.background].includes(m.request)) windowRefused(m);
  else {
    const out = document.getElementById('save-status');
    out.textContent = `refused: ${m.message}`;
    out.className = 'error';
  }
}

// A connection lost: what was said of the last save or reload is no longer
// news.
listen('dropped', () => {
  const out = document.getElementById('save-status');
  if (out.className !== 'error') out.textContent = '';
});

onAnswer(answer.hello, onHello);
onAnswer(answer.state, onState);
onAnswer(answer.values, onValues);
onAnswer(answer.palette, onPalette);
onAnswer(answer.refused, onRefused);
onPixelMessage(onPixels);

// For tests and benchmarks: the latency figures and a way to wait until
// every request sent has been drawn.
window.gaugePanel = {
  latencies,
  frameLatencies,
  get state() { return page.state; },
  get values() { return page.values; },
  get connected() { return connected(); },
  get editable() { return page.editable; },
  get drops() { return link.drops; },
  token: page.token,
  get offered() { return offeredMoves(); },
  get onFrame() { return hooks.onFrame; },
  set onFrame(f) { hooks.onFrame = f; },
  idle() {
    return new Promise((resolve) => {
      const check = () => (!busy() ? resolve() : setTimeout(check, 5));
      check();
    });
  },
  set(pairs) { return send(request.set, pairs.flat()); },
  move(i, box) { return send(request.move, [nextGesture(), i, ...box]); },
  undo() { return send(request.undo, []); },
  redo() { return send(request.redo, []); },
  get selection() { return selected(); },
  select(indices) { select(indices); },
  get zoom() { return view.zoom; },
  zoomTo,
};

connect();
