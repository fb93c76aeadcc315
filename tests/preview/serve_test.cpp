// gauge-preview serve's layers that need no socket: the requests a page
// sends, the checks every request passes, and the live panel's moves, undo
// and saving.
#include <gtest/gtest.h>

#include <windows.h>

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
#include "tests/expected_gauges.h"
#include "tests/preview/preview_fixture.h"

namespace s = preview::serve;

namespace {

// What a request was read as, in words, to compare with a table.
std::string told(const s::Request& r) {
    std::string o = "seq " + std::to_string(r.seq) + ": ";
    if (const auto* v = std::get_if<s::SetValues>(&r.action)) {
        o += "set";
        for (const auto& [t, x] : v->values) {
            char b[40];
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
            char t[80];
            std::snprintf(t, sizeof t, " %u:%d,%d,%d,%d", unsigned(i), b.x, b.y, b.width, b.height);
            o += t;
        }
    } else if (std::holds_alternative<s::Undo>(r.action)) {
        o += "undo";
    } else if (std::holds_alternative<s::Redo>(r.action)) {
        o += "redo";
    } else if (const auto* w = std::get_if<s::ShowWindow>(&r.action)) {
        o += "window " + w->name;
    }
    return o;
}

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
        {"a word not UTF-8", "set 1 156 \xFC", "", "set: value \xEF\xBF\xBD is not a finite decimal number (nor nan)"},
    };
    for (const Row& r : rows) {
        s::Request req;
        const std::string err = s::parse_request(r.message, req);
        EXPECT_EQ(err, r.error) << r.name;
        if (err.empty()) {
            EXPECT_EQ(told(req), r.read) << r.name;
        }
    }
}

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
    for (const Row& r : rows) EXPECT_EQ(s::valid_utf8(r.in), r.out) << r.name;
}

