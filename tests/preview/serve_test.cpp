// gauge-preview serve's layers that need no socket: the requests a page
// sends, the checks every request passes, and the live panel's moves, undo
// and saving.
#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "host/sys/atomic_file.h"
#include "host/sys/paths.h"
#include "host/panel/panel_load.h"
#include "host/module/readings.h"
#include "host/serve/guard.h"
#include "host/serve/live_panel.h"
#include "host/serve/protocol.h"
#include "host/serve/tiles.h"
#include "host/serve/token_file.h"
#include "host/panel/panel_edit.h"
#include "tests/expected_gauges.h"
#include "tests/preview/preview_fixture.h"

namespace s = preview::serve;

namespace {

// What a request was read as, in words, to compare with a table.
std::string told(const s::Request& r) {
    // The request number comes first whatever the action, so each row also checks that SEQ was
    // read. An action without a branch below would give just this prefix, so a new kind of request
    // needs a branch here before a row can tell it apart.
    std::string o = "seq " + std::to_string(r.seq) + ": ";
    if (const auto* v = std::get_if<s::SetValues>(&r.action)) {
        o += "set";
        for (const auto& [t, x] : v->values) {
            // Room for the longest pair: a space, ten digits, an equals sign, %g's thirteen
            // characters at most (as in -1.23457e-308) and the final NUL come to 26.
            char b[40];
            // %g keeps six significant digits, so two values that differ further along read the
            // same here. A NaN prints as nan however the request spelled it, which is why the row
            // sending NaN expects nan.
            std::snprintf(b, sizeof b, " %u=%g", t, x);
            o += b;
        }
    } else if (const auto* a = std::get_if<s::AtTime>(&r.action)) {
        char b[40];
        std::snprintf(b, sizeof b, "at %g", a->seconds);
        o += b;
    } else if (const auto* m = std::get_if<s::MoveGauges>(&r.action)) {
        o += "move gesture ";
        o += std::to_string(m->gesture);
        for (const auto& [i, b] : m->moves) {
            // At most 60 bytes are needed: five numbers of up to 10 and 11 characters, five
            // separators and the final NUL.
            char t[80];
            // The cast gives %u exactly the type it reads, whatever integer type the index has; a
            // wider one passed through the variable arguments would be undefined.
            std::snprintf(t, sizeof t, " %u:%d,%d,%d,%d", unsigned(i), b.x, b.y, b.width, b.height);
            o += t;
        }
    } else if (std::holds_alternative<s::Undo>(r.action)) {
        o += "undo";
    } else if (std::holds_alternative<s::Redo>(r.action)) {
        o += "redo";
    } else if (const auto* w = std::get_if<s::ShowWindow>(&r.action)) {
        o += "window " + w->name;
    } else if (const auto* a = std::get_if<s::AddGauges>(&r.action)) {
        o += "add gesture " + std::to_string(a->gesture);
        // X, Y, WIDTH and HEIGHT are written in the order the request gives them, so two that were
        // swapped while reading would show in the row, as 200,20 against 20,200.
        for (const auto& [n, b] : a->gauges) o += " " + n + ":" + std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.width) + "," + std::to_string(b.height);
    } else if (const auto* d = std::get_if<s::DeleteGauges>(&r.action)) {
        o += "delete";
        for (size_t i : d->gauges) o += " " + std::to_string(i);
    } else if (const auto* e = std::get_if<s::EditGauge>(&r.action)) {
        o += "edit gesture " + std::to_string(e->gesture) + " gauge " + std::to_string(e->gauge);
        // The values are still the typed strings. Reading a request does not judge them: x=12a
        // passes here, and it is LivePanel::apply that refuses a value the panel check does not
        // accept.
        for (const auto& [f, v] : e->fields) o += " " + f + "=" + v;
    } else if (const auto* t = std::get_if<s::ReplaceLine>(&r.action)) {
        // The brackets make spaces at either end visible, and a text of no characters too, which
        // stands for removing the line.
        o += "text gesture " + std::to_string(t->gesture) + " line " + std::to_string(t->line) + " [" + t->text + "]";
    } else if (const auto* n = std::get_if<s::NewWindow>(&r.action)) {
        // The sizes of a new window are numbers by now, checked while the request was read,
        // whereas SetSize below carries its two as typed.
        o += "newwindow " + std::to_string(n->width) + "x" + std::to_string(n->height) + " [" + n->title + "]";
    } else if (const auto* t = std::get_if<s::SetTitle>(&r.action)) {
        o += "title [" + t->title + "]";
    } else if (const auto* z = std::get_if<s::SetSize>(&r.action)) {
        o += "size " + z->width + " " + z->height;
    } else if (const auto* b = std::get_if<s::SetBackground>(&r.action)) {
        o += "background [" + b->file + "]";
    }
    // A shown message reports a frame and asks for no action, so what was built above is thrown
    // away. Its frame number travels in seq: "shown 12" leaves 12 there.
    if (r.shown) o = "shown " + std::to_string(r.seq);
    return o;
}

// parse_request answers with an error text, empty when the message was read. The rows fix three
// rules about spaces: a window name keeps its inner runs but loses those at the end, a title loses
// them at both ends, and the text of a line keeps them all after the one space that follows LINE.
// Limits on places and sizes are checked here for move, before a panel sees the request.
TEST(Protocol, ReadsEachRequest) {
    struct Row {
        const char* name;
        std::string message;
        std::string read;   // what it is read as, or ""
        const char* error;  // what is wrong, or ""
    } rows[] = {
        {"set, two tokens", "set 7 156 9000 161 nan", "seq 7: set 156=9000 161=nan", ""},
        {"set, NaN in capitals", "set 8 156 NaN", "seq 8: set 156=nan", ""},
        {"at", "at 3 1.25", "seq 3: at 1.25", ""},
        {"move of two gauges in one gesture", "move 4 12 0 10 20 30 40 2 5 6 7 8", "seq 4: move gesture 12 0:10,20,30,40 2:5,6,7,8", ""},
        {"undo", "undo 5", "seq 5: undo", ""},
        {"redo", "redo 6", "seq 6: redo", ""},
        {"window", "window 9 Window01", "seq 9: window Window01", ""},
        {"window named with a run of spaces and quotes", "window 9 Fenster  F\xC3\xBChrer \"x\" ", "seq 9: window Fenster  F\xC3\xBChrer \"x\"", ""},
        {"window of a long name", "window 9 " + std::string(100, 'W'), "seq 9: window " + std::string(100, 'W'), ""},
        {"window without a name", "window 9  ", "", "window: expected NAME"},
        {"unknown word", "jump 1 2", "", "unknown request \"jump\""},
        {"empty", "", "", "empty request"},
        {"no request number", "set x 156 1", "", "set: expected a request number after the word"},
        {"token without value", "set 1 156", "", "set: token 156 has no value"},
        {"hexadecimal value", "set 1 156 0x10", "", "set: value 0x10 is not a finite decimal number (nor nan)"},
        {"infinite value", "set 1 156 inf", "", "set: value inf is not a finite decimal number (nor nan)"},
        {"value past the double range", "set 1 156 1e999", "", "set: value 1e999 is not a finite decimal number (nor nan)"},
        {"negative token", "set 1 -156 3", "", "set: -156 is not a token number"},
        {"at, not a number", "at 1 soon", "", "at: expected SECONDS"},
        {"move, negative place", "move 1 1 0 -5 0 10 10", "", "move: a place or size outside 0 to 8192"},
        {"move, zero width", "move 1 1 0 5 5 0 10", "", "move: a place or size outside 0 to 8192"},
        {"move, past the limit", "move 1 1 0 8193 5 10 10", "", "move: a place or size outside 0 to 8192"},
        {"move without gesture", "move 1 0 10 20 30 40", "", "move: expected GESTURE INDEX X Y WIDTH HEIGHT"},
        {"move of one gauge twice", "move 1 1 0 1 1 9 9 0 2 2 9 9", "", "move: gauge 0 twice"},
        {"undo with words", "undo 1 all", "", "undo: expected nothing after SEQ"},
        {"over 4 KiB", "set 1 156 " + std::string(5000, '9'), "", "messages are limited to 4 KiB"},
        {"shown", "shown 12", "shown 12", ""},
        {"shown with words", "shown 12 x", "", "shown: expected nothing after FRAME"},
        {"add of ours and another module's", "add 2 7 RPM 20 20 148 155 Clock!Clock 200 20 80 80", "seq 2: add gesture 7 RPM:20,20,148,155 Clock!Clock:200,20,80,80", ""},
        {"add without a size", "add 2 7 RPM 20 20", "", "add: expected GESTURE NAME X Y WIDTH HEIGHT"},
        {"add of a name with a comma", "add 2 7 RPM,1 20 20 10 10", "", "add: a gauge's NAME holds no , ; or ="},
        {"delete of two", "delete 3 0 2", "seq 3: delete 0 2", ""},
        {"delete of nothing", "delete 3", "", "delete: expected INDEX"},
        {"edit of two fields as typed", "edit 4 9 1 x 12a width 80", "seq 4: edit gesture 9 gauge 1 x=12a width=80", ""},
        {"edit without a value", "edit 4 9 1 x", "", "edit: expected GESTURE INDEX FIELD VALUE"},
        {"text kept as typed, its spaces too", "text 5 3 7 gauge02=Pelkad!AS,  340 ; x ", "seq 5: text gesture 3 line 7 [gauge02=Pelkad!AS,  340 ; x ]", ""},
        {"text of nothing: the line removed", "text 5 3 7", "seq 5: text gesture 3 line 7 []", ""},
        {"text without a line", "text 5 3", "", "text: expected GESTURE LINE TEXT"},
        {"newwindow with a title of words", "newwindow 6 640 480  Overhead  Panel ", "seq 6: newwindow 640x480 [Overhead  Panel]", ""},
        {"newwindow of no size", "newwindow 6 0 480 X", "", "newwindow: expected WIDTH HEIGHT from 1 to 8192, then TITLE"},
        {"title", "title 7 Main Panel", "seq 7: title [Main Panel]", ""},
        {"size as typed", "size 8 660 x", "seq 8: size 660 x", ""},
        {"background removed", "background 9 ", "seq 9: background []", ""},
        {"a word not UTF-8", "set 1 156 \xFC", "", "set: value \xEF\xBF\xBD is not a finite decimal number (nor nan)"},
    };
    for (const Row& r : rows) {
        // A new request for each row, so that nothing read from the row before can pass for this
        // row's result.
        s::Request req;
        const std::string err = s::parse_request(r.message, req);
        EXPECT_EQ(err, r.error) << r.name;
        // After an error the request is not looked at, since it may be partly filled; the read
        // column of such a row is not compared.
        if (err.empty()) {
            EXPECT_EQ(told(req), r.read) << r.name;
        }
    }
}

