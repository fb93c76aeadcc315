// The panel file's errors and warnings as the panel model finds them, by
// line and field, as the command line prints them. A line that does not
// read can be mended here: each keystroke sends it, the model checks it,
// and it is applied once it reads; till then its problems are shown.
import { send } from './connection.js';
import { request } from './protocol.js';
import { nextGesture, page } from './state.js';

const box = document.getElementById('problems-box');
const list = document.getElementById('problems');
const unread = document.getElementById('unread');
const editing = new Map();  // line number -> { gesture, input, note }

export function showProblems(m) {
  const problems = m.problems || [];
  const broken = m.broken || [];
  box.hidden = problems.length === 0 && broken.length === 0;
  unread.hidden = broken.length === 0;
  unread.textContent = broken.length
    ? `${broken.length} line${broken.length === 1 ? '' : 's'} of the file do${broken.length === 1 ? 'es' : ''} not read: a gauge placed there is not drawn until it does.`
    : '';
  // A line being typed in keeps its field and what it says.
  const focused = document.activeElement;
  const keepLine = focused && focused.dataset && focused.dataset.line ? Number(focused.dataset.line) : 0;
  list.textContent = '';
  for (const p of problems) {
    const li = document.createElement('li');
    li.className = p.warning ? 'warning' : 'error';
    li.textContent = `${p.warning ? 'warning' : 'error'}: ${p.text}`;
    list.appendChild(li);
  }
  // A line mended here that reads now keeps its field while it is typed in.
  const lines = broken.slice();
  if (keepLine && !lines.some((b) => b.line === keepLine) && editing.has(keepLine))
    lines.push({ line: keepLine, text: editing.get(keepLine).input.value });
  for (const b of lines) {
    const li = document.createElement('li');
    li.className = 'broken';
    const label = document.createElement('label');
    label.textContent = `line ${b.line} `;
    const input = document.createElement('input');
    input.type = 'text';
    input.size = 48;
    input.dataset.line = String(b.line);
    input.setAttribute('aria-label', `line ${b.line}`);
    const was = editing.get(b.line);
    input.value = was && b.line === keepLine ? was.input.value : b.text;
    const note = document.createElement('span');
    note.className = 'error';
    if (was && b.line === keepLine) note.textContent = broken.includes(b) ? was.note.textContent : 'reads now';
    label.appendChild(input);
    li.append(label, ' ', note);
    list.appendChild(li);
    const entry = { gesture: was ? was.gesture : 0, input, note };
    editing.set(b.line, entry);
    input.addEventListener('focus', () => { if (!entry.gesture) entry.gesture = nextGesture(); });
    input.addEventListener('input', () => { send(request.text, [entry.gesture || nextGesture(), b.line, input.value]); });
    input.disabled = !page.editable;
    if (b.line === keepLine) input.focus();
  }
  // The gauges' lines a problem names, marked.
  const named = new Set(problems.map((p) => p.line));
  const shown = document.querySelectorAll('#lines div');
  m.gauges.forEach((g, i) => { if (shown[i] && named.has(g.line_number)) shown[i].classList.add('flagged'); });
}

// A line that does not read yet: what the model says of it.
export function lineRefused(m) {
  const line = Number(String(m.message).match(/line (\d+)/)?.[1] || 0);
  const entry = [...editing.entries()].find(([n]) => n === line)?.[1] || [...editing.values()].find((e) => e.input === document.activeElement);
  const text = (m.problems && m.problems.length ? m.problems.map((p) => p.text) : [m.message]).join('; ');
  if (entry) entry.note.textContent = text;
  else { list.appendChild(Object.assign(document.createElement('li'), { className: 'error', textContent: text })); box.hidden = false; }
}
