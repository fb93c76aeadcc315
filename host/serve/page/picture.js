// The panel's pixels as the server sends them, put on the panel canvas.
//
// A pixel message: six words (tag, the last request applied, its own
// number, the panel's width and height, how many areas), then per area four
// (x, y, width, height) and its RGB rows, each padded to whole words. Once
// drawn, the page says so ("shown FRAME"), and the server sends the next.
import { acknowledge, tellShown } from './connection.js';
import { pixelTag } from './protocol.js';
import { emit, frameLatencies, latencies, page, waitsWhile } from './state.js';

const panel = document.getElementById('panel');
const pctx = panel.getContext('2d', { alpha: false });

let whole = false;      // every tile of the panel has come since it took its size
let uncovered = null;   // per 8-pixel tile: 1 until it has come
let missing = 0;        // tiles still to come
let picture = null;     // the panel's pixels as the server sent them

waitsWhile(() => !page.state || !whole);

// For the load benchmark: called on every pixel message.
export const hooks = { onFrame: null };

export function onPixels(buf) {
  const head = new Uint32Array(buf, 0, 6);
  if (head[0] !== pixelTag) return;
  const [, ack, frame, pw, ph, count] = head;
  if (panel.width !== pw || panel.height !== ph) {
    panel.width = pw;
    panel.height = ph;
    emit('resized');
  }
  if (hooks.onFrame) hooks.onFrame();
  // The areas (many small ones: the tiles that changed) are written into
  // the page's copy of the picture, and the rectangle around them put on
  // the canvas at once.
  if (!picture || picture.width !== pw || picture.height !== ph) {
    picture = new ImageData(pw, ph);
    missing = Math.ceil(pw / 8) * Math.ceil(ph / 8);
    uncovered = new Uint8Array(missing).fill(1);
    whole = false;
  }
  const out = picture.data;
  let left = pw, top = ph, right = 0, bottom = 0;
  let at = 24;
  for (let k = 0; k < count; k += 1) {
    const [x, y, w, h] = new Uint32Array(buf, at, 4);
    at += 16;
    const row = Math.ceil((w * 3) / 4) * 4;
    if (w > 0 && h > 0 && x + w <= pw && y + h <= ph) {
      // A huge window's picture comes in parts: the panel is whole once
      // every tile has come.
      if (missing)
        for (let ty = Math.floor(y / 8), across = Math.ceil(pw / 8); ty < Math.ceil((y + h) / 8); ty += 1)
          for (let tx = Math.floor(x / 8); tx < Math.ceil((x + w) / 8); tx += 1)
            if (uncovered[ty * across + tx]) { uncovered[ty * across + tx] = 0; missing -= 1; }
      const src = new Uint8Array(buf, at, row * h);
      for (let j = 0; j < h; j += 1)
        for (let i = 0, p = j * row, o = ((y + j) * pw + x) * 4; i < w; i += 1, p += 3, o += 4) {
          out[o] = src[p]; out[o + 1] = src[p + 1]; out[o + 2] = src[p + 2]; out[o + 3] = 255;
        }
      left = Math.min(left, x); top = Math.min(top, y); right = Math.max(right, x + w); bottom = Math.max(bottom, y + h);
    }
    at += row * h;
  }
  if (right > left) {
    pctx.putImageData(picture, 0, 0, left, top, right - left, bottom - top);
    emit('painted', left, top, right, bottom);
  }
  whole = missing === 0;
  tellShown(frame);
  const drawn = acknowledge(ack, performance.now());
  if (drawn) {
    for (const [, ms] of drawn) latencies.push(ms);
    requestAnimationFrame(() => {
      const shown = performance.now();
      for (const [t] of drawn) frameLatencies.push(shown - t);
    });
    emit('drawn');
  }
}
