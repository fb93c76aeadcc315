// How big the panel is shown: the zoom, in screen (device) pixels per
// panel pixel, and the rulers in panel pixels beside it. The panel canvas
// holds the picture pixel for pixel as the server drew it and is only
// scaled, without smoothing, so a whole-number zoom shows each panel pixel
// as a square of whole screen pixels at any device pixel ratio; the
// overlay and the rulers are drawn at the screen's own pixels, sharp.
import { emit, listen } from './state.js';

const panel = document.getElementById('panel');
const screen = document.getElementById('screen');
const sctx = screen.getContext('2d', { alpha: false });
const overlay = document.getElementById('overlay');
const scroller = document.getElementById('panel-scroll');
const rulerTop = document.getElementById('ruler-top');
const rulerLeft = document.getElementById('ruler-left');
const level = document.getElementById('zoom-level');
const rulerSize = 18;  // CSS pixels
const steps = [0.125, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 6, 8, 12, 16];

export const view = { zoom: 1 };
let chosen = false;    // the user chose a zoom: kept across windows
let shownSize = '';    // the panel size the zoom was last worked out for

const ratio = () => window.devicePixelRatio || 1;

// The zoom at which the whole panel fits the room beside the controls.
function fitting() {
  const room = scroller.parentElement.clientWidth - rulerSize - 4;
  const high = Math.max(200, window.innerHeight - scroller.getBoundingClientRect().top - 24) - rulerSize;
  return Math.max(steps[0], Math.min((room * ratio()) / panel.width, (high * ratio()) / panel.height));
}

export function zoomTo(z, byUser = true) {
  view.zoom = Math.max(steps[0], Math.min(steps[steps.length - 1], z));
  if (byUser) chosen = true;
  apply();
}

export function zoomBy(dir) {
  const z = view.zoom;
  const next = dir > 0 ? steps.find((s) => s > z + 1e-9) : [...steps].reverse().find((s) => s < z - 1e-9);
  if (next !== undefined) zoomTo(next);
}

export const zoomFit = () => zoomTo(fitting());

function apply() {
  const z = view.zoom;
  const r = ratio();
  // In the layout's own unit (1/64 CSS pixel), rounded up: a size just
  // short of the screen pixels asked for would lose a row in scaling.
  const css = (n) => `${Math.ceil(((n * z) / r) * 64) / 64}px`;
  screen.style.width = overlay.style.width = css(panel.width);
  screen.style.height = overlay.style.height = css(panel.height);
  overlay.width = Math.max(1, Math.round(panel.width * z));
  overlay.height = Math.max(1, Math.round(panel.height * z));
  // The browser tells the screen canvas's size in screen pixels once laid
  // out; till then (and without that word) it is worked out here.
  if (!observed) fitScreen(Math.round(panel.width * z), Math.round(panel.height * z));
  else paint(0, 0, panel.width, panel.height);
  level.value = `${Math.round(z * 100)} %`;
  snapToScreen();
  drawRulers();
  emit('view');
}

// A new panel size: the zoom the user chose stays; else the panel is shown
// pixel for pixel at the screen's own ratio (rounded down), or fitted
// when it is too big for that.
listen('resized', () => {
  const size = `${panel.width}x${panel.height}`;
  if (size === shownSize) return apply();
  shownSize = size;
  if (!chosen) view.zoom = Math.min(Math.max(1, Math.floor(ratio())), fitting());
  apply();
});
// The ratio changes when the page moves to another screen or is zoomed.
window.addEventListener('resize', () => apply());

// The screen canvas takes as many pixels as the screen gives it (which the
// browser's layout may round to one more or less than the zoom asks), and
// the picture is drawn into it without smoothing: at a whole-number zoom
// each panel pixel is a square of whole screen pixels.
function fitScreen(w, h) {
  if (screen.width !== w || screen.height !== h) {
    screen.width = Math.max(1, w);
    screen.height = Math.max(1, h);
  }
  paint(0, 0, panel.width, panel.height);
}

function paint(left, top, right, bottom) {
  const sx = screen.width / panel.width;
  const sy = screen.height / panel.height;
  sctx.imageSmoothingEnabled = false;
  // Whole screen pixels, and the panel pixels they show.
  const x0 = Math.floor(left * sx), y0 = Math.floor(top * sy);
  const x1 = Math.ceil(right * sx), y1 = Math.ceil(bottom * sy);
  const u0 = Math.floor(x0 / sx), v0 = Math.floor(y0 / sy);
  const u1 = Math.min(panel.width, Math.ceil(x1 / sx)), v1 = Math.min(panel.height, Math.ceil(y1 / sy));
  sctx.save();
  sctx.beginPath();
  sctx.rect(x0, y0, x1 - x0, y1 - y0);
  sctx.clip();
  sctx.drawImage(panel, u0, v0, u1 - u0, v1 - v0, u0 * sx, v0 * sy, (u1 - u0) * sx, (v1 - v0) * sy);
  sctx.restore();
}
listen('painted', paint);

