// The windows of the panel file: the picker (each window's title with its
// section name), "New window", and the window shown's title, size_mm and
// background (a bitmap beside the panel file).
import { send } from './connection.js';
import { request } from './protocol.js';
import { listen, page } from './state.js';

const pick = document.getElementById('window');
const title = document.getElementById('win-title');
const width = document.getElementById('win-width');
const height = document.getElementById('win-height');
const background = document.getElementById('win-background');
const newWindow = document.getElementById('new-window');
const status = document.getElementById('win-status');

const label = (name, t) => (t ? `${t} (${name})` : name);

pick.addEventListener('change', (e) => send(request.window, [e.target.value]));
title.addEventListener('change', () => send(request.title, [title.value.trim()]));
for (const el of [width, height]) el.addEventListener('change', () => send(request.size, [width.value.trim() || '""', height.value.trim() || '""']));
background.addEventListener('change', () => send(request.background, [background.value]));
newWindow.addEventListener('click', () => {
  const m = page.state;
  const size = m.size_mm || [640, 480];
  send(request.newwindow, [size[0], size[1], `Window ${m.windows.length + 1}`]);
});

export function showWindows(m) {
  document.getElementById('window-pick').hidden = m.windows.length < 2;
  const titles = m.titles || m.windows.map(() => '');
  const labels = m.windows.map((w, i) => label(w, titles[i]));
  if ([...pick.options].map((o) => `${o.value}\t${o.textContent}`).join('\n') !== m.windows.map((w, i) => `${w}\t${labels[i]}`).join('\n')) {
    pick.textContent = '';
    m.windows.forEach((w, i) => {
      const o = document.createElement('option');
      o.value = w;
      o.textContent = labels[i];
      pick.appendChild(o);
    });
  }
  pick.value = m.window;
  pick.disabled = !page.editable;
  // The window's own fields, only with a panel file.
  document.getElementById('window-box').disabled = !m.file || !page.editable;
  if (document.activeElement !== title) title.value = m.title || '';
  if (document.activeElement !== width) width.value = m.size_mm ? String(m.size_mm[0]) : '';
  if (document.activeElement !== height) height.value = m.size_mm ? String(m.size_mm[1]) : '';
  const files = ['', ...(m.bitmaps || [])];
  const current = m.background ? m.background.file : '';
  if (current && !files.includes(current)) files.push(current);
  if (background.options.length !== files.length || [...background.options].some((o, i) => o.value !== files[i])) {
    background.textContent = '';
    for (const f of files) {
      const o = document.createElement('option');
      o.value = f;
      o.textContent = f || '(none)';
      background.appendChild(o);
    }
  }
  background.value = current;
}

export function windowRefused(m) {
  status.textContent = m.message;
  status.className = 'error';
  if (page.state) showWindows(page.state);
}
listen('state', () => { status.textContent = ''; });
