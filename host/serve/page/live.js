// The live badge of gauge-preview serve --live: the rate of datagrams and
// the age of the newest, "stopped" once none has come for a second (the
// needles hold), and the Record button. It reads the values the page holds
// (whose `live` the server fills) ten times a second, and changes nothing
// else on the page.
import { page } from './state.js';

const badge = document.getElementById('live');
const text = document.getElementById('live-text');
const recordBtn = document.getElementById('record');
const said = document.getElementById('record-status');
const stoppedAfter = 1;  // seconds without a datagram
let seen = null;         // the values message last seen
let seenAt = 0;          // when it was first seen, performance.now()

function fmtAge(s) { return s < 10 ? `${s.toFixed(1)} s` : `${Math.round(s)} s`; }

function update() {
  const m = page.values;
  if (!m || !m.live) return;
  if (m !== seen) { seen = m; seenAt = performance.now(); }
  const live = m.live;
  badge.hidden = false;
  if (live.age < 0) {
    badge.className = 'waiting';
    text.textContent = `${page.state && page.state.live ? page.state.live.source : ''}: waiting for the first datagram`;
  } else {
    const age = live.age + (performance.now() - seenAt) / 1000;
    if (age > stoppedAfter) {
      badge.className = 'stopped';
      text.textContent = `stopped: no datagram for ${fmtAge(age)}; the needles hold`;
    } else {
      badge.className = 'flowing';
      text.textContent = `${live.rate.toFixed(live.rate < 10 ? 1 : 0)} datagrams/s, newest ${fmtAge(age)} old`;
    }
  }
  const extra = [];
  if (live.bad) extra.push(`${live.bad} not read (the server's console shows the first)`);
  if (live.refused) extra.push(`${live.refused} from other machines refused`);
  badge.title = `${live.read} datagrams read${extra.length ? '; ' + extra.join('; ') : ''}`;
  recordBtn.textContent = live.recording ? `Stop recording (${live.rows} rows)` : 'Record';
  recordBtn.title = live.recording ? `recording to ${live.file}` : 'Keep what arrives as a flight log';
}

recordBtn.addEventListener('click', async () => {
  said.className = '';
  try {
    const r = await fetch('/record', { method: 'POST', headers: { Authorization: `Bearer ${page.token}` } });
    const body = await r.json();
    said.textContent = body.message;
    said.className = body.ok ? '' : 'error';
  } catch (err) {
    said.textContent = `record failed: ${err.message}`;
    said.className = 'error';
  }
});

setInterval(update, 100);
