// One row of controls per token: a slider across the bounds its callback
// applies, a number field and what each needle reading it shows.
import { send } from './connection.js';
import { request } from './protocol.js';
import { isDriving } from './playback.js';
import { listen, page, waitsWhile } from './state.js';

const tokensEl = document.getElementById('tokens');
const rows = new Map();  // token -> { slider, number, reading }

// A number as a designer reads it: digits grouped by thousands, at most
// four decimals; exponents only far beyond any gauge's scale.
const plain = new Intl.NumberFormat('en-US', { maximumFractionDigits: 4 });
function fmt(v) {
  if (v === null || v === undefined || v === 'nan') return 'NaN';
  const a = Math.abs(v);
  return a !== 0 && (a >= 1e15 || a < 1e-4) ? v.toPrecision(4) : plain.format(v);
}

// A value to as many decimals as its face reading needs.
function rounded(v, decimals) {
  return Number(Number(v).toFixed(decimals));
}

export function buildControls() {
  tokensEl.textContent = '';
  rows.clear();
  for (const t of page.state.tokens) {
    const div = document.createElement('div');
    div.className = 'token';
    div.dataset.token = t.token;
    const span = (t.upper - t.lower) || 1;
    const step = Number.isInteger(t.lower) && Number.isInteger(t.upper) && span >= 100 ? 1 : span / 1000;
    div.innerHTML = `<div><span class="name"></span> <span class="who"></span> <span class="bounds"></span></div>
      <input type="range" min="${t.lower}" max="${t.upper}" step="${step}" value="0" aria-label="token ${t.token}">
      <div><input type="number" step="any" value="0" aria-label="token ${t.token} value"> <span class="reading"></span></div>`;
    // Gauge names come from the module: text, never markup.
    div.querySelector('.name').textContent = `token ${t.token}`;
    div.querySelector('.who').textContent = t.gauges.join(', ');
    div.querySelector('.bounds').textContent = `${fmt(t.lower)} … ${fmt(t.upper)}`;
    const slider = div.querySelector('input[type=range]');
    const number = div.querySelector('input[type=number]');
    const reading = div.querySelector('.reading');
    slider.addEventListener('input', () => {
      number.value = String(rounded(slider.value, t.decimals));
      send(request.set, [t.token, slider.value]);
    });
    slider.addEventListener('pointerdown', () => { rows.get(t.token).held = true; });
    slider.addEventListener('pointerup', () => { rows.get(t.token).held = false; });
    number.addEventListener('change', () => {
      const v = number.value.trim() === '' ? 'nan' : number.value;
      slider.value = number.value;
      send(request.set, [t.token, v]);
    });
    rows.set(t.token, { slider, number, reading, decimals: t.decimals, held: false });
    tokensEl.appendChild(div);
  }
  allowChanges();
}

// What changes the panel is offered only to a page that may change it.
function allowChanges() {
  for (const r of rows.values()) r.slider.disabled = r.number.disabled = !page.editable;
}
listen('editable', allowChanges);

// The fields and readings follow the values at most 20 times a second:
// values that come faster are shown together, the latest last.
let valuesShownAt = -1e9;
let valuesTimer = null;
waitsWhile(() => valuesTimer !== null);

export function onValues(m) {
  page.values = m;
  if (valuesTimer) return;
  const wait = valuesShownAt + 50 - performance.now();
  if (wait <= 0) showValues();
  else valuesTimer = setTimeout(showValues, wait);
}

function showValues() {
  valuesTimer = null;
  valuesShownAt = performance.now();
  const m = page.values;
  const driving = isDriving();
  for (const [t, r] of rows) {
    const v = m.values[t];
    // NaN comes as "nan": the slider at its left end, the number field blank.
    // The fields follow playback and the sweep; the one being typed in or
    // dragged is left to the user.
    if (v === undefined) continue;
    if (document.activeElement !== r.number || driving) r.number.value = v === 'nan' ? '' : String(rounded(v, r.decimals));
    if (!r.held || driving) r.slider.value = v === 'nan' ? r.slider.min : v;
  }
  // What each needle shows: its callback's result and its direction.
  const shown = new Map();
  m.needles.forEach((needles, gi) => needles.forEach((n) => {
    const list = shown.get(n.token) || [];
    const where = `${fmt(n.result)} at ${n.direction === null ? '-' : n.direction.toFixed(1)}°`;
    list.push(`${page.state.gauges[gi].name} ${n.scale || n.label}: ${n.reading ? `${n.reading} (${where})` : where}`);
    shown.set(n.token, list);
  }));
  // A log in physical units says its own value first.
  const own = m.own || {};
  for (const [t, r] of rows) r.reading.textContent = (own[t] ? [`log ${own[t]}`] : []).concat(shown.get(t) || []).join('; ');
}