// What the screen gives the canvas, exactly, where the browser tells it.
let observed = false;
if (typeof ResizeObserver !== 'undefined')
  try {
    new ResizeObserver((entries) => {
      const box = entries[0].devicePixelContentBoxSize && entries[0].devicePixelContentBoxSize[0];
      // (A browser that only plays another ratio may give the box at its own.)
      const w = Math.round(panel.width * view.zoom), h = Math.round(panel.height * view.zoom);
      observed = box && Math.abs(box.inlineSize - w) <= 1 && Math.abs(box.blockSize - h) <= 1;
      if (observed) fitScreen(box.inlineSize, box.blockSize);
      else fitScreen(w, h);
    }).observe(screen, { box: 'device-pixel-content-box' });
  } catch (e) { /* no device-pixel boxes: the rounded size stands */ }

// The canvases start on a whole screen pixel: one that starts between two
// is drawn with its first row and column blended into the page. The shift
// is to the next screen pixel whose place the layout's unit (1/64 CSS
// pixel) can say exactly; at most a few screen pixels.
const wrap = document.getElementById('panel-wrap');
function snapToScreen() {
  const r = ratio();
  wrap.style.marginLeft = wrap.style.marginTop = '0px';
  if (Number.isInteger(r)) return;
  const b = screen.getBoundingClientRect();
  const shift = (v) => {
    for (let d = Math.ceil(v * r - 1e-6); d < Math.ceil(v * r) + 64; d += 1) {
      const units = (d / r) * 64;
      if (Math.abs(units - Math.round(units)) < 1e-6) return `${Math.round(units) / 64 - v}px`;
    }
    return '0px';
  };
  wrap.style.marginLeft = shift(b.left + window.scrollX);
  wrap.style.marginTop = shift(b.top + window.scrollY);
}

// Panel pixel coordinates of a pointer event, whole pixels.
export function panelPoint(e) {
  const b = overlay.getBoundingClientRect();
  return [Math.round(((e.clientX - b.left) * panel.width) / b.width), Math.round(((e.clientY - b.top) * panel.height) / b.height)];
}

function drawRulers() {
  const r = ratio();
  const z = view.zoom;
  const across = Math.round(panel.width * z);
  const down = Math.round(panel.height * z);
  const thick = Math.round(rulerSize * r);
  rulerTop.width = across; rulerTop.height = thick;
  rulerLeft.width = thick; rulerLeft.height = down;
  rulerTop.style.width = `${across / r}px`; rulerTop.style.height = `${rulerSize}px`;
  rulerLeft.style.width = `${rulerSize}px`; rulerLeft.style.height = `${down / r}px`;
  // Ticks at least 5 CSS pixels apart, numbers at least 50.
  const nice = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000];
  const tick = nice.find((s) => (s * z) / r >= 5) || 5000;
  const label = nice.find((s) => (s * z) / r >= 50 && s % tick === 0) || 5000;
  for (const [c, long, vertical] of [[rulerTop, panel.width, false], [rulerLeft, panel.height, true]]) {
    const g = c.getContext('2d');
    g.fillStyle = '#2a2a30';
    g.fillRect(0, 0, c.width, c.height);
    g.fillStyle = '#aaa';
    g.font = `${Math.round(10 * r)}px "DejaVu Sans", sans-serif`;
    for (let v = 0; v <= long; v += tick) {
      const at = Math.round(v * z);
      const len = v % label === 0 ? thick : v % (tick * 5) === 0 ? thick / 2 : thick / 4;
      if (vertical) g.fillRect(thick - len, at, len, Math.max(1, Math.round(r))); else g.fillRect(at, thick - len, Math.max(1, Math.round(r)), len);
      if (v % label === 0) {
        if (vertical) {
          g.save(); g.translate(Math.round(2 * r), at + Math.round(2 * r)); g.rotate(Math.PI / 2);
          g.textBaseline = 'bottom'; g.fillText(String(v), 0, 0); g.restore();
        } else {
          g.textBaseline = 'top'; g.fillText(String(v), at + Math.round(2 * r), Math.round(1 * r));
        }
      }
    }
  }
}

document.getElementById('zoom-fit').addEventListener('click', zoomFit);
document.getElementById('zoom-1').addEventListener('click', () => zoomTo(1));
document.getElementById('zoom-2').addEventListener('click', () => zoomTo(2));
document.getElementById('zoom-in').addEventListener('click', () => zoomBy(1));
document.getElementById('zoom-out').addEventListener('click', () => zoomBy(-1));
// Ctrl with the wheel over the panel zooms it, not the page.
scroller.addEventListener('wheel', (e) => {
  if (!e.ctrlKey) return;
  e.preventDefault();
  zoomBy(e.deltaY < 0 ? 1 : -1);
}, { passive: false });
