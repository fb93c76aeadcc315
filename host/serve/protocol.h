// What a page may ask of gauge-preview serve over its WebSocket: one text
// message, one request, read by a table of request words. Pure: no socket,
// no panel; the live panel checks what only it knows (tokens, gauges).
//
//   set SEQ TOKEN VALUE [TOKEN VALUE]...   variables' values (VALUE: decimal, or nan)
//   at SEQ SECONDS                         the flight log's values at that moment
//   move SEQ GESTURE INDEX X Y W H [INDEX X Y W H]...  gauges placed together;
//                                          moves of one GESTURE (a drag) are one step to undo
//   undo SEQ / redo SEQ                    the last move undone, or redone
//   window SEQ NAME                        another window of the panel file shown
//   shown FRAME                            the page has drawn pixel message FRAME
//
// SEQ is the page's request number, echoed in the pixels that answer it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/panel/panel_file.h"

namespace preview::serve {

struct SetValues {
    std::vector<std::pair<uint32_t, double>> values;
};
struct AtTime {
    double seconds = 0;
};
struct MoveGauges {
    uint32_t gesture = 0;
    std::vector<std::pair<size_t, Box>> moves;
};
struct Undo {};
struct Redo {};
struct ShowWindow {
    std::string name;
};
// Not a request of the panel: the page tells which pixel message it has
// drawn (the number in place of SEQ), so that no more than one waits for it.
struct Shown {};

using Action = std::variant<SetValues, AtTime, MoveGauges, Undo, Redo, ShowWindow, Shown>;

struct Request {
    uint32_t seq = 0;
    Action action;
};

// Upper bound of a coordinate or size the page may send.
inline constexpr int place_limit = 8192;
// A message longer than this is refused before it is read.
inline constexpr size_t message_limit = 4096;

// Reads one message. Returns "" and fills `out`, or a one-line description
// of what is wrong with it (the page sees it as the reason of close 1007).
std::string parse_request(std::string_view message, Request& out);

// `bytes` as valid UTF-8: well-formed sequences kept, every other byte
// replaced by U+FFFD. Whatever goes to a page passes through this.
std::string valid_utf8(std::string_view bytes);

// Whether a request changes the panel (as opposed to only the values shown).
bool changes_layout(const Action& a);

}  // namespace preview::serve
