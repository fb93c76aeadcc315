// What the page's modules share: the server's last messages, whether this
// page may change the panel, and a few named events between the modules,
// so that none reaches into another's variables.

export const page = {
  state: null,      // the server's last "state" message
  values: null,     // its last "values" message
  editable: false,  // the server takes this page's changes
  // Changes need the token of the address the server printed (?token=...).
  token: new URLSearchParams(location.search).get('token') || '',
  gesture: 0,       // drags and key presses so far: the moves of one are one step to undo
};

// For tests and benchmarks: ms from a change to its pixels on the canvas,
// and to the first frame shown after it.
export const latencies = [];
export const frameLatencies = [];

const listeners = new Map();

// `fn` is called on every `emit(name, ...)`, in the order listened.
export function listen(name, fn) {
  if (!listeners.has(name)) listeners.set(name, []);
  listeners.get(name).push(fn);
}

export function emit(name, ...args) {
  for (const fn of listeners.get(name) || []) fn(...args);
}

// Each module says, by a function of its own, whether it still waits for
// something (a request not drawn, values not shown): the page is idle when
// none does.
const waits = [];
export function waitsWhile(busy) { waits.push(busy); }
export function busy() { return waits.some((f) => f()); }

// A new step of moves (a drag, a key press): its number.
export function nextGesture() {
  page.gesture += 1;
  return page.gesture;
}
