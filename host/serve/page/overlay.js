// The overlays over the panel (pivots, calibration points, extents, bar
// windows, boxes and handles) and the gauges moved on it: drag a gauge to
// move it (with the others selected), drag a corner handle to resize it,
// the arrow keys nudge the selection. Whole pixels, on the grid chosen,
// aligned with the edges and centres of the other gauges when they come
// near.
import { send } from './connection.js';
import { request } from './protocol.js';
import { emit, listen, nextGesture, page } from './state.js';
import { panelPoint, view } from './view.js';

const overlay = document.getElementById('overlay');
const octx = overlay.getContext('2d');
const handle = 6;   // half size of a resize handle, in pixels
const near = 4;     // how close an edge or centre comes to another's before it aligns, in pixels
const snapEl = document.getElementById('snap');
const alignEl = document.getElementById('align');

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
let band = null;    // the rubber band being drawn: [x0, y0, x1, y1]
let adding = 0;     // gauges asked to be added: selected once the state has them

export const selected = () => [...selection].filter((i) => page.state && i < page.state.gauges.length).sort((a, b) => a - b);
export function select(indices) {
  selection = new Set(indices);
  drawOverlay();
  emit('selection');
}
// The next state with `n` gauges more selects them (they come last).
export function selectAdded(n) { adding = n; }
// Where the selection is now, as drawn (a drag or a key press under way included).
export const boxOfGauge = (i) => boxOf(i);

// A new state: the selection kept while the window and its gauges stay;
// the boxes sent by the keys are the server's once it shows them.
export function overlayOnState(prev, m) {
  if (adding && prev && prev.window === m.window && m.gauges.length === prev.gauges.length + adding) {
    selection = new Set(m.gauges.map((g, i) => i).slice(-adding));
    adding = 0;
  } else if (!prev || prev.window !== m.window || prev.gauges.length !== m.gauges.length) {
    selection.clear();
    if (prev && prev.window !== m.window) adding = 0;
  }
  if (nudged && [...nudged.boxes].every(([i, b]) => m.gauges[i] && m.gauges[i].box.join() === b.join())) nudged = null;
}

function boxOf(i) {
  if (drag && drag.boxes.has(i)) return drag.boxes.get(i);
  if (nudged && nudged.boxes.has(i)) return nudged.boxes.get(i);
  return page.state.gauges[i].box;
}

function corners(b) {
  return [[b[0], b[1]], [b[0] + b[2], b[1]], [b[0], b[1] + b[3]], [b[0] + b[2], b[1] + b[3]]];
}

// Gauges that a warning of the panel model names: outlined.
function warned() {
  const w = new Set();
  for (const x of (page.state && page.state.warnings) || []) for (const i of x.gauges) w.add(i);
  return w;
}

export function drawOverlay() {
  octx.setTransform(1, 0, 0, 1, 0, 0);
  octx.clearRect(0, 0, overlay.width, overlay.height);
  const state = page.state;
  if (!state) return;
  // Drawn in panel pixels, at the zoom shown.
  octx.setTransform(view.zoom, 0, 0, view.zoom, 0, 0);
  const high = overlay.height / view.zoom;
  const wide = overlay.width / view.zoom;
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
    if (axis === 'x') { octx.moveTo(at + 0.5, 0); octx.lineTo(at + 0.5, high); }
    else { octx.moveTo(0, at + 0.5); octx.lineTo(wide, at + 0.5); }
    octx.stroke();
  }
  if (band) {
    octx.strokeStyle = 'rgba(120,200,255,0.9)';
    octx.setLineDash([4, 3]);
    const [x0, y0, x1, y1] = band;
    octx.strokeRect(Math.min(x0, x1) + 0.5, Math.min(y0, y1) + 0.5, Math.abs(x1 - x0), Math.abs(y1 - y0));
    octx.setLineDash([]);
  }
}
listen('view', drawOverlay);

function hit(x, y) {
  const state = page.state;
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

const pointerAt = panelPoint;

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
    page.state.gauges.forEach((g, i) => {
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
  // Focused without scrolling: a panel larger than the view would move under the pointer.
  overlay.focus({ preventScroll: true });
  if (!h && page.editable) { rubberBand(e, x, y); return; }
  if (!h || !page.editable) { selection.clear(); drawOverlay(); emit('selection'); return; }
  if (e.shiftKey) {
    if (selection.has(h.index)) { selection.delete(h.index); drawOverlay(); emit('selection'); return; }
    selection.add(h.index);
  } else if (!selection.has(h.index) || h.corner >= 0) {
    selection = new Set([h.index]);
  }
  overlay.setPointerCapture(e.pointerId);
  emit('selection');
  const moving = h.corner < 0 ? [...selection] : [h.index];
  drag = { lead: h.index, corner: h.corner, from: [x, y], gesture: nextGesture(), start: new Map(moving.map((i) => [i, boxOf(i).slice()])) };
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
    send(request.move, [drag.gesture, ...[...next].flatMap(([i, b]) => [i, ...b])]);
    drawOverlay();
  };
  followPointer(move, () => {
    drag = null;
    guides = [];
    drawOverlay();
    emit('selection');
  });
  drawOverlay();
});

// A drag's pointer followed until it is released or lost: `move` for each
// position (the last may come with the release only), then `done`.
function followPointer(move, done) {
  const up = (ev) => {
    if (ev.type === 'pointerup') move(ev);
    overlay.removeEventListener('pointermove', move);
    overlay.removeEventListener('pointerup', up);
    overlay.removeEventListener('pointercancel', up);
    done();
  };
  overlay.addEventListener('pointermove', move);
  overlay.addEventListener('pointerup', up);
  overlay.addEventListener('pointercancel', up);
}

// The gauges selected take the arrow keys: one pixel a press, ten with
// Shift; with Alt they change their size instead.
overlay.tabIndex = 0;
overlay.addEventListener('keydown', (e) => {
  const state = page.state;
  const step = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] }[e.key];
  if (!step || !state || !selection.size || !page.editable) return;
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
  nudged = { boxes, seq: send(request.move, [nextGesture(), ...[...boxes].flatMap(([i, b]) => [i, ...b])]) };
  drawOverlay();
});

// A press beside every gauge draws a rubber band: what it encloses whole is
// selected (with Shift, added to the selection); a click alone clears it.
function rubberBand(e, x, y) {
  const keep = e.shiftKey ? new Set(selection) : new Set();
  overlay.setPointerCapture(e.pointerId);
  band = [x, y, x, y];
  const inside = () => {
    const [x0, y0, x1, y1] = band;
    const l = Math.min(x0, x1), t = Math.min(y0, y1), r = Math.max(x0, x1), b = Math.max(y0, y1);
    const s = new Set(keep);
    if (r > l || b > t)
      page.state.gauges.forEach((g, i) => {
        const [gx, gy, gw, gh] = boxOf(i);
        if (gx >= l && gy >= t && gx + gw <= r && gy + gh <= b) s.add(i);
      });
    return s;
  };
  const move = (ev) => {
    const [px, py] = pointerAt(ev);
    band[2] = px; band[3] = py;
    selection = inside();
    drawOverlay();
  };
  selection = inside();
  followPointer(move, () => {
    band = null;
    drawOverlay();
    emit('selection');
  });
  drawOverlay();
}
