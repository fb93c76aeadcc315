// What is done to the selection: delete, duplicate, copy, cut and paste
// (within a window and into another), select all, align and distribute.
// Each is one request, so one step to undo; align and distribute are the
// moves of one gesture.
import { send } from './connection.js';
import { boxOfGauge, select, selectAdded, selected } from './overlay.js';
import { request } from './protocol.js';
import { listen, nextGesture, page } from './state.js';
import { zoomBy, zoomFit } from './view.js';

const snapEl = document.getElementById('snap');
// Duplicates and pastes into the window copied from go one grid step
// down and right (10 px on the 1 px grid, so they are seen).
const offset = () => { const g = Number(snapEl.value) || 1; return g > 1 ? g : 10; };

// A gauge as `add` names it: our module's by its name, another's as
// MODULE!GAUGE.
const nameOf = (g) => g.name;

let clipboard = null;  // { window, gauges: [[name, box]], pastes }

export function addGauges(list) {
  if (!list.length) return 0;
  selectAdded(list.length);
  return send(request.add, [nextGesture(), ...list.flatMap(([n, b]) => [n, ...b])]);
}

export function deleteSelection() {
  const s = selected();
  if (s.length) send(request.delete, s);
}

function duplicate() {
  const d = offset();
  addGauges(selected().map((i) => [nameOf(page.state.gauges[i]), shifted(boxOfGauge(i), d)]));
}

const shifted = (b, d) => [Math.min(8192 - b[2], b[0] + d), Math.min(8192 - b[3], b[1] + d), b[2], b[3]];

function copy() {
  const s = selected();
  if (!s.length) return false;
  clipboard = { window: page.state.window, gauges: s.map((i) => [nameOf(page.state.gauges[i]), boxOfGauge(i).slice()]), pastes: 0 };
  return true;
}

function paste() {
  if (!clipboard) return;
  // Into another window where they were; into the same one, a step on each time.
  const d = clipboard.window === page.state.window ? offset() * (clipboard.pastes += 1) : 0;
  addGauges(clipboard.gauges.map(([n, b]) => [n, shifted(b, d)]));
}

// Align to the selection's outline: its left, centre or right edge; top,
// middle or bottom. Distribute: equal gaps between neighbours, the first
// and the last staying.
function arrange(how) {
  const s = selected();
  if (s.length < 2) return;
  const boxes = new Map(s.map((i) => [i, boxOfGauge(i).slice()]));
  const all = [...boxes.values()];
  const left = Math.min(...all.map((b) => b[0])), right = Math.max(...all.map((b) => b[0] + b[2]));
  const top = Math.min(...all.map((b) => b[1])), bottom = Math.max(...all.map((b) => b[1] + b[3]));
  const place = {
    left: (b) => { b[0] = left; },
    right: (b) => { b[0] = right - b[2]; },
    centres: (b) => { b[0] = Math.round((left + right) / 2 - b[2] / 2); },
    top: (b) => { b[1] = top; },
    bottom: (b) => { b[1] = bottom - b[3]; },
    middles: (b) => { b[1] = Math.round((top + bottom) / 2 - b[3] / 2); },
  }[how];
  if (place) for (const b of boxes.values()) place(b);
  else {
    const k = how === 'across' ? 0 : 1;
    if (s.length < 3) return;
    const order = [...boxes.values()].sort((a, b) => a[k] - b[k]);
    const first = order[0][k];
    const span = order[order.length - 1][k] + order[order.length - 1][k + 2] - first;
    const gap = (span - order.reduce((n, b) => n + b[k + 2], 0)) / (order.length - 1);
    let pos = first;
    for (const b of order) { b[k] = Math.round(pos); pos += b[k + 2] + gap; }
  }
  for (const b of boxes.values()) { b[0] = Math.max(0, b[0]); b[1] = Math.max(0, b[1]); }
  const moved = [...boxes].filter(([i, b]) => b.join() !== boxOfGauge(i).join());
  if (moved.length) send(request.move, [nextGesture(), ...moved.flatMap(([i, b]) => [i, ...b])]);
}

const actions = {
  'select-all': () => page.state && select(page.state.gauges.map((g, i) => i)),
  delete: deleteSelection,
  duplicate,
  copy,
  cut: () => { if (copy()) deleteSelection(); },
  paste,
  'align-left': () => arrange('left'),
  'align-centres': () => arrange('centres'),
  'align-right': () => arrange('right'),
  'align-top': () => arrange('top'),
  'align-middles': () => arrange('middles'),
  'align-bottom': () => arrange('bottom'),
  'distribute-across': () => arrange('across'),
  'distribute-down': () => arrange('down'),
};
for (const [id, f] of Object.entries(actions)) document.getElementById(id).addEventListener('click', () => { if (page.editable) f(); });

// What the buttons may do now: the selection's size and the clipboard.
function allow() {
  const n = page.editable && page.state ? selected().length : 0;
  const on = (id, yes) => { document.getElementById(id).disabled = !yes; };
  on('select-all', page.editable && page.state && page.state.gauges.length > 0);
  for (const id of ['delete', 'duplicate', 'copy', 'cut']) on(id, n > 0);
  on('paste', page.editable && clipboard !== null);
  for (const id of ['align-left', 'align-centres', 'align-right', 'align-top', 'align-middles', 'align-bottom']) on(id, n > 1);
  for (const id of ['distribute-across', 'distribute-down']) on(id, n > 2);
}
listen('selection', allow);
listen('editable', allow);
export const editOnState = allow;

// The keys, wherever the focus is but in a field being typed in (there
// they keep their own meaning: Ctrl+A selects the field's text).
const typing = (t) => (t instanceof HTMLInputElement && !['checkbox', 'range', 'button'].includes(t.type)) || t instanceof HTMLTextAreaElement
  || t instanceof HTMLSelectElement;
document.addEventListener('keydown', (e) => {
  if (typing(e.target) || e.altKey) return;
  const ctrl = e.ctrlKey || e.metaKey;
  const k = e.key.toLowerCase();
  let f = null;
  if (!ctrl && (e.key === 'Delete' || e.key === 'Backspace')) f = actions.delete;
  else if (ctrl && k === 'a') f = actions['select-all'];
  else if (ctrl && k === 'd') f = duplicate;
  else if (ctrl && k === 'c') f = copy;
  else if (ctrl && k === 'x') f = actions.cut;
  else if (ctrl && k === 'v') f = paste;
  else if (!ctrl && (e.key === '+' || e.key === '=')) { e.preventDefault(); zoomBy(1); return; }
  else if (!ctrl && (e.key === '-' || e.key === '−')) { e.preventDefault(); zoomBy(-1); return; }
  else if (!ctrl && e.key === '0' && e.target.tagName !== 'BUTTON') { zoomFit(); return; }
  if (!f) return;
  e.preventDefault();
  if (page.editable && page.state) f();
});