// Each byte that cannot be part of valid UTF-8 becomes its own replacement character (EF BF BD),
// not each broken sequence: the surrogate ED A0 80 gives three, and the cut-off E2 82 gives two.
TEST(Protocol, SendsOnlyUtf8) {
    struct Row {
        const char* name;
        std::string in, out;
    } rows[] = {
        {"ASCII", "gauge00=Pelkad!RPM, 1, 2", "gauge00=Pelkad!RPM, 1, 2"},
        {"UTF-8 kept", "; F\xC3\xBC" "hrer", "; F\xC3\xBC" "hrer"},
        {"a Windows code page byte", "; F\xFChrer", "; F\xEF\xBF\xBDhrer"},
        {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cut short at the end", "ab\xE2\x82", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    // Valid text comes back unchanged, which is what lets the live panel's tests use valid_utf8(x)
    // == x to ask whether x is UTF-8.
    for (const Row& r : rows) EXPECT_EQ(s::valid_utf8(r.in), r.out) << r.name;
}

// A page is sent the tiles (8 pixels a side) whose pixels changed, as
// rectangles: runs along a row, joined with the same run on the row below.
TEST(Tiles, OnlyThoseThatChangedAreSent) {
    // The 20 x 20 picture has three tiles a row and three rows, numbered from the top left along
    // each row. Pixel (9, 3) is in column 1 of row 0, so tile 1; pixel (17, 12) is in column 2 of
    // row 1, so tile 1 * 3 + 2 = 5. The last column and row are 4 pixels across, as 20 is not a
    // multiple of 8.
    struct {
        const char* name;
        // A size other than 20 makes the two pictures impossible to compare pixel by pixel, and
        // then the whole new picture is owed.
        int was_size;                          // the picture before: was_size x was_size
        std::vector<std::pair<int, int>> set;  // pixels changed in the 20 x 20 picture
        // It limits the search: in the second row the changed pixel (9, 3) lies above an area that
        // begins at y 8, so no tile is reported. It may reach past the picture and is then cut to
        // it.
        preview::Rect area;                    // drawn again
        const char* tiles;
        const char* areas;
    } rows[] = {
        {"one pixel in the second tile", 20, {{9, 3}}, {0, 0, 20, 20}, "1", "8,0 8x8"},
        {"a change outside the area drawn is not looked for", 20, {{9, 3}}, {0, 8, 20, 20}, "", ""},
        {"the area drawn reaches past the picture", 20, {{19, 19}}, {10, 10, 90, 90}, "8", "16,16 4x4"},
        {"a square of four tiles is one rectangle", 20, {{1, 1}, {9, 1}, {1, 9}, {9, 9}}, {0, 0, 20, 20}, "0 1 3 4", "0,0 16x16"},
        {"runs of different widths stay apart", 20, {{1, 1}, {9, 1}, {1, 9}}, {0, 0, 20, 20}, "0 1 3", "0,0 16x8; 0,8 8x8"},
        {"a run on a lower row only", 20, {{17, 12}, {2, 12}}, {0, 0, 20, 20}, "3 5", "0,8 8x8; 16,8 4x8"},
        {"drawn again, nothing changed", 20, {}, {0, 0, 20, 20}, "", ""},
        {"a new size: every tile", 8, {}, {0, 0, 20, 20}, "0 1 2 3 4 5 6 7 8", "0,0 20x20"},
    };
    for (const auto& r : rows) {
        // Both pictures start in one colour, so the pixels listed in the row are the sole
        // difference. The earlier picture is built anew for each row because take_changed_tiles
        // writes to it.
        preview::Image was(r.was_size, r.was_size, {10, 20, 30}), now(20, 20, {10, 20, 30});
        // One step in one channel, the smallest change a pixel can have, so a comparison with any
        // tolerance would miss it.
        for (const auto& [x, y] : r.set) now.at(x, y) = {10, 20, 31};
        // The tiles come back in rising order, not in the order the pixels changed: the row that
        // sets (17, 12) before (2, 12) still expects "3 5".
        const std::vector<uint32_t> tiles = s::take_changed_tiles(was, now, r.area);
        std::string t;
        for (uint32_t i : tiles) {
            if (!t.empty()) t += ' ';
            t += std::to_string(i);
        }
        EXPECT_EQ(t, r.tiles) << r.name;
        // tile_areas takes a flag for each tile instead of a list of numbers; nine flags cover the
        // three by three tiles of a 20 x 20 picture.
        std::vector<uint8_t> owed(9, 0);
        for (uint32_t i : tiles) owed[i] = 1;
        std::string a;
        // Tiles 0, 1 and 3 give two rectangles, because the run on the upper row is two tiles wide
        // and the one below it a single tile. The picture's size is passed so that tiles at the
        // edge are cut: tile 5 becomes 16,8 4x8.
        for (const preview::Rect& x : s::tile_areas(owed, 20, 20)) {
            if (!a.empty()) a += "; ";
            a += std::to_string(x.x0) + "," + std::to_string(x.y0) + " " + std::to_string(x.width()) + "x" + std::to_string(x.height());
        }
        EXPECT_EQ(a, r.areas) << r.name;
        // What was told is remembered: the same area again owes nothing.
        EXPECT_TRUE(s::take_changed_tiles(was, now, r.area).empty()) << r.name;
    }
}

TEST(Guard, HostOriginRefererAndToken) {
    struct HostRow {
        const char* host;
        int port;
        bool ours;
    } hosts[] = {
        {"127.0.0.1:8080", 8080, true},
        {"localhost:8080", 8080, true},
        {"[::1]:8080", 8080, true},
        {"127.0.0.1:8081", 8080, false},
        {"127.0.0.1", 8080, false},
        {"127.0.0.1", 80, true},  // a browser leaves the default port out
        {"localhost", 80, true},
        {"[::1]", 80, true},
        {"127.0.0.1:80", 80, true},
        {"panel.example:8080", 8080, false},
        {"panel.example", 80, false},
        {"", 80, false},
        {":8080", 8080, false},
        {"::1:8080", 8080, false},
    };
    // The port has to match as a whole, and a host without one passes just when the server is on
    // port 80. The IPv6 address counts in brackets alone, since in ::1:8080 the port could not be
    // told from the address.
    for (const HostRow& h : hosts) EXPECT_EQ(s::our_host(h.host, h.port), h.ours) << h.host << " on port " << h.port;

    // As long as the tokens kept_token makes, 32 characters. The wrong token in the rows differs
    // from it in the last character, so a comparison that stops early would let that row through.
    const std::string token = "0123456789abcdef0123456789abcdef";
    struct Row {
        const char* name;
        const char* origin;   // nullptr: none
        const char* referer;  // nullptr: none
        // Whether the request would change something. The token is asked for just then; the origin
        // is looked at either way, so another site's page is turned away even when it merely
        // watches.
        bool changes;
        // The token this request carries. In the rows below, the bare name token is the right one
        // declared above.
        std::string token;
        s::Verdict want;
    } rows[] = {
        {"the page, no token needed", nullptr, nullptr, false, "", s::Verdict::allowed},
        {"a save from our page", "http://127.0.0.1:8080", "http://127.0.0.1:8080/?token=x", true, token, s::Verdict::allowed},
        {"a save without the token", "http://127.0.0.1:8080", nullptr, true, "", s::Verdict::no_token},
        {"a save with another token", nullptr, nullptr, true, "0123456789abcdef0123456789abcdee", s::Verdict::no_token},
        {"a save with a shorter token", nullptr, nullptr, true, "0123", s::Verdict::no_token},
        {"another site's page", "http://panel.example", nullptr, false, "", s::Verdict::foreign_origin},
        {"another port of our host", "http://127.0.0.1:8081", nullptr, true, token, s::Verdict::foreign_origin},
        {"another port of our host, only watching", "http://127.0.0.1:9999", nullptr, false, "", s::Verdict::foreign_origin},
        {"a sandboxed page", "null", nullptr, true, token, s::Verdict::foreign_origin},
        {"https of our host", "https://127.0.0.1:8080", nullptr, true, token, s::Verdict::foreign_origin},
        {"no Origin, a foreign Referer", nullptr, "http://panel.example/x", true, token, s::Verdict::foreign_referer},
        {"no Origin, a Referer of another port", nullptr, "http://127.0.0.1:8081/", true, token, s::Verdict::foreign_referer},
        {"no Origin, a Referer naming our host as a prefix", nullptr, "http://127.0.0.1:80801/", true, token, s::Verdict::foreign_referer},
        {"no Origin, our Referer", nullptr, "http://127.0.0.1:8080/?token=x", true, token, s::Verdict::allowed},
    };
    // The right token does not make up for a foreign page: the rows with a foreign Origin or
    // Referer and the correct token are still refused. The Referer speaks where there is no
    // Origin, and its port is compared whole, so 80801 does not pass as 8080.
    for (const Row& r : rows) {
        s::Headers h;
        h.host = "127.0.0.1:8080";
        // A header the row lacks is left untouched, which is different from the Origin "null" that
        // a sandboxed page sends; that one is foreign.
        if (r.origin) h.origin = r.origin;
        if (r.referer) h.referer = r.referer;
        // The casts let a failure print the two verdicts as plain numbers.
        EXPECT_EQ(int(s::check(h, 8080, r.changes, r.token, token)), int(r.want)) << r.name;
    }
    // The token is found by its name among the parameters, not by being the first of them.
    EXPECT_EQ(s::token_of("/ws?x=1&token=abc"), "abc");
    EXPECT_EQ(s::token_of("/ws"), "");
}

// A live panel over a panel file in a folder of its own.
struct PanelOnDisk {
    std::string dir, path;
    // Filled as gauges are asked for, by open() and by the tests. A std::map keeps its elements
    // where they are when others are added, so the pointers handed to a panel stay good while this
    // object lives.
    std::map<std::string, preview::GaugeModel> models;
    // Filled by open(). Tests that load the file themselves pass this set on, so they have to open
    // a panel first.
    preview::GaugeSet set;

    explicit PanelOnDisk(const std::string& text) {
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        dir = std::string(tmp) + "serve-layers-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
        CreateDirectoryA(dir.c_str(), nullptr);
        path = dir + "\\panel.cfg";
        // EXPECT and not ASSERT: a fatal assertion returns from the function it stands in, which a
        // constructor does not permit.
        EXPECT_TRUE(preview::write_whole_file(path, text));
    }
    ~PanelOnDisk() {
        // The panel file and its backup are what the fixture itself accounts for. Tests that make
        // other files in the folder delete them themselves.
        for (const char* f : {"\\panel.cfg", "\\panel.cfg.bak"}) DeleteFileA((dir + f).c_str());
        // Windows removes a folder only when it is empty, so a file a test forgot keeps the folder
        // on disk.
        RemoveDirectoryA(dir.c_str());
    }

    // The panel returned calls back into this object for models and for loading, through lambdas
    // that hold its address. It must therefore not outlive the PanelOnDisk, nor may that be moved
    // or copied in the meantime; declaring the disk first in a test gives the right order of
    // destruction.
    s::LivePanel open() {
        auto model = [this](const std::string& name) -> const preview::GaugeModel* {
            // A model is read from the preview host once, on first use, and kept. The entry is
            // made by models[name] even if reading fails, so a failure is reported once and not at
            // each later use.
            if (!models.count(name)) {
                EXPECT_EQ(test::preview_host().model(name, models[name]), "") << name;
                // The readings are added to the stored model before its address is first given
                // out, so no panel sees the model without them.
                preview::attach_face_readings(models[name]);
            }
            return &models[name];
        };
        // The names a panel file may use, and each gauge's own size for lines that give none. The
        // function takes a copy of the model lambda, because the set lives on after this function
        // has returned.
        set = preview::GaugeSet{"Pelkad", test::expected_gauge_names(), [model](const std::string& n) {
                                    const preview::GaugeModel* m = model(n);
                                    return preview::Box{0, 0, m->rect.width(), m->rect.height()};
                                }};
        // Reads the file afresh on each call, so a later call sees what was written to it by hand
        // in between.
        s::LivePanel::Load load = [this](preview::LoadedPanel& out) { return preview::load_panel(path, set, out); };
        preview::LoadedPanel loaded;
        EXPECT_EQ(load(loaded), "");
        // Copied before the call below. In one argument list the order of evaluation is open, so
        // taking the bytes from loaded beside std::move(loaded) could find them gone.
        std::string bytes = loaded.file.bytes;
        return s::LivePanel(model, set, std::move(loaded), bytes, 0, load);
    }

    std::string text() const {
        std::string t;
        preview::read_whole_file(path, t);
        return t;
    }
};

std::string moved_line(const std::string& state, int n) {
    // The n-th "line" of the state, crudely: enough to compare with a table.
    size_t at = 0;
    // The text looked for is eight characters long, hence the + 8 to the start of its value; each
    // round searches on from there. Entries for problems hold "line":4 without a quote after the
    // colon and are passed over. The state must have at least n + 1 such lines: after a failed
    // search npos + 8 wraps round to 7 and the search starts over.
    for (int i = 0; i <= n; ++i) at = state.find("\"line\":\"", at) + 8;
    // The value ends at the next quote, so this suits lines that contain none, as those of the
    // panels used with it.
    return state.substr(at, state.find('"', at) - at);
}

// The byte FC is a u with two dots in the Windows code page and makes the file invalid as UTF-8.
// The tests rely on it: the saved file must keep that byte, while the state sent to a page shows
// the letter as C3 BC. The escape ends before the h, which is no hexadecimal digit.
const char two_gauges[] =
    "[Window00]\r\n"
    "gauge00=Pelkad!RPM, 20, 40, 148, 155 ; F\xFChrer\r\n"
    "gauge01=Pelkad!MP, 180, 40, 151, 151\r\n";

TEST(LivePanel, UndoesEveryMoveAlsoAcrossASave) {
    PanelOnDisk disk(two_gauges);
    s::LivePanel panel = disk.open();
    int layouts = 0;
    // layout is added as 0 or 1, so this counts the changes that rearranged gauges.
    panel.observe([&](const s::Change& c) { layouts += c.layout; });
    // Moves with the same gesture number form one drag and one undo step. Just the fault is handed
    // back; a change the panel declines is told in refused instead, so an empty string here does
    // not prove that the gauge moved. The layout count and the saved text below do.
    auto move = [&](uint32_t gesture, size_t i, preview::Box b) { return panel.apply(s::MoveGauges{gesture, {{i, b}}}, 1).fault; };
    // One drag (gesture 1) of RPM in three steps, then MP and RPM moved together.
    ASSERT_EQ(move(1, 0, {21, 40, 148, 155}), "");
    ASSERT_EQ(move(1, 0, {25, 44, 148, 155}), "");
    ASSERT_EQ(move(1, 0, {30, 50, 148, 155}), "");
    // Two gauges in one message make one step, so a single undo has to bring both back.
    ASSERT_EQ(panel.apply(s::MoveGauges{2, {{0, {31, 50, 148, 155}}, {1, {181, 40, 151, 151}}}}, 1).fault, "");
    // Three moves of the drag and one of the pair. The moves of a gesture are merged for undo but
    // not for observers, who are told of each.
    EXPECT_EQ(layouts, 4);
    // The window has gauges 0 and 1. The move is declined with a reason, and as it leaves no step
    // behind, the undo steps further down start with gesture 2.
    EXPECT_EQ(panel.apply(s::MoveGauges{3, {{5, {1, 1, 10, 10}}}}, 1).refused, "move: no gauge 5 in Window00");
    EXPECT_EQ(panel.apply(s::ShowWindow{"Window07"}, 1).refused, "window: no window Window07 in " + disk.path + "; it has: Window00");

    // Saved in the middle of the history on purpose: the steps below go back past this point.
    const s::Reply saved = panel.save();
    ASSERT_EQ(saved.status, 200) << saved.message;
    // Just the four changed numbers differ from the file as it was; the trailing comment, its code
    // page byte and the line endings come through.
    EXPECT_EQ(disk.text(),
              "[Window00]\r\ngauge00=Pelkad!RPM, 31, 50, 148, 155 ; F\xFChrer\r\ngauge01=Pelkad!MP, 181, 40, 151, 151\r\n");

    struct Step {
        const char* name;
        s::Action action;
        // The line as the state shows it, in UTF-8, unlike the bytes in the file.
        const char* rpm;
        const char* mp;
    } steps[] = {
        {"undo the move together", s::Undo{}, "gauge00=Pelkad!RPM, 30, 50, 148, 155 ; F\xC3\xBChrer", "gauge01=Pelkad!MP, 180, 40, 151, 151"},
        {"undo the drag, whole", s::Undo{}, "gauge00=Pelkad!RPM, 20, 40, 148, 155 ; F\xC3\xBChrer", "gauge01=Pelkad!MP, 180, 40, 151, 151"},
        {"nothing more to undo", s::Undo{}, "gauge00=Pelkad!RPM, 20, 40, 148, 155 ; F\xC3\xBChrer", "gauge01=Pelkad!MP, 180, 40, 151, 151"},
        {"redo the drag", s::Redo{}, "gauge00=Pelkad!RPM, 30, 50, 148, 155 ; F\xC3\xBChrer", "gauge01=Pelkad!MP, 180, 40, 151, 151"},
    };
    // The steps act on one panel and build on each other, so their order matters. The drag went
    // 20,40 to 21,40 to 25,44 to 30,50 and one undo returns it to 20,40, not to 25,44.
    for (const Step& st : steps) {
        // An undo with nothing left to undo is no fault; the panel simply stays as it is.
        ASSERT_EQ(panel.apply(st.action, 1).fault, "") << st.name;
        const std::string state = panel.state_json();
        EXPECT_EQ(s::valid_utf8(state), state) << st.name << ": the state is not UTF-8";
        EXPECT_EQ(moved_line(state, 0), st.rpm) << st.name;
        EXPECT_EQ(moved_line(state, 1), st.mp) << st.name;
    }
    // The undone state saves like any other; the file keeps its code page.
    ASSERT_EQ(panel.save().status, 200);
    // The history now stands after the drag and before the joint move: RPM is at 30, 50 from the
    // redo, and MP is back at 180 although the earlier save had written 181.
    EXPECT_EQ(disk.text(), "[Window00]\r\ngauge00=Pelkad!RPM, 30, 50, 148, 155 ; F\xFChrer\r\ngauge01=Pelkad!MP, 180, 40, 151, 151\r\n");
    EXPECT_EQ(s::valid_utf8(panel.values_json()), panel.values_json());
}

// A drag under way in one page when another switches the window names the
// gauges by their places in the window it began in: its rest is dropped,
// and the next drag moves the new window's gauges.
TEST(LivePanel, ADragBegunBeforeAWindowSwitchStaysInItsWindow) {
    // Both windows hold a gauge at place 0, so a stray move meant for RPM would find MP to act on
    // and would show in its line.
    PanelOnDisk disk("[Window00]\r\ngauge00=Pelkad!RPM, 20, 40, 148, 155\r\n[Window01]\r\ngauge00=Pelkad!MP, 180, 40, 151, 151\r\n");
    s::LivePanel panel = disk.open();
    // The second argument of apply tells the pages apart. The switch comes from another page than
    // the drag, which therefore goes on sending moves under its old gesture number.
    const uintptr_t dragging = 1, switching = 2;
    ASSERT_EQ(panel.apply(s::MoveGauges{4, {{0, {21, 40, 148, 155}}}}, dragging).fault, "");
    ASSERT_EQ(panel.apply(s::ShowWindow{"Window01"}, switching).fault, "");
    struct {
        const char* name;
        uint32_t gesture;
        size_t gauge;
        const char* mp;
    } rows[] = {
        {"the rest of the drag begun in Window00", 4, 0, "gauge00=Pelkad!MP, 180, 40, 151, 151"},
        {"the rest of it, naming a gauge Window01 lacks", 4, 1, "gauge00=Pelkad!MP, 180, 40, 151, 151"},
        {"a drag begun after the switch", 5, 0, "gauge00=Pelkad!MP, 190, 50, 151, 151"},
    };
    // The rows run in order on one panel. Gesture 4 began in Window00, so its moves are dropped,
    // even the one naming place 1, which Window01 does not have; gesture 5 is new and moves MP to
    // 190, 50.
    for (const auto& r : rows) {
        EXPECT_EQ(panel.apply(s::MoveGauges{r.gesture, {{r.gauge, {190, 50, 151, 151}}}}, dragging).fault, "") << r.name;
        EXPECT_EQ(moved_line(panel.state_json(), 0), r.mp) << r.name;
    }
    // RPM stands at 21, 40 and not at 190, 50, so the dropped moves were not applied to the hidden
    // window either.
    ASSERT_EQ(panel.apply(s::ShowWindow{"Window00"}, switching).fault, "");
    EXPECT_EQ(moved_line(panel.state_json(), 0), "gauge00=Pelkad!RPM, 21, 40, 148, 155") << "the drag's first move, in its own window";
}

// A save replaces the file by a new one beside it (a new file index), and
// keeps the old bytes in the backup.
TEST(LivePanel, SavesBesideAndRenames) {
    PanelOnDisk disk(two_gauges);
    s::LivePanel panel = disk.open();
    // The file index identifies a file on its volume independently of its name. Writing in place
    // would keep it, while a new file renamed over the old one brings its own.
    auto index = [&] {
        // No access rights are requested, as reading a file's information needs none, and all
        // three kinds of sharing are granted, so that the check does not get in the way of other
        // handles.
        HANDLE h = CreateFileW(preview::native_path(disk.path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        BY_HANDLE_FILE_INFORMATION i{};
        GetFileInformationByHandle(h, &i);
        CloseHandle(h);
        // Windows hands the index over in two halves of 32 bits.
        return (uint64_t(i.nFileIndexHigh) << 32) | i.nFileIndexLow;
    };
    const uint64_t before = index();
    ASSERT_EQ(panel.apply(s::MoveGauges{1, {{1, {190, 40, 151, 151}}}}, 1).fault, "");
    const s::Reply r = panel.save();
    ASSERT_EQ(r.status, 200) << r.message;
    EXPECT_NE(index(), before) << "the saved file is the old one written in place";
    std::string bak;
    // The backup holds the bytes from before the save, unchanged to the last, with the comment's
    // code page byte.
    ASSERT_TRUE(preview::read_whole_file(disk.path + ".bak", bak));
    EXPECT_EQ(bak, two_gauges);

    // Changed on disk since: refused, the file left as it was.
    ASSERT_TRUE(preview::write_whole_file(disk.path, "; by hand\r\n" + disk.text()));
    // Gives the save something to write; a panel without changes answers that nothing changed, and
    // the conflict would not come up.
    ASSERT_EQ(panel.apply(s::MoveGauges{2, {{1, {195, 40, 151, 151}}}}, 1).fault, "");
    // The HTTP status for a conflict: the file no longer holds what the panel last read or wrote,
    // so overwriting it would lose the hand edit.
    EXPECT_EQ(panel.save().status, 409);
}

TEST(LivePanel, LeavesAReadOnlyFileAsItIs) {
    // Marked read-only (under Wine that is also its owner's write bit): Save
    // names the file and writes nothing; the moves stay, and once the mark
    // is cleared they are saved.
    PanelOnDisk disk(two_gauges);
    s::LivePanel panel = disk.open();
    const std::wstring file = preview::native_path(disk.path);
    // Marked after the panel was opened, so it is the save that has to notice.
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(panel.apply(s::MoveGauges{1, {{1, {190, 40, 151, 151}}}}, 1).fault, "");
    const s::Reply r = panel.save();
    EXPECT_EQ(r.status, 409) << r.message;
    // rfind with position 0 finds the text only at the very start, so the answer must begin with
    // these words and may go on after them.
    EXPECT_EQ(r.message.rfind(disk.path + " is marked read-only, so it is not overwritten; your moves are kept.", 0), 0u)
        << "the answer: " << r.message;
    EXPECT_EQ(disk.text(), two_gauges) << "the read-only file's bytes";
    EXPECT_NE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << "the file is read-only still";
    // Clears the mark for the second save, and also for the fixture's clean-up, since Windows does
    // not delete a read-only file.
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    // No new move is made in between: the one kept from the refused save is what gets written.
    EXPECT_EQ(panel.save().status, 200) << "saved once writable";
    EXPECT_NE(disk.text().find("gauge01=Pelkad!MP, 190, 40, 151, 151"), std::string::npos) << "the move kept: " << disk.text();
}

TEST(LivePanel, RemovesWhatKilledRunsLeftButNotWhatIsBeingWritten) {
    // Temporary files beside the panel file: one a killed run left, one
    // that another running server holds open while writing it, and files
    // that are not ours. The server's start (and every save) removes the
    // first alone.
    PanelOnDisk disk(two_gauges);
    const struct {
        const char* name;
        const char* file;
        // held: the file's handle stays open during the first clean-up. removed: what that first
        // clean-up should do, not what is left at the end of the test.
        bool held, removed;
    } rows[] = {
        {"left by a killed run", "panel.cfg.0123456789abcdef.saving", false, true},
        {"the backup's, left by a killed run", "panel.cfg.bak.fedcba9876543210.saving", false, true},
        {"being written by another server", "panel.cfg.00112233445566ff.saving", true, false},
        {"not one of ours (no random part)", "panel.cfg.mine.saving", false, false},
        {"another file's", "other.cfg.0123456789abcdef.saving", false, false},
    };
    // These handles play the other server's part and have to stay open until the clean-up has been
    // checked.
    std::vector<HANDLE> held;
    for (const auto& row : rows) {
        // The file is created with leave to share for deletion and renaming but not for reading or
        // writing, so someone who tries to open it for writing fails while the handle is open;
        // that is how a live writer can be told from a killed one.
        const std::wstring f = preview::widen(disk.dir + "\\" + row.file);
        // As the writer holds it: shared for its rename alone.
        const HANDLE h = CreateFileW(f.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << row.file;
        if (row.held) held.push_back(h);
        else CloseHandle(h);
    }
    // The panel file's own leftover and its backup's. Both have sixteen hexadecimal digits before
    // .saving; the name with "mine" there does not match, and other.cfg belongs to another panel.
    EXPECT_EQ(preview::remove_stale_temporaries(disk.path), 2u) << "files removed";
    for (const auto& row : rows)
        EXPECT_EQ(preview::path_kind(disk.dir + "\\" + row.file) == preview::PathKind::missing, row.removed)
            << row.name << ": expected " << (row.removed ? "removed" : "left");
    // Closed before the save below, which must then find the third file without a writer.
    for (HANDLE h : held) CloseHandle(h);
    // Its writer gone (killed), the next save removes it.
    s::LivePanel panel = disk.open();
    ASSERT_EQ(panel.apply(s::MoveGauges{1, {{1, {190, 40, 151, 151}}}}, 1).fault, "");
    EXPECT_EQ(panel.save().status, 200);
    // rows[2] is the file that was held, so the order of the table matters here.
    EXPECT_EQ(preview::path_kind(disk.dir + "\\" + rows[2].file), preview::PathKind::missing) << "left by a writer since killed, after a save";
    // Whatever remains has to go, or the fixture could not remove its folder. Deleting a name that
    // is already gone merely fails, which does no harm.
    for (const auto& row : rows) DeleteFileW(preview::widen(disk.dir + "\\" + row.file).c_str());
}

}  // namespace

namespace {

// The module's gauges and their own sizes, as the panel check takes them.
const preview::GaugeSet sizes{"Pelkad", {"RPM", "MP", "AS", "Blank", "e1", "op"}, [](const std::string& n) {
                                  const std::map<std::string, preview::Box> own = {{"RPM", {0, 0, 148, 155}}, {"MP", {0, 0, 151, 151}},
                                                                                   {"AS", {0, 0, 151, 176}}, {"Blank", {0, 0, 151, 151}},
                                                                                   {"e1", {0, 0, 151, 176}}, {"op", {0, 0, 250, 330}}};
                                  // at() throws for a name outside the list, so a gauge of another
                                  // module must not be looked up here; Clock!Clock lines carry
                                  // their own size.
                                  return own.at(n);
                              }};

// Both steps are needed. read_panel sees the text alone, and check_panel brings in the gauges' own
// sizes: a line such as "Pelkad!MP,  180, 20" gives none, yet an edit that types a height of 120
// has to write the width 151 as well.
preview::PanelFile read(const std::string& text) {
    preview::PanelFile f = preview::read_panel(text);
    preview::check_panel(f, sizes);
    return f;
}

// Each edit of the panel text, as the saved file will hold it.
TEST(PanelEdit, WritesOnlyWhatChanged) {
    // Made so that careless rewriting shows: two spaces after MP's comma, a trailing comment, a
    // gauge of another module in the middle, a blank line between the windows, and a second window
    // whose keys start again at gauge00.
    const std::string three =
        "; a panel\r\n"
        "[Window00]\r\n"
        "size_mm=640,480\r\n"
        "gauge00=Pelkad!RPM, 20, 20, 148, 155\r\n"
        "gauge01=Pelkad!MP,  180, 20 ; boost\r\n"
        "gauge02=Clock!Clock, 340, 20, 80, 80\r\n"
        "gauge03=Pelkad!AS, 500, 20, 151, 176\r\n"
        "\r\n"
        "[Window01]\r\n"
        "gauge00=Pelkad!op, 0, 0\r\n";
    const preview::PanelFile f = read(three);
    ASSERT_EQ(f.gauges.size(), 5u);
    struct Row {
        const char* name;
        // The edits are worked out while the table is built, each from the unchanged file it is
        // given. They return the new bytes and leave the file alone, so no row sees the result of
        // another.
        preview::PanelEdit edit;
        std::string expected;
    } rows[] = {
        {"a delete in the middle: the later keys of that window renumbered, nothing else",
         preview::delete_gauges(f, {1}),
         "; a panel\r\n[Window00]\r\nsize_mm=640,480\r\ngauge00=Pelkad!RPM, 20, 20, 148, 155\r\n"
         "gauge01=Clock!Clock, 340, 20, 80, 80\r\ngauge02=Pelkad!AS, 500, 20, 151, 176\r\n\r\n[Window01]\r\ngauge00=Pelkad!op, 0, 0\r\n"},
        {"two deleted, one of them first",
         preview::delete_gauges(f, {0, 2}),
         "; a panel\r\n[Window00]\r\nsize_mm=640,480\r\ngauge00=Pelkad!MP,  180, 20 ; boost\r\n"
         "gauge01=Pelkad!AS, 500, 20, 151, 176\r\n\r\n[Window01]\r\ngauge00=Pelkad!op, 0, 0\r\n"},
        {"the last deleted: no gap, no key changes",
         preview::delete_gauges(f, {3}),
         "; a panel\r\n[Window00]\r\nsize_mm=640,480\r\ngauge00=Pelkad!RPM, 20, 20, 148, 155\r\ngauge01=Pelkad!MP,  180, 20 ; boost\r\n"
         "gauge02=Clock!Clock, 340, 20, 80, 80\r\n\r\n[Window01]\r\ngauge00=Pelkad!op, 0, 0\r\n"},
        {"added after the window's last gauge line, the next key",
         preview::add_gauges(f, 0, {{"Pelkad!e1", {10, 200, 151, 176}}, {"Clock!Clock", {200, 200, 80, 80}}}),
         "; a panel\r\n[Window00]\r\nsize_mm=640,480\r\ngauge00=Pelkad!RPM, 20, 20, 148, 155\r\ngauge01=Pelkad!MP,  180, 20 ; boost\r\n"
         "gauge02=Clock!Clock, 340, 20, 80, 80\r\ngauge03=Pelkad!AS, 500, 20, 151, 176\r\n"
         "gauge04=Pelkad!e1, 10, 200, 151, 176\r\ngauge05=Clock!Clock, 200, 200, 80, 80\r\n\r\n[Window01]\r\ngauge00=Pelkad!op, 0, 0\r\n"},
        {"added to the last window, whose last line has no line ending",
         preview::add_gauges(read("[Window00]\ngauge00=Pelkad!RPM, 1, 2"), 0, {{"Pelkad!MP", {5, 6, 7, 8}}}),
         "[Window00]\ngauge00=Pelkad!RPM, 1, 2\ngauge01=Pelkad!MP, 5, 6, 7, 8\n"},
        {"fields typed: x in place, a height the line left out written with its width",
         preview::set_gauge_fields(f, 1, {{"x", "190"}, {"height", "120"}}),
         "; a panel\r\n[Window00]\r\nsize_mm=640,480\r\ngauge00=Pelkad!RPM, 20, 20, 148, 155\r\ngauge01=Pelkad!MP,  190, 20, 151, 120 ; boost\r\n"
         "gauge02=Clock!Clock, 340, 20, 80, 80\r\ngauge03=Pelkad!AS, 500, 20, 151, 176\r\n\r\n[Window01]\r\ngauge00=Pelkad!op, 0, 0\r\n"},
        {"the gauge and module typed",
         preview::set_gauge_fields(f, 2, {{"module", "Pelkad"}, {"gauge", "Blank"}}),
         "; a panel\r\n[Window00]\r\nsize_mm=640,480\r\ngauge00=Pelkad!RPM, 20, 20, 148, 155\r\ngauge01=Pelkad!MP,  180, 20 ; boost\r\n"
         "gauge02=Pelkad!Blank, 340, 20, 80, 80\r\ngauge03=Pelkad!AS, 500, 20, 151, 176\r\n\r\n[Window01]\r\ngauge00=Pelkad!op, 0, 0\r\n"},
        {"a new window after the last window section, its title in a new [Window Titles] before the first",
         preview::add_window(f, 300, 200, "Overhead"),
         "; a panel\r\n[Window Titles]\r\nWindow02=Overhead\r\n\r\n[Window00]\r\nsize_mm=640,480\r\ngauge00=Pelkad!RPM, 20, 20, 148, 155\r\n"
         "gauge01=Pelkad!MP,  180, 20 ; boost\r\ngauge02=Clock!Clock, 340, 20, 80, 80\r\ngauge03=Pelkad!AS, 500, 20, 151, 176\r\n\r\n"
         "[Window01]\r\ngauge00=Pelkad!op, 0, 0\r\n\r\n[Window02]\r\nsize_mm=300,200\r\n"},
        {"a new window before another section, its title into the [Window Titles] there",
         preview::add_window(read("[Window Titles]\nWindow00=Main Panel\n\n[Window00]\ngauge00=Pelkad!RPM, 1, 2\n\n[Sound]\nx=1\n"), 100, 50,
                             "F\xC3\xBChrer"),
         "[Window Titles]\nWindow00=Main Panel\nWindow01=F\xC3\xBChrer\n\n[Window00]\ngauge00=Pelkad!RPM, 1, 2\n\n[Window01]\nsize_mm=100,50\n\n[Sound]\nx=1\n"},
        {"a new panel from nothing", preview::add_window(read(""), 640, 480, "Main Panel"),
         "[Window Titles]\r\nWindow00=Main Panel\r\n\r\n[Window00]\r\nsize_mm=640,480\r\n"},
        {"a title in a file of the Windows code page, in its code page",
         preview::set_window_title(read("[Window Titles]\nWindow00=Alt ; \xFC\n[Window00]\ngauge00=Pelkad!RPM, 1, 2\n"), "window00", "Gr\xC3\xBCn \xE2\x82\xAC"),
         "[Window Titles]\nWindow00=Gr\xFCn \x80 ; \xFC\n[Window00]\ngauge00=Pelkad!RPM, 1, 2\n"},
        {"size_mm added after the header, file= rewritten",
         preview::set_window_key(read("[Window00]\nfile=old.bmp\ngauge00=Pelkad!RPM, 1, 2\n"), 0, "size_mm", "660,400"),
         "[Window00]\nsize_mm=660,400\nfile=old.bmp\ngauge00=Pelkad!RPM, 1, 2\n"},
        {"file= removed", preview::set_window_key(read("[Window00]\nfile=old.bmp\ngauge00=Pelkad!RPM, 1, 2\n"), 0, "file", ""),
         "[Window00]\ngauge00=Pelkad!RPM, 1, 2\n"},
        {"a line replaced as typed", preview::replace_line(f, 5, "gauge01=Pelkad!MP, 180, 20, 151"),
         "; a panel\r\n[Window00]\r\nsize_mm=640,480\r\ngauge00=Pelkad!RPM, 20, 20, 148, 155\r\ngauge01=Pelkad!MP, 180, 20, 151\r\n"
         "gauge02=Clock!Clock, 340, 20, 80, 80\r\ngauge03=Pelkad!AS, 500, 20, 151, 176\r\n\r\n[Window01]\r\ngauge00=Pelkad!op, 0, 0\r\n"},
    };
    // In the row that deletes gauges 0 and 2, MP goes from gauge01 to gauge00 and AS from gauge03
    // to gauge01, while Window01 keeps its gauge00. Line endings follow the file: a file of plain
    // line feeds gets no carriage returns in its added lines.
    for (const Row& r : rows) {
        EXPECT_EQ(r.edit.error, "") << r.name;
        // The whole file is compared, which shows that the lines beside the edit kept their bytes,
        // spacing and comments included.
        EXPECT_EQ(r.edit.bytes, r.expected) << r.name;
    }
    struct Refused {
        const char* name;
        // An edit reports a problem in its error and does not throw. The title row needs a file
        // with the byte FC: that makes it a code page file, where the arrow cannot be written
        // although the euro sign in the table above can, as byte 80.
        preview::PanelEdit edit;
        const char* error;
    } refused[] = {
        {"a value that would split the line", preview::set_gauge_fields(f, 0, {{"x", "1,2"}}), "x: 1,2 would change the line's other fields; a value holds no , ; = # or //"},
        {"a letter the code page lacks", preview::set_window_title(read("[Window00]\n; \xFC\ngauge00=Pelkad!RPM, 1, 2\n"), "Window00", "\xE2\x86\x92"),
         "title: the file is saved in the Windows code page, which has no such letter"},
        {"a line past the end", preview::replace_line(f, 99, "x"), "no line 99 (the file has 10)"},
        {"a line break in a line", preview::replace_line(f, 1, "a\nb"), "a line holds no line break"},
        {"a NUL in a line, which would make the file no text", preview::replace_line(f, 1, std::string("a\0b", 3)), "a line holds no control characters"},
        {"an escape in a background's name", preview::set_window_key(f, 0, "file", "a\x1B.bmp"), "file: a line holds no control characters"},
    };
    for (const Refused& r : refused) EXPECT_EQ(r.edit.error, r.error) << r.name;

    // --window and the picker take a title as well as a section name.
    const preview::PanelFile titled = read("[Window Titles]\nWindow01=Main Panel\n[Window00]\ngauge00=Pelkad!RPM, 1, 2\n[Window01]\ngauge00=Pelkad!MP, 1, 2\n");
    // 99 stands for not found, as no window here has that index; a failure then prints as a plain
    // mismatch. Titles match without regard to case, and so do section names on the next line.
    EXPECT_EQ(preview::find_window_or_title(titled, "main panel").value_or(99), 1u);
    EXPECT_EQ(preview::find_window_or_title(titled, "WINDOW00").value_or(99), 0u);
    EXPECT_FALSE(preview::find_window_or_title(titled, "Overhead"));
    EXPECT_EQ(preview::window_title(titled, 1), "Main Panel");
    // The next key is counted within the window: Window01 has gauge00, so gauge01 follows,
    // whatever other windows hold.
    EXPECT_EQ(preview::next_gauge_key(titled, 1), "gauge01");
}

// Returns the raw JSON of a member's value, quotes and brackets included, so callers compare with
// text such as "\"Window01\"" or "0". It takes the first place where the key occurs, at whatever
// depth. From the state {"undo":0,"redo":1} the key undo gives 0, ended by the comma, and redo
// gives 1, ended by the brace.
std::string field(const std::string& state, const std::string& key) {
    const size_t at = state.find("\"" + key + "\":");
    if (at == std::string::npos) return "(no " + key + ")";
    // The three characters besides the key are its two quotes and the colon.
    const size_t b = at + key.size() + 3;
    size_t e = b, depth = 0;
    for (bool quoted = false; e < state.size(); ++e) {
        const char c = state[e];
        // A quote after a backslash belongs to the string and does not end it. This looks one
        // character back, which is in range because the value starts after the key.
        if (c == '"' && state[e - 1] != '\\') quoted = !quoted;
        // Commas and brackets inside a string are text; without this, the commas in a problem's
        // message would cut the value short.
        if (quoted) continue;
        if (c == '[' || c == '{') ++depth;
        if (c == ']' || c == '}') {
            // A closing bracket at depth 0 belongs to the object around the member, so the value
            // was that object's last.
            if (depth == 0) break;
            --depth;
        }
        if (c == ',' && depth == 0) break;
    }
    return state.substr(b, e - b);
}

// A value the panel check refuses is answered in its words and applied
// nowhere: not to the text, the picture or the file.
TEST(LivePanel, ARefusedValueChangesNothing) {
    PanelOnDisk disk(two_gauges);
    s::LivePanel panel = disk.open();
    const std::string text = panel.text();
    // A copy of the whole picture, taken before the changes, as the panel's own picture could be
    // redrawn while they are tried.
    const preview::Image before = panel.image();
    struct Row {
        const char* name;
        s::Action action;
        // The exact answer expected; an empty one in a row means that some refusal must come,
        // whatever its words.
        const char* refused;
    } rows[] = {
        {"x below the window", s::EditGauge{1, 0, {{"x", "-5"}}}, "line 2, field x: \"-5\" is out of range; expected a whole number from 0 to 8192"},
        {"a width that is no number", s::EditGauge{1, 1, {{"width", "wide"}}}, "line 3, field width: \"wide\": expected a whole number from 1 to 8192"},
        {"a gauge the module lacks", s::EditGauge{1, 1, {{"gauge", "RMP"}}},
         "line 3, field gauge: unknown gauge \"RMP\" in Pelkad; did you mean \"RPM\"? (it has: RPM, MP, AS, Blank, e1, op)"},
        {"a gauge added that the module lacks", s::AddGauges{2, {{"Rpm2", {1, 1, 10, 10}}}},
         "add: no gauge \"Rpm2\" in Pelkad; did you mean \"RPM\"? (it has: RPM, MP, AS, Blank, e1, op)"},
        {"a size_mm of one number", s::SetSize{"660", "x"}, "line 2, field size_mm height: \"x\": expected a whole number from 1 to 8192"},
        {"a background not beside the file", s::SetBackground{"..\\elsewhere.bmp"}, ""},
        {"a line typed that does not read yet", s::ReplaceLine{3, 3, "gauge01=Pelkad!MP 180"},
         "line 3, field MODULE!GAUGE: \"Pelkad!MP 180\": expected a comma after the gauge name, e.g. Pelkad!RPM, 20, 20"},
        {"a gauge no longer shown", s::DeleteGauges{{7}}, "delete: no gauge 7 in Window00"},
    };
    for (const Row& r : rows) {
        const s::Answer a = panel.apply(r.action, 1);
        // A value that is declined is not a fault of the panel: the two are told apart in the
        // answer, and here fault has to stay empty.
        EXPECT_EQ(a.fault, "") << r.name;
        if (*r.refused) {
            EXPECT_EQ(a.refused, r.refused) << r.name;
        } else {
            EXPECT_NE(a.refused, "") << r.name;
        }
        EXPECT_EQ(panel.text(), text) << r.name << ": the text changed";
        EXPECT_TRUE(panel.image().px == before.px) << r.name << ": the picture changed";
    }
    // Refused changes must leave nothing to undo, or the user would press Undo and see nothing
    // happen.
    EXPECT_EQ(field(panel.state_json(), "undo"), "0") << "steps made by refused changes";
    const s::Reply saved = panel.save();
    // With no change made, a save succeeds without writing, so the file and its backup are left
    // alone.
    EXPECT_EQ(saved.message, "nothing changed; " + disk.path + " left as it is");
    EXPECT_EQ(disk.text(), two_gauges);
}

// A panel with errors opens; its errors and warnings are in the state by
// line and field, the lines that do not read are not drawn, and a line
// mended as text is applied once it reads.
TEST(LivePanel, ABrokenFileOpensAndIsMended) {
    PanelOnDisk disk(
        "[Window00]\r\n"
        "size_mm=400,300\r\n"
        "gauge00=Pelkad!RPM, 20, 20, 148, 155\r\n"
        "gauge01=Pelkad!MP 180 20\r\n"
        "gauge02=Pelkad!AS, 340, -20\r\n"
        "gauge03=Pelkad!Rpm, 20, 200\r\n");
    s::LivePanel panel = disk.open();
    const std::string state = panel.state_json();
    EXPECT_EQ(field(state, "problems"),
              "[{\"line\":4,\"field\":\"MODULE!GAUGE\",\"warning\":false,\"text\":\"line 4, field MODULE!GAUGE: \\\"Pelkad!MP 180 20\\\": expected a comma "
              "after the gauge name, e.g. Pelkad!RPM, 20, 20\"},"
              "{\"line\":5,\"field\":\"y\",\"warning\":false,\"text\":\"line 5, field y: \\\"-20\\\" is out of range; expected a whole number from 0 to 8192\"},"
              "{\"line\":6,\"field\":\"gauge\",\"warning\":false,\"text\":\"line 6, field gauge: unknown gauge \\\"Rpm\\\" in Pelkad; did you mean "
              "\\\"RPM\\\"? (it has: RPM, MP, AS, Blank, e1, op)\"}]");
    EXPECT_EQ(field(state, "broken"),
              "[{\"line\":4,\"text\":\"gauge01=Pelkad!MP 180 20\"},{\"line\":5,\"text\":\"gauge02=Pelkad!AS, 340, -20\"},"
              "{\"line\":6,\"text\":\"gauge03=Pelkad!Rpm, 20, 200\"}]");
    EXPECT_EQ(panel.gauge_count(), 1u) << "gauges drawn while three lines do not read";

    // Typed as the user types: refused until the line reads, then applied.
    struct Row {
        const char* typed;
        const char* refused;
    } rows[] = {
        {"gauge01=Pelkad!MP, 180, 2x", "line 4, field y: \"2x\": expected a whole number from 0 to 8192"},
        {"gauge01=Pelkad!MP, 180, 20", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(panel.apply(s::ReplaceLine{5, 4, r.typed}, 1).refused, r.refused) << r.typed;
    EXPECT_EQ(panel.gauge_count(), 2u) << "gauges drawn once line 4 reads";
    ASSERT_EQ(panel.save().status, 200);
    preview::LoadedPanel again;
    // An empty answer means the file could be loaded, not that it has no errors; those are listed
    // in file.problems.
    ASSERT_EQ(preview::load_panel(disk.path, disk.set, again), "");
    std::string left;
    for (const preview::PanelProblem& p : again.file.problems)
        if (!p.warning) left += std::to_string(p.line) + " " + p.field + "; ";
    EXPECT_EQ(left, "5 y; 6 gauge; ") << "the errors the panel check lists after the mended line was saved";
}

// Every step is one step of one history, whichever window it was made in:
// a new step clears what was undone, Save writes every window, and Reload
// after a hand edit keeps each gauge's move, the second of two alike too.
TEST(LivePanel, OneHistoryAndEveryWindowSaved) {
    // The two RPM gauges differ in place alone, so after the hand edit their names cannot tell the
    // reload which move belongs to which.
    PanelOnDisk disk(
        "[Window00]\r\n"
        "gauge00=Pelkad!RPM, 20, 20, 148, 155\r\n"
        "gauge01=Pelkad!RPM, 200, 20, 148, 155\r\n"
        "[Window01]\r\n"
        "gauge00=Pelkad!MP, 10, 10, 151, 151\r\n");
    s::LivePanel panel = disk.open();
    auto act = [&](const s::Action& a) {
        // Each step has to be accepted. Joining the two texts checks both at once and prints
        // whichever was filled.
        const s::Answer r = panel.apply(a, 1);
        EXPECT_EQ(r.fault + r.refused, "");
    };
    act(s::MoveGauges{1, {{1, {210, 30, 148, 155}}}});
    act(s::Undo{});
    // This new move follows an undo, so the undone one is dropped from the history and the Redo
    // after it has nothing to do. It is accepted all the same and leaves gauge01 at 200, 20.
    act(s::MoveGauges{2, {{0, {25, 25, 148, 155}}}});
    act(s::Redo{});
    EXPECT_EQ(moved_line(panel.state_json(), 1), "gauge01=Pelkad!RPM, 200, 20, 148, 155") << "the undone move after a new move and Redo";
    EXPECT_EQ(field(panel.state_json(), "redo"), "0");

    act(s::MoveGauges{3, {{1, {220, 40, 148, 155}}}});
    act(s::ShowWindow{"Window01"});
    act(s::MoveGauges{4, {{0, {15, 15, 151, 151}}}});
    const s::Reply saved = panel.save();
    // The answer names both windows that were written, though just Window01 is shown by then, and
    // says where the earlier bytes went.
    EXPECT_EQ(saved.message, "saved " + disk.path + ": Window00, Window01 (the previous version is in " + disk.path + ".bak)");
    EXPECT_EQ(disk.text(),
              "[Window00]\r\ngauge00=Pelkad!RPM, 25, 25, 148, 155\r\ngauge01=Pelkad!RPM, 220, 40, 148, 155\r\n"
              "[Window01]\r\ngauge00=Pelkad!MP, 15, 15, 151, 151\r\n")
        << "saved while Window01 is shown";

    // Moves not saved, then the file edited by hand: Reload keeps them.
    act(s::ShowWindow{"Window00"});
    act(s::MoveGauges{5, {{1, {230, 50, 148, 155}}}});
    act(s::MoveGauges{6, {{0, {30, 30, 148, 155}}}});
    // The saved text with a line put on top, so each gauge line is now one further down. A reload
    // that went by line numbers would put the moves on the wrong lines.
    ASSERT_TRUE(preview::write_whole_file(disk.path, "; by hand\r\n" + disk.text()));
    const s::Reply reloaded = panel.reload();
    EXPECT_EQ(reloaded.message, "reloaded " + disk.path + "; kept your moves of 2 gauges");
    // The unsaved moves go back to their own gauges, 30, 30 to the first RPM and 230, 50 to the
    // second, and the added comment stays.
    EXPECT_EQ(panel.text(),
              "; by hand\r\n[Window00]\r\ngauge00=Pelkad!RPM, 30, 30, 148, 155\r\ngauge01=Pelkad!RPM, 230, 50, 148, 155\r\n"
              "[Window01]\r\ngauge00=Pelkad!MP, 15, 15, 151, 151\r\n");
}

// A panel built in the editor from a file of one empty window: added,
// deleted (the keys closed up), a window made and named, saved.
TEST(LivePanel, BuildsAPanelFromAnEmptyWindow) {
    PanelOnDisk disk("[Window00]\r\nsize_mm=600,400\r\n");
    s::LivePanel panel = disk.open();
    auto act = [&](const s::Action& a) {
        const s::Answer r = panel.apply(a, 1);
        EXPECT_EQ(r.fault + r.refused, "");
    };
    // The first two names have no module and are written as Pelkad's; the third brings its own and
    // keeps it.
    act(s::AddGauges{1, {{"RPM", {20, 20, 148, 155}}, {"MP", {180, 20, 151, 151}}, {"Clock!Clock", {340, 20, 80, 80}}}});
    // MP goes, and Clock!Clock moves up from place 2 to place 1 and from key gauge02 to gauge01.
    // The edit on the next line relies on that: its gauge 1 is the clock, whose x goes from 340 to
    // 200.
    act(s::DeleteGauges{{1}});
    act(s::EditGauge{2, 1, {{"x", "200"}}});
    // The new window is shown at once, so the gauge added next goes into Window01 without a
    // ShowWindow between.
    act(s::NewWindow{300, 200, "Overhead"});
    act(s::AddGauges{3, {{"op", {0, 0, 250, 330}}}});
    EXPECT_EQ(field(panel.state_json(), "window"), "\"Window01\"");
    // One entry for each window in the order of the file, empty for a window without a title.
    EXPECT_EQ(field(panel.state_json(), "titles"), "[\"\",\"Overhead\"]");
    const s::Reply saved = panel.save();
    EXPECT_EQ(saved.message, "saved " + disk.path + ": Window00, Window01 \"Overhead\" (the previous version is in " + disk.path + ".bak)");
    EXPECT_EQ(disk.text(),
              "[Window Titles]\r\nWindow01=Overhead\r\n\r\n"
              "[Window00]\r\nsize_mm=600,400\r\ngauge00=Pelkad!RPM, 20, 20, 148, 155\r\ngauge01=Clock!Clock, 200, 20, 80, 80\r\n\r\n"
              "[Window01]\r\nsize_mm=300,200\r\ngauge00=Pelkad!op, 0, 0, 250, 330\r\n");
    // Each window's picture is the one a panel run draws of the saved file.
    preview::LoadedPanel saved_panel;
    ASSERT_EQ(preview::load_panel(disk.path, disk.set, saved_panel), "");
    // Window01 is the one still shown, so its picture is the one the edits left behind; Window00
    // is then drawn after a switch.
    for (size_t w : {size_t(1), size_t(0)}) {
        act(s::ShowWindow{saved_panel.file.windows[w].name});
        // Drawn from the saved file alone, without the live panel's state. at() throws for a model
        // not yet loaded, so this relies on the panel having asked for the models of the gauges it
        // shows.
        preview::Compositor drawn(preview::window_placements(saved_panel.file, w, [&](const std::string& n) { return &disk.models.at(n); }),
                                  preview::Style{}, saved_panel.file.windows[w].width, saved_panel.file.windows[w].height);
        const preview::Image& want = drawn.image();
        const preview::Image& got = panel.image();
        EXPECT_EQ(got.width, want.width) << saved_panel.file.windows[w].name;
        EXPECT_EQ(got.height, want.height) << saved_panel.file.windows[w].name;
        EXPECT_TRUE(got.px == want.px) << saved_panel.file.windows[w].name << ": the picture differs from the saved file's";
    }
    // Each was one step: undone back to the file as it was.
    for (int i = 0; i < 5; ++i) act(s::Undo{});
    EXPECT_EQ(panel.text(), "[Window00]\r\nsize_mm=600,400\r\n");
}

// The token of a panel file outlives the run: the same for the same file
// however it is named, another for another file, in a file for the user alone.
TEST(LivePanel, KeepsTheTokenOfAPanelFile) {
    PanelOnDisk disk(two_gauges), other(two_gauges);
    std::string note;
    const std::string first = s::kept_token(disk.path, note);
    EXPECT_EQ(note, "");
    EXPECT_EQ(first.size(), 32u) << first;
    // The same file by another spelling: a needless dot in the path, and capitals, which Windows
    // file names do not tell apart.
    EXPECT_EQ(s::kept_token(disk.dir + "\\.\\PANEL.CFG", note), first) << "the same file named another way";
    // Both files hold the same text, so a token derived from the contents would be equal here.
    EXPECT_NE(s::kept_token(other.path, note), first) << "another panel file";
    // Open to its owner alone: every entry of its access list names the user
    // running the server (or the system itself, which Wine adds).
    HANDLE process = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process));
    DWORD size = 0;
    // The usual pair of calls: the first has no buffer and is expected to fail, but it stores the
    // size that the second needs. Its result is therefore not checked.
    GetTokenInformation(process, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    ASSERT_TRUE(GetTokenInformation(process, TokenUser, user.data(), size, &size));
    CloseHandle(process);
    LPSTR me = nullptr;
    // Identities are compared as text below. The string is allocated by Windows and has to be
    // released with LocalFree.
    ASSERT_TRUE(ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &me));
    const std::wstring file = s::token_file(disk.path);
    GetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    // At least one byte, so that data() points at something even if no size came back; the call
    // below then reports the failure.
    std::vector<unsigned char> sd(size ? size : 1);
    ASSERT_TRUE(GetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, sd.data(), size, &size));
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(sd.data(), &present, &acl, &defaulted));
    // Two cases mean access for everyone: no access list at all, and one that is present but null.
    // A list that is present and empty would let nobody in.
    ASSERT_TRUE(present && acl) << "the token file has no access list: open to everyone";
    std::string others;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(acl, i, reinterpret_cast<void**>(&ace)));
        LPSTR sid = nullptr;
        // The identity is stored inside the entry itself, and SidStart is its first part, so the
        // address of that member is the address of the whole.
        ASSERT_TRUE(ConvertSidToStringSidA(&ace->SidStart, &sid));
        // Entries that deny access let nobody in and are passed over. S-1-5-18 is the well-known
        // identity of the local system account.
        if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && std::string(sid) != me && std::string(sid) != "S-1-5-18") others += std::string(sid) + " ";
        LocalFree(sid);
    }
    LocalFree(me);
    EXPECT_EQ(others, "") << "others the token file lets in";
    // The fixture does not know of the token files, so the test deletes them for both panels.
    DeleteFileW(file.c_str());
    DeleteFileW(s::token_file(other.path).c_str());
    // With its file gone the token comes out different, so it is not computed from the path, which
    // has not changed. The call also writes a new file, hence the second delete after it.
    EXPECT_NE(s::kept_token(disk.path, note), first) << "a token made anew once its file is gone";
    DeleteFileW(file.c_str());
}

}  // namespace