// A page is sent the tiles (8 pixels a side) whose pixels changed, as
// rectangles: runs along a row, joined with the same run on the row below.
TEST(Tiles, OnlyThoseThatChangedAreSent) {
    struct {
        const char* name;
        int was_size;                          // the picture before: was_size x was_size
        std::vector<std::pair<int, int>> set;  // pixels changed in the 20 x 20 picture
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
        preview::Image was(r.was_size, r.was_size, {10, 20, 30}), now(20, 20, {10, 20, 30});
        for (const auto& [x, y] : r.set) now.at(x, y) = {10, 20, 31};
        const std::vector<uint32_t> tiles = s::take_changed_tiles(was, now, r.area);
        std::string t;
        for (uint32_t i : tiles) {
            if (!t.empty()) t += ' ';
            t += std::to_string(i);
        }
        EXPECT_EQ(t, r.tiles) << r.name;
        std::vector<uint8_t> owed(9, 0);
        for (uint32_t i : tiles) owed[i] = 1;
        std::string a;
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
    for (const HostRow& h : hosts) EXPECT_EQ(s::our_host(h.host, h.port), h.ours) << h.host << " on port " << h.port;

    const std::string token = "0123456789abcdef0123456789abcdef";
    struct Row {
        const char* name;
        const char* origin;   // nullptr: none
        const char* referer;  // nullptr: none
        bool changes;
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
    for (const Row& r : rows) {
        s::Headers h;
        h.host = "127.0.0.1:8080";
        if (r.origin) h.origin = r.origin;
        if (r.referer) h.referer = r.referer;
        EXPECT_EQ(int(s::check(h, 8080, r.changes, r.token, token)), int(r.want)) << r.name;
    }
    EXPECT_EQ(s::token_of("/ws?x=1&token=abc"), "abc");
    EXPECT_EQ(s::token_of("/ws"), "");
}

// A live panel over a panel file in a folder of its own.
struct PanelOnDisk {
    std::string dir, path;
    std::map<std::string, preview::GaugeModel> models;
    preview::GaugeSet set;

    explicit PanelOnDisk(const std::string& text) {
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        dir = std::string(tmp) + "serve-layers-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
        CreateDirectoryA(dir.c_str(), nullptr);
        path = dir + "\\panel.cfg";
        EXPECT_TRUE(preview::write_whole_file(path, text));
    }
    ~PanelOnDisk() {
        for (const char* f : {"\\panel.cfg", "\\panel.cfg.bak"}) DeleteFileA((dir + f).c_str());
        RemoveDirectoryA(dir.c_str());
    }

    s::LivePanel open() {
        auto model = [this](const std::string& name) -> const preview::GaugeModel* {
            if (!models.count(name)) {
                EXPECT_EQ(test::preview_host().model(name, models[name]), "") << name;
                preview::attach_face_readings(models[name]);
            }
            return &models[name];
        };
        set = preview::GaugeSet{"Pelkad", test::expected_gauge_names(), [model](const std::string& n) {
                                    const preview::GaugeModel* m = model(n);
                                    return preview::Box{0, 0, m->rect.width(), m->rect.height()};
                                }};
        s::LivePanel::Load load = [this](preview::LoadedPanel& out) { return preview::load_panel(path, set, out); };
        preview::LoadedPanel loaded;
        EXPECT_EQ(load(loaded), "");
        return s::LivePanel(model, std::move(loaded), 0, load);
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
    for (int i = 0; i <= n; ++i) at = state.find("\"line\":\"", at) + 8;
    return state.substr(at, state.find('"', at) - at);
}

const char two_gauges[] =
    "[Window00]\r\n"
    "gauge00=Pelkad!RPM, 20, 40, 148, 155 ; F\xFChrer\r\n"
    "gauge01=Pelkad!MP, 180, 40, 151, 151\r\n";

TEST(LivePanel, UndoesEveryMoveAlsoAcrossASave) {
    PanelOnDisk disk(two_gauges);
    s::LivePanel panel = disk.open();
    int layouts = 0;
    panel.observe([&](const s::Change& c) { layouts += c.layout; });
    auto move = [&](uint32_t gesture, size_t i, preview::Box b) { return panel.apply(s::MoveGauges{gesture, {{i, b}}}, 1); };
    // One drag (gesture 1) of RPM in three steps, then MP and RPM moved together.
    ASSERT_EQ(move(1, 0, {21, 40, 148, 155}), "");
    ASSERT_EQ(move(1, 0, {25, 44, 148, 155}), "");
    ASSERT_EQ(move(1, 0, {30, 50, 148, 155}), "");
    ASSERT_EQ(panel.apply(s::MoveGauges{2, {{0, {31, 50, 148, 155}}, {1, {181, 40, 151, 151}}}}, 1), "");
    EXPECT_EQ(layouts, 4);
    EXPECT_EQ(move(3, 5, {1, 1, 10, 10}), "move: no gauge 5");

    const s::Reply saved = panel.save();
    ASSERT_EQ(saved.status, 200) << saved.message;
    EXPECT_EQ(disk.text(),
              "[Window00]\r\ngauge00=Pelkad!RPM, 31, 50, 148, 155 ; F\xFChrer\r\ngauge01=Pelkad!MP, 181, 40, 151, 151\r\n");

    struct Step {
        const char* name;
        s::Action action;
        const char* rpm;
        const char* mp;
    } steps[] = {
        {"undo the move together", s::Undo{}, "gauge00=Pelkad!RPM, 30, 50, 148, 155 ; F\xC3\xBChrer", "gauge01=Pelkad!MP, 180, 40, 151, 151"},
        {"undo the drag, whole", s::Undo{}, "gauge00=Pelkad!RPM, 20, 40, 148, 155 ; F\xC3\xBChrer", "gauge01=Pelkad!MP, 180, 40, 151, 151"},
        {"nothing more to undo", s::Undo{}, "gauge00=Pelkad!RPM, 20, 40, 148, 155 ; F\xC3\xBChrer", "gauge01=Pelkad!MP, 180, 40, 151, 151"},
        {"redo the drag", s::Redo{}, "gauge00=Pelkad!RPM, 30, 50, 148, 155 ; F\xC3\xBChrer", "gauge01=Pelkad!MP, 180, 40, 151, 151"},
    };
    for (const Step& st : steps) {
        ASSERT_EQ(panel.apply(st.action, 1), "") << st.name;
        const std::string state = panel.state_json();
        EXPECT_EQ(s::valid_utf8(state), state) << st.name << ": the state is not UTF-8";
        EXPECT_EQ(moved_line(state, 0), st.rpm) << st.name;
        EXPECT_EQ(moved_line(state, 1), st.mp) << st.name;
    }
    // The undone state saves like any other; the file keeps its code page.
    ASSERT_EQ(panel.save().status, 200);
    EXPECT_EQ(disk.text(), "[Window00]\r\ngauge00=Pelkad!RPM, 30, 50, 148, 155 ; F\xFChrer\r\ngauge01=Pelkad!MP, 180, 40, 151, 151\r\n");
    EXPECT_EQ(s::valid_utf8(panel.values_json()), panel.values_json());
}

// A drag under way in one page when another switches the window names the
// gauges by their places in the window it began in: its rest is dropped,
// and the next drag moves the new window's gauges.
TEST(LivePanel, ADragBegunBeforeAWindowSwitchStaysInItsWindow) {
    PanelOnDisk disk("[Window00]\r\ngauge00=Pelkad!RPM, 20, 40, 148, 155\r\n[Window01]\r\ngauge00=Pelkad!MP, 180, 40, 151, 151\r\n");
    s::LivePanel panel = disk.open();
    const uintptr_t dragging = 1, switching = 2;
    ASSERT_EQ(panel.apply(s::MoveGauges{4, {{0, {21, 40, 148, 155}}}}, dragging), "");
    ASSERT_EQ(panel.apply(s::ShowWindow{"Window01"}, switching), "");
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
    for (const auto& r : rows) {
        EXPECT_EQ(panel.apply(s::MoveGauges{r.gesture, {{r.gauge, {190, 50, 151, 151}}}}, dragging), "") << r.name;
        EXPECT_EQ(moved_line(panel.state_json(), 0), r.mp) << r.name;
    }
    ASSERT_EQ(panel.apply(s::ShowWindow{"Window00"}, switching), "");
    EXPECT_EQ(moved_line(panel.state_json(), 0), "gauge00=Pelkad!RPM, 21, 40, 148, 155") << "the drag's first move, in its own window";
}

// A save replaces the file by a new one beside it (a new file index), and
// keeps the old bytes in the backup.
TEST(LivePanel, SavesBesideAndRenames) {
    PanelOnDisk disk(two_gauges);
    s::LivePanel panel = disk.open();
    auto index = [&] {
        HANDLE h = CreateFileW(preview::native_path(disk.path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        BY_HANDLE_FILE_INFORMATION i{};
        GetFileInformationByHandle(h, &i);
        CloseHandle(h);
        return (uint64_t(i.nFileIndexHigh) << 32) | i.nFileIndexLow;
    };
    const uint64_t before = index();
    ASSERT_EQ(panel.apply(s::MoveGauges{1, {{1, {190, 40, 151, 151}}}}, 1), "");
    const s::Reply r = panel.save();
    ASSERT_EQ(r.status, 200) << r.message;
    EXPECT_NE(index(), before) << "the saved file is the old one written in place";
    std::string bak;
    ASSERT_TRUE(preview::read_whole_file(disk.path + ".bak", bak));
    EXPECT_EQ(bak, two_gauges);

    // Changed on disk since: refused, the file left as it was.
    ASSERT_TRUE(preview::write_whole_file(disk.path, "; by hand\r\n" + disk.text()));
    ASSERT_EQ(panel.apply(s::MoveGauges{2, {{1, {195, 40, 151, 151}}}}, 1), "");
    EXPECT_EQ(panel.save().status, 409);
}

TEST(LivePanel, LeavesAReadOnlyFileAsItIs) {
    // Marked read-only (under Wine that is also its owner's write bit): Save
    // names the file and writes nothing; the moves stay, and once the mark
    // is cleared they are saved.
    PanelOnDisk disk(two_gauges);
    s::LivePanel panel = disk.open();
    const std::wstring file = preview::native_path(disk.path);
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(panel.apply(s::MoveGauges{1, {{1, {190, 40, 151, 151}}}}, 1), "");
    const s::Reply r = panel.save();
    EXPECT_EQ(r.status, 409) << r.message;
    EXPECT_EQ(r.message.rfind(disk.path + " is marked read-only, so it is not overwritten; your moves are kept.", 0), 0u)
        << "the answer: " << r.message;
    EXPECT_EQ(disk.text(), two_gauges) << "the read-only file's bytes";
    EXPECT_NE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << "the file is read-only still";
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL));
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
        bool held, removed;
    } rows[] = {
        {"left by a killed run", "panel.cfg.0123456789abcdef.saving", false, true},
        {"the backup's, left by a killed run", "panel.cfg.bak.fedcba9876543210.saving", false, true},
        {"being written by another server", "panel.cfg.00112233445566ff.saving", true, false},
        {"not one of ours (no random part)", "panel.cfg.mine.saving", false, false},
        {"another file's", "other.cfg.0123456789abcdef.saving", false, false},
    };
    std::vector<HANDLE> held;
    for (const auto& row : rows) {
        const std::wstring f = preview::widen(disk.dir + "\\" + row.file);
        // As the writer holds it: shared for its rename alone.
        const HANDLE h = CreateFileW(f.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << row.file;
        if (row.held) held.push_back(h);
        else CloseHandle(h);
    }
    EXPECT_EQ(preview::remove_stale_temporaries(disk.path), 2u) << "files removed";
    for (const auto& row : rows)
        EXPECT_EQ(preview::path_kind(disk.dir + "\\" + row.file) == preview::PathKind::missing, row.removed)
            << row.name << ": expected " << (row.removed ? "removed" : "left");
    for (HANDLE h : held) CloseHandle(h);
    // Its writer gone (killed), the next save removes it.
    s::LivePanel panel = disk.open();
    ASSERT_EQ(panel.apply(s::MoveGauges{1, {{1, {190, 40, 151, 151}}}}, 1), "");
    EXPECT_EQ(panel.save().status, 200);
    EXPECT_EQ(preview::path_kind(disk.dir + "\\" + rows[2].file), preview::PathKind::missing) << "left by a writer since killed, after a save";
    for (const auto& row : rows) DeleteFileW(preview::widen(disk.dir + "\\" + row.file).c_str());
}

}  // namespace
