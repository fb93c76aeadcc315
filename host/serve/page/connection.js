// The WebSocket to the server: requests out, answers in. A dropped
// connection is made again by itself, with backoff. A page without the
// token only watches, and sends no change: the server would close its
// connection for it.
import { answer, requestText, shownText } from './protocol.js';
import { emit, page, waitsWhile } from './state.js';

const statusEl = document.getElementById('status');
let ws = null;
let retries = 0;   // connections failed in a row
let seq = 0;       // requests sent
let applied = 0;   // the last request the server has drawn
const sentAt = new Map();  // request number -> performance.now() when sent
export const link = { drops: 0 };  // connections lost so far

waitsWhile(() => applied < seq);

export const connected = () => ws !== null && ws.readyState === WebSocket.OPEN;

export function status(text, bad) {
  statusEl.textContent = text;
  statusEl.className = bad ? 'bad' : '';
}

// Sends request `word` with `args`; its number, or 0 when not sent.
export function send(word, args) {
  if (!connected() || !page.editable) return 0;
  seq += 1;
  sentAt.set(seq, performance.now());
  ws.send(requestText(word, seq, args));
  return seq;
}

export function tellShown(frame) {
  if (connected()) ws.send(shownText(frame));
}

// The requests up to `ack` are drawn: their times from sending to now.
// Returns when each was sent, or null if `ack` is no news.
export function acknowledge(ack, now) {
  if (ack <= applied) return null;
  const drawn = [];
  for (const [n, t] of sentAt) {
    if (n > ack) continue;
    drawn.push([t, now - t]);
    sentAt.delete(n);
  }
  applied = ack;
  return drawn;
}

export function isAcknowledged(n) { return applied >= n; }

const textHandlers = new Map();
let pixelHandler = () => {};
export function onAnswer(type, fn) { textHandlers.set(type, fn); }
export function onPixelMessage(fn) { pixelHandler = fn; }

export function connect() {
  const socket = new WebSocket(`ws://${location.host}/ws?token=${encodeURIComponent(page.token)}`);
  ws = socket;
  socket.binaryType = 'arraybuffer';
  socket.onopen = () => { retries = 0; status('connected', false); };
  socket.onclose = (e) => {
    if (ws !== socket) return;
    ws = null;
    link.drops += 1;
    // Requests in flight are lost with the connection: nothing waits for them.
    applied = seq;
    sentAt.clear();
    emit('dropped');
    const wait = Math.min(8000, 250 * 2 ** retries);
    retries += 1;
    status(`disconnected (${e.code}${e.reason ? ': ' + e.reason : ''}); connecting again in ${(wait / 1000).toFixed(1)} s`, true);
    setTimeout(connect, wait);
  };
  socket.onmessage = (e) => {
    if (typeof e.data === 'string') {
      const m = JSON.parse(e.data);
      const f = textHandlers.get(m.type);
      if (f) f(m);
      return;
    }
    pixelHandler(e.data);
  };
}

export { answer };