namespace {

// What serve --panel makes of each kind of file: the shown window, the text
// it edits, whether the file exists, or why it cannot open it.
TEST(LivePanel, OpensEveryPanelFileThatIsText) {
    PanelOnDisk disk(two_gauges);  // for its folder and the module's models
    // The same lookup as in PanelOnDisk::open, into the same map, so a model loaded there is not
    // read again here.
    auto model = [&disk](const std::string& name) -> const preview::GaugeModel* {
        if (!disk.models.count(name)) {
            EXPECT_EQ(test::preview_host().model(name, disk.models[name]), "") << name;
            preview::attach_face_readings(disk.models[name]);
        }
        return &disk.models[name];
    };
    // The panel itself is dropped at once; disk.set is what the rows need.
    disk.open();  // fills the gauge set
    const std::string titled = "[Window Titles]\r\nWindow01=Main Panel\r\n[Window00]\r\ngauge00=Clock!Clock, 1, 2, 30, 30\r\n[Window01]\r\nsize_mm=300,200\r\n";
    struct Row {
        const char* name;
        // Absent and empty are different cases: both end up with a window made for them, but
        // exists is false for the first and true for the second. The UTF-16 row gives its length
        // of 6, since the text has zero bytes that would otherwise end it.
        std::optional<std::string> bytes;  // none: no such file
        std::string window;
        // exists is compared as the bare JSON word in the state. In error, PATH stands for the
        // file's full path, which is known only when the test runs.
        std::string shown, text, exists, error;
    } rows[] = {
        {"a file that does not exist yet", std::nullopt, "", "Window00",
         "[Window Titles]\r\nWindow00=Main Panel\r\n\r\n[Window00]\r\nsize_mm=640,480\r\n", "false", ""},
        {"a window that places no gauge yet", "[Window00]\r\nsize_mm=600,400\r\n", "", "Window00", "[Window00]\r\nsize_mm=600,400\r\n", "true", ""},
        {"an empty file, given a window", "", "", "Window00", "[Window Titles]\r\nWindow00=Main Panel\r\n\r\n[Window00]\r\nsize_mm=640,480\r\n", "true", ""},
        {"a window named by its title", titled, "main panel", "Window01", titled, "true", ""},
        {"no window of ours: the first", titled, "", "Window00", titled, "true", ""},
        {"a file with errors", "[Window00]\r\ngauge00=Pelkad!RPM, x, 1\r\n", "", "Window00", "[Window00]\r\ngauge00=Pelkad!RPM, x, 1\r\n", "true", ""},
        {"a title the file lacks", titled, "Overhead", "", "", "", "--window Overhead: PATH has no such window; it has: Window00, Window01"},
        {"a file saved as UTF-16", std::string("\xFF\xFE[\0W\0", 6), "", "", "", "",
         "PATH: saved as UTF-16; save it as UTF-8 or in the Windows code page (ANSI)"},
    };
    // A name of its own beside the fixture's panel.cfg. The fixture does not delete it, so the
    // test does so at each stage.
    const std::string path = disk.dir + "\\opened.cfg";
    for (const Row& r : rows) {
        // Clears what the previous row wrote; without it the row for a missing file would depend
        // on its place in the table.
        DeleteFileA(path.c_str());
        if (r.bytes) {
            ASSERT_TRUE(preview::write_whole_file(path, *r.bytes)) << r.name;
        }
        s::LivePanel::Load load = [&](preview::LoadedPanel& out) { return preview::load_panel(path, disk.set, out); };
        s::OpenedPanel o = s::open_panel_file(path, r.window, model, disk.set, load);
        std::string error = r.error;
        if (const size_t at = error.find("PATH"); at != std::string::npos) error.replace(at, 4, path);
        EXPECT_EQ(o.error, error) << r.name;
        // Where an error is expected there must be no panel, and the remaining columns have
        // nothing to be compared with.
        if (!r.error.empty()) {
            EXPECT_FALSE(o.panel) << r.name;
            continue;
        }
        ASSERT_TRUE(o.panel) << r.name;
        const std::string state = o.panel->state_json();
        EXPECT_EQ(field(state, "window"), "\"" + r.shown + "\"") << r.name;
        EXPECT_EQ(field(state, "exists"), r.exists) << r.name;
        // Opening does not tidy up: a file with errors keeps its text, and just a file without a
        // window gets one added.
        EXPECT_EQ(o.panel->text(), r.text) << r.name;
    }
    // The new panel is created by its first save, without a backup.
    DeleteFileA(path.c_str());
    s::LivePanel::Load load = [&](preview::LoadedPanel& out) { return preview::load_panel(path, disk.set, out); };
    s::OpenedPanel o = s::open_panel_file(path, "", model, disk.set, load);
    ASSERT_TRUE(o.panel);
    // The answer says created instead of saved, as no earlier version existed; for the same reason
    // no backup may appear.
    EXPECT_EQ(o.panel->save().message, "created " + path + ": Window00 \"Main Panel\"");
    std::string saved;
    EXPECT_TRUE(preview::read_whole_file(path, saved));
    EXPECT_EQ(saved, "[Window Titles]\r\nWindow00=Main Panel\r\n\r\n[Window00]\r\nsize_mm=640,480\r\n");
    EXPECT_EQ(preview::path_kind(path + ".bak"), preview::PathKind::missing);
    DeleteFileA(path.c_str());

    // A file another program makes before the first save is left as it is.
    s::OpenedPanel late = s::open_panel_file(path, "", model, disk.set, load);
    ASSERT_TRUE(late.panel);
    // Written after the panel was opened on a missing file and before its first save, the moment
    // at which a plain write would destroy another program's work.
    ASSERT_TRUE(preview::write_whole_file(path, "; made by hand\r\n"));
    EXPECT_EQ(late.panel->save().message,
              path + " was made by another program since the editor opened; not overwritten. Reload takes in its text; then save again.");
    EXPECT_TRUE(preview::read_whole_file(path, saved));
    EXPECT_EQ(saved, "; made by hand\r\n") << "the file made meanwhile";
    // The exclusive create beneath it, whatever the timing: the name taken,
    // the file there keeps its bytes and no temporary file is left.
    uint32_t error = 0;
    // The panel's own check could still be overtaken between looking and writing, so the create
    // itself has to fail when the name is taken.
    EXPECT_FALSE(preview::create_whole_file(preview::native_path(path), "new", error)) << "expected no create over a file";
    EXPECT_EQ(error, uint32_t(ERROR_ALREADY_EXISTS)) << "the error";
    EXPECT_TRUE(preview::read_whole_file(path, saved));
    EXPECT_EQ(saved, "; made by hand\r\n") << "the file after a refused create";
    // A count of 0 shows that the refused create removed the temporary file it may have written.
    EXPECT_EQ(preview::remove_stale_temporaries(path), 0u) << "temporary files left";
    DeleteFileA(path.c_str());
    // The same call with the name free, which shows that the refusal came from the file in the way
    // and not from the arguments.
    EXPECT_TRUE(preview::create_whole_file(preview::native_path(path), "new", error)) << "expected a create where nothing is, error " << error;
    EXPECT_TRUE(preview::read_whole_file(path, saved));
    EXPECT_EQ(saved, "new") << "the file created";
    DeleteFileA(path.c_str());
}

}  // namespace

