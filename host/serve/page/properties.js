// The properties of the gauge selected, as number fields: module, gauge,
// x, y, width and height, and "keep proportions". Each value typed is one
// request and one step to undo; the panel model checks it, and a value it
// refuses is shown with its message, the field going back to the line's.
import { send } from './connection.js';
import { selected } from './overlay.js';
import { request } from './protocol.js';
import { listen, nextGesture, page } from './state.js';

const pane = document.getElementById('properties');
const status = document.getElementById('prop-status');
const keep = document.getElementById('prop-keep');
const fields = {};
for (const f of ['module', 'gauge', 'x', 'y', 'width', 'height']) fields[f] = document.getElementById(`prop-${f}`);

// The one gauge the pane shows, or -1.
let shown = -1;

function valuesOf(i) {
  const g = page.state.gauges[i];
  const bang = g.name.indexOf('!');
  const [module, gauge] = g.ours || bang < 0 ? [page.state.module || '', g.name] : [g.name.slice(0, bang), g.name.slice(bang + 1)];
  const [x, y, width, height] = g.box;
  return { module, gauge, x, y, width, height };
}

export function showProperties() {
  const s = page.state ? selected() : [];
  shown = s.length === 1 && page.state.file ? s[0] : -1;
  pane.disabled = shown < 0 || !page.editable;
  const v = shown >= 0 ? valuesOf(shown) : null;
  for (const [f, el] of Object.entries(fields))
    if (document.activeElement !== el || !v) el.value = v ? String(v[f]) : '';
}
listen('selection', () => { status.textContent = ''; showProperties(); });
listen('editable', showProperties);

for (const [f, el] of Object.entries(fields))
  el.addEventListener('change', () => {
    if (shown < 0 || !page.editable) return;
    const v = valuesOf(shown);
    const typed = el.value.trim();
    const pairs = [f, typed === '' ? '""' : typed.replace(/\s+/g, '')];
    // Keeping proportions, the other side follows (when the value reads).
    const n = Number(typed);
    if (keep.checked && (f === 'width' || f === 'height') && Number.isInteger(n) && n > 0) {
      if (f === 'width') pairs.push('height', String(Math.max(1, Math.round((n * v.height) / v.width))));
      else pairs.push('width', String(Math.max(1, Math.round((n * v.width) / v.height))));
    }
    status.textContent = '';
    status.className = '';
    send(request.edit, [nextGesture(), shown, ...pairs]);
  });

// A refused value: its message, and the fields as the line has them.
export function propertyRefused(m) {
  status.textContent = m.message;
  status.className = 'error';
  for (const el of Object.values(fields)) el.blur();
  showProperties();
}
