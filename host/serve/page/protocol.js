// The words of the WebSocket between this page and gauge-preview serve,
// written once: the requests the page sends, as the server's table of
// request words reads them, and the answers it gets back.
//
//   set SEQ TOKEN VALUE [TOKEN VALUE]...   variables' values (VALUE: decimal, or nan)
//   at SEQ SECONDS                         the flight log's values at that moment
//   move SEQ GESTURE INDEX X Y W H [INDEX X Y W H]...  gauges placed together;
//                                          moves of one GESTURE are one step to undo
//   undo SEQ / redo SEQ                    the last move undone, or redone
//   window SEQ NAME                        another window of the panel file shown
//   shown FRAME                            this page has drawn pixel message FRAME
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
});

// The text messages' "type".
export const answer = Object.freeze({
  hello: 'hello',
  state: 'state',
  values: 'values',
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