namespace {

// Reload after a hand edit keeps the windows made, named and sized here,
// and the gauges added to them.
TEST(LivePanel, ReloadKeepsTheWindowsMadeHere) {
    PanelOnDisk disk("[Window00]\r\nsize_mm=400,300\r\ngauge00=Pelkad!RPM, 20, 20, 148, 155\r\n");
    s::LivePanel panel = disk.open();
    auto act = [&](const s::Action& a) {
        const s::Answer r = panel.apply(a, 1);
        EXPECT_EQ(r.fault + r.refused, "");
    };
    // Title and size are two changes of Window00, but the reload's answer counts windows and not
    // changes.
    act(s::SetTitle{"Main"});
    act(s::SetSize{"500", "300"});
    // Numbered Window01 here, as the panel has one window so far. Nothing is saved before the
    // reload, so the file on disk does not know of it.
    act(s::NewWindow{300, 200, "Overhead"});
    act(s::AddGauges{1, {{"MP", {10, 10, 151, 151}}}});
    // By hand meanwhile: a window of the same number as the one made here.
    ASSERT_TRUE(preview::write_whole_file(disk.path, disk.text() + "\r\n[Window01]\r\ngauge00=Pelkad!AS, 0, 0\r\n"));
    const s::Reply r = panel.reload();
    // The two windows are Window00, with its new title and width, and the one made here.
    EXPECT_EQ(r.message, "reloaded " + disk.path + "; kept the 1 gauge added here; kept your changes of 2 windows");
    // The number Window01 now belongs to the window written by hand, so the one made here becomes
    // Window02, and its title's key and its gauge go with it. The hand-written window keeps its
    // number and its line.
    EXPECT_EQ(panel.text(),
              "[Window Titles]\r\nWindow00=Main\r\nWindow02=Overhead\r\n\r\n"
              "[Window00]\r\nsize_mm=500,300\r\ngauge00=Pelkad!RPM, 20, 20, 148, 155\r\n\r\n"
              "[Window01]\r\ngauge00=Pelkad!AS, 0, 0\r\n\r\n"
              "[Window02]\r\nsize_mm=300,200\r\ngauge00=Pelkad!MP, 10, 10, 151, 151\r\n");
}

}  // namespace
