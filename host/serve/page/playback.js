// Driving the needles: "Sweep" runs every needle across its table, and the
// flight log given with --csv plays, the server placing each moment's
// values; the page says which moment.
import { isAcknowledged, send } from './connection.js';
import { request } from './protocol.js';
import { listen, page, waitsWhile } from './state.js';

let driving = null;  // 'sweep' or 'log' while one runs
let lastSent = 0;
let waiting = null;  // the latest request not sent yet: [word, args]

waitsWhile(() => waiting !== null);
export const isDriving = () => driving;

// Sends the values of one moment, no faster than the server draws them: while
// one is on its way only the latest waits, and goes out when it is drawn.
function drive(word, args) {
  waiting = [word, args];
  flushDrive();
}

function flushDrive() {
  if (!waiting || !isAcknowledged(lastSent)) return;
  lastSent = send(waiting[0], waiting[1]);
  waiting = null;
}
listen('drawn', flushDrive);

const sweepBtn = document.getElementById('sweep');
sweepBtn.addEventListener('click', () => {
  if (driving === 'sweep') { driving = null; sweepBtn.textContent = 'Sweep'; return; }
  stopLog();
  driving = 'sweep';
  sweepBtn.textContent = 'Stop sweep';
  const period = 4000;  // ms for one pass across every table
  const t0 = performance.now();
  const step = (now) => {
    if (driving !== 'sweep') return;
    const phase = ((now - t0) % (2 * period)) / period;
    const f = phase <= 1 ? phase : 2 - phase;
    // A window with no gauge of ours has nothing to sweep: "set" needs a pair.
    const pairs = page.state.tokens.filter((t) => t.sweep).flatMap((t) => [t.token, t.sweep[0] + (t.sweep[1] - t.sweep[0]) * f]);
    if (pairs.length) drive(request.set, pairs);
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
});

const player = { t: 0, playing: false };
const logStatus = document.getElementById('log-status');
const playerEl = document.getElementById('player');
const playBtn = document.getElementById('play');
const scrub = document.getElementById('scrub');
const clock = document.getElementById('clock');
const speed = document.getElementById('speed');

export function showLog() {
  const log = page.state && page.state.log;
  playerEl.hidden = !log;
  if (!log) {
    logStatus.textContent = page.state && page.state.live
      ? 'driven by the live stream (the badge above); Sweep tries every needle until the next datagram'
      : 'no flight log: start the server with --csv FILE to play one';
    return;
  }
  logStatus.textContent = `${log.name}: ${log.rows} rows, tokens ${log.tokens.join(', ')}${log.timed ? '' : ' (no time column: 30 rows a second)'}`;
  if (player.t < log.first || player.t > log.last) player.t = log.first;
  showTime();
}

function showTime() {
  const log = page.state.log;
  const end = log.last - log.first;
  clock.textContent = `${(player.t - log.first).toFixed(2)} / ${end.toFixed(2)} s`;
  scrub.value = end > 0 ? Math.round(((player.t - log.first) / end) * 1000) : 0;
}

function stopLog() {
  player.playing = false;
  playBtn.textContent = 'Play';
  if (driving === 'log') driving = null;
}

// A page that only watches drives nothing.
listen('editable', () => {
  if (!page.editable) {
    if (driving === 'sweep') { driving = null; sweepBtn.textContent = 'Sweep'; }
    stopLog();
  }
  for (const el of [sweepBtn, playBtn, scrub]) el.disabled = !page.editable;
});

playBtn.addEventListener('click', () => {
  const log = page.state.log;
  if (player.playing) { stopLog(); return; }
  if (driving === 'sweep') sweepBtn.click();
  if (player.t >= log.last) player.t = log.first;
  player.playing = true;
  driving = 'log';
  playBtn.textContent = 'Pause';
  let last = performance.now();
  const step = (now) => {
    if (!player.playing) return;
    player.t = Math.min(log.last, player.t + ((now - last) / 1000) * Number(speed.value));
    last = now;
    drive(request.at, [player.t]);
    showTime();
    if (player.t >= log.last) { stopLog(); return; }
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
});

scrub.addEventListener('input', () => {
  const log = page.state.log;
  player.t = log.first + (Number(scrub.value) / 1000) * (log.last - log.first);
  showTime();
  drive(request.at, [player.t]);
});
