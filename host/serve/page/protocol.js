// The words of the WebSocket between this page and gauge-preview serve,
// written once: the requests the page sends, as the server's table of
// request words reads them, and the answers it gets back.
//
//   set SEQ TOKEN VALUE [TOKEN VALUE]...   variables' values (VALUE: decimal, or nan)
//   at SEQ SECONDS                         the flight log's values at that moment
//   move SEQ GESTURE INDEX X Y W H [INDEX X Y W H]...  gauges placed together;
//                                          moves of one GESTURE are one step to undo
//   undo SEQ / redo SEQ                    the last move undone, or redone
//   window SEQ NAME                        another window shown (its section name or title)
//   shown FRAME                            this page has drawn pixel message FRAME
//   add SEQ GESTURE NAME X Y W H [NAME X Y W H]...  gauges added to the window shown
//                                          (NAME: GAUGE of our module, or MODULE!GAUGE)
//   delete SEQ INDEX [INDEX]...            gauges' lines removed
//   edit SEQ GESTURE INDEX FIELD VALUE [FIELD VALUE]...  fields of a gauge line typed
//   text SEQ GESTURE LINE TEXT...          a line of the file replaced as typed
//   newwindow SEQ WIDTH HEIGHT TITLE...    a window added, with its size_mm and title
//   title SEQ TITLE... / size SEQ W H / background SEQ FILE...  the window shown's
//
// SEQ is the page's request number, echoed in the pixels that answer it.

export const request = Object.freeze({
  set: 'set',
  at: 'at',
  move: 'move',
  undo: 'undo',
  redo: 'redo',
  window: 'window',
  shown: 'shown',
  add: 'add',
  delete: 'delete',
  edit: 'edit',
  text: 'text',
  newwindow: 'newwindow',
  title: 'title',
  size: 'size',
  background: 'background',
});

// The text messages' "type".
export const answer = Object.freeze({
  hello: 'hello',
  state: 'state',
  values: 'values',
  palette: 'palette',
  refused: 'refused',
});

// The first word of a pixel message ("PXL3" read little-endian).
export const pixelTag = 0x50584c33;

// One request as the server reads it: the word, the request number, then
// its words.
export function requestText(word, seq, args) {
  return `${word} ${seq} ${args.join(' ')}`;
}

// The word that says pixel message `frame` is drawn.
export function shownText(frame) {
  return `${request.shown} ${frame}`;
}
