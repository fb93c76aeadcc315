// Moves made here that the server no longer has (it was restarted, or the
// page opened anew): kept in the tab's storage by panel file and window,
// offered again when their window is shown.
import { send } from './connection.js';
import { request } from './protocol.js';
import { listen, nextGesture, page } from './state.js';

let offered = [];   // [index, box] to place again, in the window shown
let kept = null;    // { window: [[name, index, box], ...] } of the panel file
let keptFile = null;
let unchecked = new Set();  // windows whose kept moves are still to be compared with the server's
let before = null;  // the state before the connection dropped
let fresh = true;   // the next state is the first of a connection
const offerEl = document.getElementById('offer');
const keptKey = (m) => `gauge-preview moves ${m.file || ''}`;

export const offeredMoves = () => offered;

listen('dropped', () => { if (page.state) before = page.state; });

const movedIn = (m) => m.gauges.map((g, i) => [g.name, i, g.box, g.moved]).filter((x) => x[3]).map(([n, i, b]) => [n, i, b]);

function keepMoves(m) {
  // A page that only watches keeps what it was offered, for the page that
  // opens the server's new address in this tab. Other windows' moves stay.
  const moved = page.editable ? movedIn(m) : [];
  for (const [i, b] of offered) if (m.gauges[i] && !moved.some((x) => x[1] === i)) moved.push([m.gauges[i].name, i, b]);
  if (moved.length) kept[m.window] = moved;
  else delete kept[m.window];
  try { sessionStorage.setItem(keptKey(m), JSON.stringify(kept)); } catch (e) { /* storage off: only this page keeps them */ }
}

// On the first state of a connection every window's kept moves are to be
// compared with the server's again; each is, once its window is shown.
function findOffer(m) {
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
  offerEl.hidden = offered.length === 0 || !page.editable;
  offerEl.querySelector('span').textContent = `${offered.length} move${offered.length === 1 ? '' : 's'} made here before the connection dropped are not on the server.`;
}

// Before state `m` takes the place of `prev`: moves offered in the window
// left are offered again when it is shown again.
export function offerBeforeState(prev, m) {
  fresh = !prev || before !== null;
  if (prev && !fresh && prev.window !== m.window && offered.length) { unchecked.add(prev.window); offered = []; showOffer(); }
}

export function offerOnState(m) {
  findOffer(m);
  keepMoves(m);
}

document.getElementById('offer-apply').addEventListener('click', () => {
  const g = nextGesture();
  if (offered.length) send(request.move, [g, ...offered.flatMap(([i, b]) => [i, ...b])]);
  offered = [];
  offerEl.hidden = true;
});
document.getElementById('offer-drop').addEventListener('click', () => {
  offered = [];
  offerEl.hidden = true;
  if (page.state) keepMoves(page.state);
});
