// Undo and redo of moves: the buttons, Ctrl+Z, Ctrl+Shift+Z (or Ctrl+Y).
// The history is the server's, shared by every page of the panel.
import { send } from './connection.js';
import { request } from './protocol.js';
import { page } from './state.js';

const undoBtn = document.getElementById('undo');
const redoBtn = document.getElementById('redo');

document.addEventListener('keydown', (e) => {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
  if (e.target instanceof HTMLInputElement && e.target.type === 'number') return;
  const k = e.key.toLowerCase();
  if (k === 'z' && !e.shiftKey) { e.preventDefault(); send(request.undo, []); }
  else if ((k === 'z' && e.shiftKey) || k === 'y') { e.preventDefault(); send(request.redo, []); }
});
undoBtn.addEventListener('click', () => send(request.undo, []));
redoBtn.addEventListener('click', () => send(request.redo, []));

// What the state says there is to undo and redo.
export function undoOnState(m) {
  undoBtn.disabled = !m.undo || !page.editable;
  redoBtn.disabled = !m.redo || !page.editable;
}
