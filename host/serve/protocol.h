// What a page may ask of gauge-preview serve over its WebSocket: one text
// message, one request, read by a table of request words. Pure: no socket,
// no panel; the live panel checks what only it knows (tokens, gauges).
//
//   set SEQ TOKEN VALUE [TOKEN VALUE]...   variables' values (VALUE: decimal, or nan)
//   at SEQ SECONDS                         the flight log's values at that moment
//   move SEQ GESTURE INDEX X Y W H [INDEX X Y W H]...  gauges placed together;
//                                          moves of one GESTURE (a drag) are one step to undo
//   add SEQ GESTURE NAME X Y W H [NAME X Y W H]...     gauge lines added to the window shown
//                                          (NAME: GAUGE of the module, or MODULE!GAUGE)
//   delete SEQ INDEX [INDEX]...            gauge lines removed
//   edit SEQ GESTURE INDEX FIELD VALUE [FIELD VALUE]...  a gauge line's fields set as typed
//                                          (module, gauge, x, y, width, height)
//   text SEQ GESTURE LINE TEXT             line LINE of the file replaced by TEXT (the rest
//                                          of the message; nothing removes the line)
//   newwindow SEQ WIDTH HEIGHT TITLE       a window added (TITLE: the rest, may be empty)
//   title SEQ TITLE                        the shown window's title (the rest; empty removes it)
//   size SEQ WIDTH HEIGHT                  the shown window's size_mm, as typed
//   background SEQ FILE                    the shown window's file= (the rest; empty removes it)
//   undo SEQ / redo SEQ                    the last step undone, or redone
//   window SEQ NAME                        another window shown (its section name or title)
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
struct AddGauges {
    uint32_t gesture = 0;
    std::vector<std::pair<std::string, Box>> gauges;  // NAME as sent, where
};
struct DeleteGauges {
    std::vector<size_t> gauges;
};
struct EditGauge {
    uint32_t gesture = 0;
    size_t gauge = 0;
    std::vector<std::pair<std::string, std::string>> fields;  // FIELD, VALUE as typed
};
struct ReplaceLine {
    uint32_t gesture = 0;
    int line = 0;
    std::string text;
};
struct NewWindow {
    int width = 0, height = 0;
    std::string title;
};
struct SetTitle {
    std::string title;
};
struct SetSize {
    std::string width, height;  // as typed: the panel check reads them
};
struct SetBackground {
    std::string file;
};
struct Undo {};
struct Redo {};
struct ShowWindow {
    std::string name;
};

// What the live panel applies.
using Action = std::variant<SetValues, AtTime, MoveGauges, AddGauges, DeleteGauges, EditGauge, ReplaceLine, NewWindow, SetTitle, SetSize,
                            SetBackground, Undo, Redo, ShowWindow>;

struct Request {
    uint32_t seq = 0;
    // "shown FRAME" is no request of the panel: the page tells which pixel
    // message it has drawn (FRAME, in `seq`), so that no more than one
    // waits for it. The session takes it; `action` is left empty.
    bool shown = false;
    Action action;
};

// Upper bound of a coordinate or size the page may send.
inline constexpr int place_limit = 8192;
// A message longer than this is refused before it is read, with these words.
inline constexpr size_t message_limit = 4096;
inline constexpr std::string_view too_long_words = "messages are limited to 4 KiB";

// Reads one message. Returns "" and fills `out`, or a one-line description
// of what is wrong with it (the page sees it as the reason of close 1007;
// too_long_words, of close 1009).
std::string parse_request(std::string_view message, Request& out);

// `bytes` as valid UTF-8: well-formed sequences kept, every other byte
// replaced by U+FFFD. Whatever goes to a page passes through this.
std::string valid_utf8(std::string_view bytes);

}  // namespace preview::serve
