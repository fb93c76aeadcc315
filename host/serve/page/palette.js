// The palette: the module's gauges by name, each with a small picture the
// server drew with the panel's renderer. Dragged onto the panel, a gauge is
// added with its top left corner where it is let go; chosen (Tab, the
// arrow keys) and Enter, where the panel was last clicked (its top left
// corner at first). Another module's gauge is added by typing
// MODULE!GAUGE and its size.
import { addGauges } from './edit.js';
import { listen, page } from './state.js';
import { panelPoint } from './view.js';

const list = document.getElementById('palette');
const overlay = document.getElementById('overlay');
const otherName = document.getElementById('other-name');
const otherWidth = document.getElementById('other-width');
const otherHeight = document.getElementById('other-height');
const otherAdd = document.getElementById('other-add');
let gauges = [];          // [{ name, width, height, picture }]
let point = [0, 0];       // where the next gauge chosen with Enter goes

overlay.addEventListener('pointerdown', (e) => {
  const p = panelPoint(e);
  point = [Math.max(0, p[0]), Math.max(0, p[1])];
});

function addAt(g, at) {
  if (!page.editable) return;
  addGauges([[g.name, [Math.max(0, at[0]), Math.max(0, at[1]), g.width, g.height]]]);
}

export function onPalette(m) {
  gauges = m.gauges || [];
  list.textContent = '';
  gauges.forEach((g, k) => {
    const li = document.createElement('li');
    li.setAttribute('role', 'option');
    li.tabIndex = k === 0 ? 0 : -1;
    li.dataset.gauge = g.name;
    // Names come from the module: text, never markup.
    li.setAttribute('aria-label', g.name);
    li.title = `${g.name}, ${g.width} × ${g.height}: drag onto the panel, or Enter`;
    if (g.picture) {
      const img = document.createElement('img');
      img.src = g.picture;
      img.alt = '';
      img.draggable = false;
      li.appendChild(img);
    }
    const span = document.createElement('span');
    span.textContent = g.name;
    li.appendChild(span);
    li.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') { e.preventDefault(); addAt(g, point); return; }
      const step = { ArrowDown: 1, ArrowRight: 1, ArrowUp: -1, ArrowLeft: -1 }[e.key];
      if (!step) return;
      e.preventDefault();
      const next = list.children[(k + step + gauges.length) % gauges.length];
      li.tabIndex = -1;
      next.tabIndex = 0;
      next.focus();
    });
    li.addEventListener('pointerdown', (e) => startDrag(e, g, li));
    list.appendChild(li);
  });
}

// A drag from the palette: the gauge's outline follows the pointer over the
// panel, and is added where the pointer is let go on it.
function startDrag(e, g, li) {
  if (!page.editable || e.button !== 0) return;
  e.preventDefault();
  li.focus();
  li.setPointerCapture(e.pointerId);
  const over = (ev) => {
    const b = overlay.getBoundingClientRect();
    return ev.clientX >= b.left && ev.clientX < b.right && ev.clientY >= b.top && ev.clientY < b.bottom;
  };
  const up = (ev) => {
    li.removeEventListener('pointerup', up);
    li.removeEventListener('pointercancel', up);
    if (ev.type === 'pointerup' && over(ev)) addAt(g, panelPoint(ev));
  };
  li.addEventListener('pointerup', up);
  li.addEventListener('pointercancel', up);
}

otherAdd.addEventListener('click', () => {
  const name = otherName.value.trim();
  const status = document.getElementById('prop-status');
  if (!/^[^\s!,;=]+![^\s!,;=]+$/.test(name)) {
    status.textContent = `"${name}" is not MODULE!GAUGE (one word each, joined by "!")`;
    status.className = 'error';
    return;
  }
  const w = Number(otherWidth.value);
  const h = Number(otherHeight.value);
  if (!Number.isInteger(w) || !Number.isInteger(h) || w < 1 || h < 1 || w > 8192 || h > 8192) {
    status.textContent = 'the size of another module\'s gauge: whole numbers from 1 to 8192';
    status.className = 'error';
    return;
  }
  addAt({ name, width: w, height: h }, point);
});
otherName.addEventListener('keydown', (e) => { if (e.key === 'Enter') otherAdd.click(); });

listen('editable', () => {
  for (const el of [otherName, otherWidth, otherHeight, otherAdd]) el.disabled = !page.editable;
});
