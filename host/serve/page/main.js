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
import { offerBeforeState, offerOnState, offeredMoves } from './offer.js';
import { drawOverlay, overlayOnState } from './overlay.js';
import { hooks, onPixels } from './picture.js';
import { showLog } from './playback.js';
import { answer, request } from './protocol.js';
import { saveOnState } from './save.js';
import { busy, emit, frameLatencies, latencies, nextGesture, page } from './state.js';
import { buildControls, onValues } from './tokens.js';
import { undoOnState } from './undo.js';

function onHello(m) {
  page.editable = m.editable;
  emit('editable');
  if (!page.editable) {
    status(page.token ? 'watching only: this address\'s token is from an earlier run; open the address the server printed'
      : 'watching only: open the address the server printed (with its token) to make changes', true);
  }
}

function onState(m) {
  const prev = page.state;
  const tokensChanged = !prev || JSON.stringify(prev.tokens) !== JSON.stringify(m.tokens);
  overlayOnState(prev, m);
  offerBeforeState(prev, m);
  page.state = m;
  offerOnState(m);
  undoOnState(m);
  const bg = m.background ? `, background ${m.background.file}${m.background.found ? '' : ' (not found beside the file)'}` : '';
  document.getElementById('source').textContent = m.file ? `panel configuration ${m.file}${m.window ? `, window ${m.window}` : ''}${bg}`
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
  m.gauges.forEach((g) => {
    const line = document.createElement('div');
    line.textContent = (g.line_number ? `${g.line_number}: ` : '') + g.line;
    if (g.moved) line.className = 'moved';
    lines.appendChild(line);
  });
  saveOnState(m);
  showLog();
  drawOverlay();
}

// The window picker: every window that places gauges.
const pick = document.getElementById('window');
pick.addEventListener('change', (e) => send(request.window, [e.target.value]));
function showWindows(m) {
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
  pick.disabled = !page.editable;
}

onAnswer(answer.hello, onHello);
onAnswer(answer.state, onState);
onAnswer(answer.values, onValues);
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
};

connect();
