// The panel model and the compositor: a panel file of either form read once
// with every field's place, every mistake of it in one run, rewriting that
// keeps every other byte (in the Windows code page too), and the live
// picture that stays equal to the picture drawn anew.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "host/draw/compositor.h"
#include "host/panel/panel_file.h"
#include "host/panel/panel_load.h"
#include "host/sys/paths.h"
#include "tests/expected_gauges.h"
#include "tests/preview/preview_fixture.h"

using preview::Box;
using preview::PanelFile;
using namespace std::string_literals;

namespace {

// The module's gauges and the sizes of their rectangles, written out.
Box own_size(const std::string& g) {
    // The table is built on the first call and shared by later ones. at() throws std::out_of_range
    // for a name it lacks, so a gauge whose size is asked for needs a row here. The sizes feed the
    // expected boxes: MP placed without a size becomes 311 x 302, and AS given only a width of 151
    // gets the height 151 * 362 / 311 = 175.8, rounded to 176.
    static const std::map<std::string, Box> sizes = {
        {"RPM", {0, 0, 148, 155}}, {"MP", {0, 0, 311, 302}}, {"AS", {0, 0, 311, 362}},
        {"Blank", {0, 0, 128, 128}}, {"e1", {0, 0, 311, 355}}, {"op", {0, 0, 250, 330}}};
    return sizes.at(g);
}

// Where the needles reach: e1's slip ball 114 px above its rectangle and
// 16 px left of it; the others' stay inside.
Box reach(const std::string& g) { return g == "e1" ? Box{-16, -114, 327, 469} : own_size(g); }

// What check_panel compares a panel against: the module's name, its gauge names and the two size
// functions above. Both functions speak of the gauge at its own size. e1's reach is 16 + 311 = 327
// wide and 114 + 355 = 469 high, so it keeps the rectangle's right and bottom edges and grows to
// the left and upwards. The order of the names shows in the messages that list them after "it
// has:".
const preview::GaugeSet pelkad{"Pelkad", test::expected_gauge_names(), own_size, reach};

// read_panel gets nothing but the bytes, so whatever depends on Pelkad (whether a gauge is ours,
// its own size, an unknown name) can come only from check_panel, which works on the same PanelFile
// in place. A test that expects such boxes or messages must go through both steps in this order.
PanelFile checked(const std::string& bytes) {
    PanelFile f = preview::read_panel(bytes);
    preview::check_panel(f, pelkad);
    return f;
}

// Every problem, one a line, errors only or all of them.
std::string problems(const PanelFile& f, bool warnings = false) {
    std::string s;
    for (const preview::PanelProblem& p : f.problems)
        if (warnings || !p.warning) {
            // The newline goes between problems and not after the last, so an empty result means
            // no problem, and the expected texts end without a newline.
            if (!s.empty()) s += '\n';
            s += p.text();
        }
    return s;
}

// A host file with a byte-order mark and CR LF line ends, whose gauge lines differ on purpose: all
// four numbers, another module's gauge, the module's name in lower case with no size, and a width
// without a height. Blanks after the commas and both comment signs vary too, so that a rewrite
// which tidied them would show. Two tests use this text, with line numbers and bytes written out,
// so a change here means changing both.
const char host_form[] =
    "\xEF\xBB\xBF// panel\r\n"
    "[Window00]\r\n"
    "size_mm=640,480\r\n"
    "gauge00=Pelkad!RPM,  20, 20, 148, 155   ; tachometer\r\n"
    "gauge01=Clock!Clock, 200, 20, 80, 80\r\n"
    "gauge02=pelkad!MP, 180,20\r\n"
    "gauge03=Pelkad!AS,340,20,151 // airspeed\r\n"
    "\r\n"
    "[Window Titles]\r\n"
    "Window00=Main\r\n"
    "[VCockpit01]\r\n"
    "gauge00=Pelkad!op, 0, 0, 250, 330\r\n";

// Reads the host form down to single fields, then a small plain layout. The problems are compared
// with warnings included, so a warning too many fails as well as one missing.
TEST(PanelFile, ReadsBothFormsWithEveryFieldsPlace) {
    const PanelFile f = checked(host_form);
    EXPECT_EQ(f.form, preview::PanelForm::host);
    EXPECT_FALSE(f.windows_1252);
    // MP at (180, 20) is 311 x 302 and spans x 180 to 491, y 20 to 322. The clock at (200, 20)
    // lies wholly inside, hence 80 x 80. AS runs from x 340 to 340 + 151 = 491, the same right
    // edge, so all of its 151 x 176 is covered.
    EXPECT_EQ(problems(f, true),
              "line 6, field x, y: warning: pelkad!MP 311 x 302 at (180, 20) overlaps Clock!Clock of line 5 by 80 x 80\n"
              "line 7, field x, y: warning: Pelkad!AS 151 x 176 at (340, 20) overlaps pelkad!MP of line 6 by 151 x 176\n"
              "line 11, field size_mm: warning: [VCockpit01] has no size_mm; it is drawn as far as its gauges reach")
        << "RPM ends at x 168, MP begins at 180: those two do not overlap";
    ASSERT_EQ(f.windows.size(), 2u) << "[Window Titles] is not a window; [VCockpit01] places a gauge";
    EXPECT_EQ(f.windows[0].name, "Window00");
    EXPECT_EQ(f.windows[0].line, 2);
    EXPECT_EQ(f.windows[0].width.value_or(0), 640);
    EXPECT_EQ(f.windows[0].height.value_or(0), 480);
    EXPECT_EQ(f.windows[1].name, "VCockpit01");
    // What one gauge line must give. fields counts the numbers written in the file, 2 for x and y
    // up to 4 with both sizes, while box is complete in each row because left-out sizes are filled
    // in. window is an index into f.windows, since the gauges of all windows stand in one list in
    // file order.
    struct Row {
        const char* label;
        size_t window;
        int line, fields;
        bool ours;
        Box box;
        const char* x;  // the bytes of its x
    } want[] = {
        {"Pelkad!RPM", 0, 4, 4, true, {20, 20, 148, 155}, "20"},
        {"Clock!Clock", 0, 5, 4, false, {200, 20, 80, 80}, "200"},
        {"pelkad!MP", 0, 6, 2, true, {180, 20, 311, 302}, "180"},  // its own size
        {"Pelkad!AS", 0, 7, 3, true, {340, 20, 151, 176}, "340"},  // the height keeps AS's proportions
        {"Pelkad!op", 1, 12, 4, true, {0, 0, 250, 330}, "0"},
    };
    // The count is asserted before the loop, which uses one index for both lists and would
    // otherwise read past the shorter one.
    ASSERT_EQ(f.gauges.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const preview::GaugeLine& g = f.gauges[i];
        const Row& w = want[i];
        EXPECT_EQ(g.label(), w.label) << "gauge line " << i;
        EXPECT_EQ(g.window, w.window) << w.label;
        EXPECT_EQ(g.line, w.line) << w.label;
        EXPECT_EQ(g.fields, w.fields) << w.label;
        EXPECT_EQ(g.ours, w.ours) << w.label;
        EXPECT_TRUE(g.placed) << w.label;
        EXPECT_EQ(g.box, w.box) << w.label << ": " << g.box.x << ", " << g.box.y << ", " << g.box.width << ", " << g.box.height;
        // A number's place covers its digits alone: RPM's x is written with two blanks before it,
        // yet the text is "20". Rewriting relies on this to leave the blanks as they are.
        EXPECT_EQ(f.text(g.numbers[0]), w.x) << w.label;
    }
    // The line's span takes in the trailing comment but not the CR LF.
    EXPECT_EQ(f.text(f.gauges[0].span), "gauge00=Pelkad!RPM,  20, 20, 148, 155   ; tachometer");

    // Blanks, commas and tabs all part fields here, and a bare name such as RPM means a gauge of
    // Pelkad. The boxes keep clear of one another, RPM ending at x 1 + 3 = 4 before op begins at
    // 5, and op ending at (12, 14) before the clock at (19, 19), so even with warnings the list
    // must be empty.
    const PanelFile s = checked("# layout\nRPM 1 2 3 4  # first\n\nPelkad!op,\t5, 6, 7, 8\nClock!Clock 19 19 10 10\n");
    EXPECT_EQ(s.form, preview::PanelForm::plain);
    EXPECT_EQ(problems(s, true), "");
    ASSERT_EQ(s.gauges.size(), 3u);
    EXPECT_EQ(s.gauges[1].label(), "Pelkad!op");
    EXPECT_EQ(s.gauges[1].line, 4);
    EXPECT_EQ(s.gauges[1].box, (Box{5, 6, 7, 8}));
    EXPECT_FALSE(s.gauges[2].ours) << "another module's gauge in a plain layout is a placeholder";
    EXPECT_TRUE(s.gauges[2].placed);
}

// One file with every kind of mistake: each is told, by line, in one run.
TEST(PanelFile, EveryMistakeInOneRunByLine) {
    const PanelFile f = checked(
        "// every mistake at once\n"          // 1
        "[Window00]\n"                        // 2: no size_mm
        "gauge00=Pelkad!RPM, 0, 0, 100, 100\n"  // 3
        "gauge01=Pelkad!as, 200, 0, 100, 100\n"  // 4: a gauge name in the wrong case
        "gauge02=pelkad!MP, 50, 50, 100, 100\n"  // 5: the module in another case is ours; over RPM
        "stray words\n"                       // 6
        "gauge03=Pelkad!Blank, 1o, 0\n"       // 7
        "[Window01]\n"                        // 8
        "size_mm=300,200\n"                   // 9
        "gauge00=Pelkad!RPN, 0, 0\n"          // 10: one letter off
        "gauge01=Pelkad!op, 250, 0, 100, 100\n"  // 11: past the right edge
        "gauge02=Other!Clock, 10, 250\n"      // 12: past the bottom edge
        "[Window00]\n"                        // 13: again
        "gauge00=Pelkad!MP, 0, 0\n"           // 14
        "[Window02]\n"                        // 15
        "size_mm=100,100\n"                   // 16
        "file=\"first.bmp\"\n"                // 17: read without the quotes
        "size_mm=640,480\n"                   // 18: again; the host reads the first
        "file=second.bmp\n"                   // 19: again
        "gauge00=Pelkad!RPM, 0, 0, 148, 155\n"  // 20: past both edges of 100 x 100
        "gauge01=Pelkda!MP, 0, 0, 10, 10\n"     // 21: the module's name a letter off
        "gauge02=Pelkad.gau!AS, 20, 0, 10, 10\n"  // 22: the module's file name
        "gauge03=Pelkda!AS, 40, 0, 10, 10\n");   // 23: told once
    EXPECT_TRUE(f.has_errors());
    EXPECT_EQ(problems(f, true),
              "line 2, field size_mm: warning: [Window00] has no size_mm; it is drawn as far as its gauges reach\n"
              "line 4, field gauge: unknown gauge \"as\" in Pelkad; did you mean \"AS\"? (it has: RPM, MP, AS, Blank, e1, op)\n"
              "line 5, field x, y: warning: pelkad!MP 100 x 100 at (50, 50) overlaps Pelkad!RPM of line 3 by 50 x 50\n"
              "line 6: \"stray words\": expected KEY=VALUE, e.g. gauge00=Pelkad!RPM, 20, 20\n"
              "line 7, field x: \"1o\": expected a whole number from 0 to 8192\n"
              "line 10, field gauge: unknown gauge \"RPN\" in Pelkad; did you mean \"RPM\"? (it has: RPM, MP, AS, Blank, e1, op)\n"
              "line 11, field width: warning: Pelkad!op reaches x 350, past the window's width of 300\n"
              "line 12, field y: warning: Other!Clock reaches y 250, past the window's height of 200\n"
              "line 13, field section: warning: [Window00] again (the first is on line 2): the host reads only the first, so "
              "this one is not drawn\n"
              "line 18, field size_mm: warning: size_mm again (the first is on line 16): the host reads only the first\n"
              "line 19, field file: warning: file again (the first is on line 17): the host reads only the first\n"
              "line 20, field width: warning: Pelkad!RPM reaches x 148, past the window's width of 100\n"
              "line 20, field height: warning: Pelkad!RPM reaches y 155, past the window's height of 100\n"
              "line 21, field module: warning: \"Pelkda\" is not the module's name Pelkad, so the line is drawn as another module's "
              "gauge; did you mean \"Pelkad\"?\n"
              "line 21, field x, y: warning: Pelkda!MP 10 x 10 at (0, 0) overlaps Pelkad!RPM of line 20 by 10 x 10\n"
              "line 22, field module: warning: \"Pelkad.gau\" is not the module's name Pelkad, so the line is drawn as another "
              "module's gauge; did you mean \"Pelkad\"?\n"
              "line 22, field x, y: warning: Pelkad.gau!AS 10 x 10 at (20, 0) overlaps Pelkad!RPM of line 20 by 10 x 10\n"
              "line 23, field x, y: warning: Pelkda!AS 10 x 10 at (40, 0) overlaps Pelkad!RPM of line 20 by 10 x 10");
    ASSERT_EQ(f.windows.size(), 4u);
    // The repeated section keeps an entry of its own, and repeats holds the index of the first
    // one, 0. The 99 is no index in this file, so an empty optional fails the comparison instead
    // of passing for window 0.
    EXPECT_EQ(f.windows[2].repeats.value_or(99), 0u) << "the second [Window00]";
    EXPECT_EQ(f.windows[3].background, "first.bmp");
    // The search ignores case and gives the first of the two sections. The list of names below
    // leaves the repeat out.
    EXPECT_EQ(f.find_window("window00").value_or(99), 0u);
    EXPECT_EQ(f.window_names(), "Window00, Window01, Window02");
}

// One row of the two table tests below: a panel file and the exact text its problems must give,
// where "" means none. The name goes into the failure message, as the rows share one EXPECT.
struct BadLine {
    const char* name;
    // A std::string and not a char pointer, because some rows hold NUL bytes, written with the s
    // suffix. A pointer would end the text at the first NUL.
    std::string text;
    const char* errors;  // every error, one a line
};

// Only errors are compared here. Many rows have no size_mm, which is a warning and so stays out of
// the expected text.
TEST(PanelFile, ABadLineNamesItsLineAndField) {
    // Bytes are counted from 0 in the "not a text file" messages: in "MZ\x90\0" the NUL is byte 3.
    // The UTF-16 rows hold NUL bytes too but must get the advice on saving, not that message. A
    // bad field does not end the reading: a row with two bad numbers or two bad lines expects both
    // errors. Where the likely cause can be seen, such as a missing comma, a tab or a semicolon,
    // the message must name it, so near-equal rows differ in their endings.
    const BadLine cases[] = {
        {"gauge before any window", "gauge00=Pelkad!RPM, 0, 0\n", "line 1, field gauge00: a gauge line outside any [Window] section"},
        {"notes above the first section", "Panel for the helicopter, checked 2026\n[Window00]\nsize_mm=640,480\ngauge00=Pelkad!RPM, 0, 0\n",
         "line 1: \"Panel for the helicopter, checked 2026\": expected a [section] line or KEY=VALUE"},
        {"two numbers in one field", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!AS, 340 10, 20\n",
         "line 3, field x: \"340 10\": two numbers in one field; missing comma?"},
        {"a tab between two numbers", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!AS, 340, 10\t20\n",
         "line 3, field y: \"10\\t20\": two numbers in one field, a tab between them; use commas"},
        {"tabs for commas", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!RPM\t20\t20\t148\t155\n",
         "line 3, field MODULE!GAUGE: \"Pelkad!RPM\\t20\\t20\\t148\\t155\": tabs between the fields; use commas, e.g. Pelkad!RPM, 20, 20"},
        {"the comma after the gauge name left out", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!RPM 20, 20, 148\n",
         "line 3, field MODULE!GAUGE: \"Pelkad!RPM 20\": expected a comma after the gauge name, e.g. Pelkad!RPM, 20, 20"},
        {"size_mm with a space for its comma", "[Window00]\nsize_mm=640 480\ngauge00=Pelkad!RPM, 0, 0\n",
         "line 2, field size_mm: \"640 480\": expected WIDTH,HEIGHT; missing comma?"},
        {"no module", "[Window00]\ngauge00=RPM, 0, 0\n", "line 2, field MODULE!GAUGE: \"RPM\": expected MODULE!GAUGE, e.g. Pelkad!RPM"},
        {"no y", "[Window00]\ngauge00=Pelkad!RPM, 5\n", "line 2, field y: missing; expected MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]]"},
        {"negative x", "[Window00]\ngauge00=Pelkad!RPM, -1, 0\n",
         "line 2, field x: \"-1\" is out of range; expected a whole number from 0 to 8192"},
        {"zero width, host form", "[Window00]\ngauge00=Pelkad!RPM, 0, 0, 0\n",
         "line 2, field width: \"0\" is out of range; expected a whole number from 1 to 8192"},
        {"zero width, plain form: the same text", "RPM 1 2 0 4\n",
         "line 1, field width: \"0\" is out of range; expected a whole number from 1 to 8192"},
        {"huge height", "[Window00]\ngauge00=Pelkad!RPM, 0, 0, 10, 9000\n",
         "line 2, field height: \"9000\" is out of range; expected a whole number from 1 to 8192"},
        {"two bad numbers on one line", "[Window00]\ngauge00=Pelkad!RPM, 0x10, 0, 1.5\n",
         "line 2, field x: \"0x10\": expected a whole number from 0 to 8192\n"
         "line 2, field width: \"1.5\": expected a whole number from 1 to 8192"},
        {"six fields", "[Window00]\ngauge00=Pelkad!RPM, 0, 0, 1, 1, 1\n", "line 2: 6 fields; expected MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]]"},
        {"the same key twice", "[Window00]\ngauge01=Pelkad!RPM, 0, 0\ngauge01=Pelkad!MP, 0, 0\n",
         "line 3, field gauge01: the window already has gauge01 on line 2"},
        {"gauge number of 5 digits", "[Window00]\ngauge00000=Pelkad!RPM, 0, 0\n",
         "line 2, field gauge00000: a gauge number has at most 4 digits (gauge00 to gauge9999)"},
        {"bad window size", "[Window00]\nsize_mm=640\n", "line 2, field size_mm: \"640\": expected WIDTH,HEIGHT"},
        {"fields parted by semicolons", "[Window00]\nsize_mm=640;480\ngauge00=Pelkad!RPM; 0; 0\ngauge01=Pelkad!MP, 0, 0 ; tachometer\n",
         "line 2, field size_mm: \"640\": expected WIDTH,HEIGHT; a ';' starts a comment: part the fields with commas\n"
         "line 3, field x: missing; expected MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]]; a ';' starts a comment: part the fields with commas"},
        {"unclosed section", "[Window00\n", "line 1, field section: \"[Window00\": expected a section name in brackets, e.g. [Window00]"},
        {"a stray line inside a window", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!RPM, 0, 0\nPelkad!MP, 10, 10\n",
         "line 4: \"Pelkad!MP, 10, 10\": expected KEY=VALUE, e.g. gauge00=Pelkad!RPM, 20, 20"},
        {"a stray line in another section is the host's", "[Views]\nmain view\n[Window00]\nsize_mm=640,480\ngauge00=Pelkad!RPM, 0, 0\n", ""},
        {"no gauge of the module", "[Window00]\nsize_mm=640,480\ngauge00=Other!X, 1, 2\n",
         "no line places a gauge of Pelkad (the module's file name); the lines name module Other"},
        {"a module name with a space after it", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad !RPM, 0, 0\ngauge01=Other!X, 200, 0\n",
         "no line places a gauge of Pelkad (the module's file name); the lines name modules Other, \"Pelkad \""},
        {"no gauge line", "[Window00]\nsize_mm=640,480\n", "no window places a gauge (no gaugeNN= lines)"},
        {"plain form, four fields", "RPM 1 2 3\n", "line 1: 4 fields; expected GAUGE X Y WIDTH HEIGHT, e.g. RPM 20 20 148 155"},
        {"plain form, gauge name one letter off", "Rpm 0 0 10 10\n",
         "line 1, field gauge: unknown gauge \"Rpm\" in Pelkad; did you mean \"RPM\"? (it has: RPM, MP, AS, Blank, e1, op)"},
        {"gauge name with two letters swapped", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!RMP, 0, 0\n",
         "line 3, field gauge: unknown gauge \"RMP\" in Pelkad; did you mean \"RPM\"? (it has: RPM, MP, AS, Blank, e1, op)"},
        {"plain form, nothing placed", "# nothing\n", "no gauges in the layout"},
        {"an empty file", "", "empty; expected the host's panel configuration or a plain layout"},
        {"a file of blank lines", "\r\n \t\n\n", "empty; expected the host's panel configuration or a plain layout"},
        {"a comma after the last field", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!RPM, 20, 20, 148, 155,\ngauge01=Pelkad!MP, 1, 2,\n",
         "line 3: a comma after the last field; expected MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]]\n"
         "line 4: a comma after the last field; expected MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]]"},
        {"lines ending in CR alone", "[Window00]\rsize_mm=640,480\rgauge00=Pelkad!RPN, 0, 0\r",
         "line 3, field gauge: unknown gauge \"RPN\" in Pelkad; did you mean \"RPM\"? (it has: RPM, MP, AS, Blank, e1, op)"},
        {"CR LF, CR and LF mixed", "[Window00]\r\nsize_mm=640,480\rgauge00=Pelkad!RPM, 0, 0\ngauge01=Pelkad!RPM, x, 0\r\n",
         "line 4, field x: \"x\": expected a whole number from 0 to 8192"},
        {"control characters shown escaped, on one line", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!RPM, 0, 0\nbad\x1b[1mx\f\x7F\n",
         "line 4: \"bad\\x1B[1mx\\x0C\\x7F\": expected KEY=VALUE, e.g. gauge00=Pelkad!RPM, 20, 20"},
        {"a module named in place of the panel file", "MZ\x90\0\3\0\0\0\4\0\n[x\n"s,
         "not a text file (byte 3 is NUL); expected the host's panel configuration or a plain layout"},
        {"a bitmap named in place of the panel file", "BM\x36\x10\x0E\0\0\0\0\0\x36\0\0\0\x28\0"s,
         "not a text file (byte 5 is NUL); expected the host's panel configuration or a plain layout"},
        {"spaces for commas", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!RPM 20 20 148 155\ngauge01=My Gauges!Clock 2\n",
         "line 3, field MODULE!GAUGE: \"Pelkad!RPM 20 20 148 155\": expected a comma after the gauge name, e.g. Pelkad!RPM, 20, 20\n"
         "line 4, field MODULE!GAUGE: \"My Gauges!Clock 2\": expected a comma after the gauge name, e.g. Pelkad!RPM, 20, 20"},
        {"a long stray line quoted in part", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!RPM, 0, 0\n" + std::string(100, 'x') + "\n",
         "line 4: \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\": expected KEY=VALUE, e.g. gauge00=Pelkad!RPM, 20, 20"},
        {"UTF-16 without a byte-order mark", "[\0W\0]\0\r\0\n\0"s,
         "saved as UTF-16; save it as UTF-8 or in the Windows code page (ANSI)"},
        {"UTF-16 big-endian without a byte-order mark", "\0[\0W\0]\0\r\0\n"s,
         "saved as UTF-16; save it as UTF-8 or in the Windows code page (ANSI)"},
    };
    for (const BadLine& c : cases) EXPECT_EQ(problems(checked(c.text)), c.errors) << c.name;
    // The same text with a byte-order mark. The length 12 is needed because the literal holds NUL
    // bytes: without it the string would end after the mark and the bracket, 3 bytes in. It must
    // equal the number of bytes written here.
    EXPECT_EQ(problems(checked(std::string("\xFF\xFE[\0W\0]\0\r\0\n\0", 12))),
              "saved as UTF-16; save it as UTF-8 or in the Windows code page (ANSI)");
}

// A line pasted many times over one place: the first three overlaps each, then a count.
TEST(PanelFile, OverlapsToldThreeTimesALineThenCounted) {
    std::string text = "[Window00]\nsize_mm=640,480\n";
    for (int i = 0; i < 6; ++i) text += "gauge0" + std::to_string(i) + "=Pelkad!Blank, 0, 0, 10, 10\n";
    const PanelFile f = checked(text);
    std::string last;
    for (const preview::PanelProblem& p : f.problems)
        if (p.line == 8) last += p.text() + "\n";
    EXPECT_EQ(last,
              "line 8, field x, y: warning: Pelkad!Blank 10 x 10 at (0, 0) overlaps Pelkad!Blank of line 3 by 10 x 10\n"
              "line 8, field x, y: warning: Pelkad!Blank 10 x 10 at (0, 0) overlaps Pelkad!Blank of line 4 by 10 x 10\n"
              "line 8, field x, y: warning: Pelkad!Blank 10 x 10 at (0, 0) overlaps Pelkad!Blank of line 5 by 10 x 10\n"
              "line 8, field x, y: warning: Pelkad!Blank 10 x 10 at (0, 0) overlaps 2 more of our gauges\n");
    EXPECT_EQ(f.problems.size(), 1u + 2 + 3 + 4 + 4) << "lines 4 to 8";
}

// What the host passes over without a word, or reads otherwise than the
// file seems to say: each a warning on its line, naming its field.
TEST(PanelFile, SilentMistakesAreWarnedOf) {
    // The e1 rows rest on its reach scaled to the width 155: 114 * 155 / 311 is about 57 above and
    // 16 * 155 / 311 about 8 to the left. At (100, 160) the needles reach y 160 - 57 = 103, and
    // RPM above ends at y 155, so 52 rows are covered. At (8, 57) they end exactly at the window's
    // edges, which is no problem. Two gauges of other modules may overlap unmentioned; a warning
    // needs one of ours in the pair.
    const BadLine cases[] = {
        {"a misspelt window section", "[Window Titles]\nWindow00=Main\n\n[Widnow00]\nsize_mm=640,480\ngauge00=Pelkad!RPM, 0, 0\n",
         "line 4, field section: warning: [Widnow00] places gauges, but the host reads gauges only from sections named WindowNN or "
         "VCockpitNN; did you mean [Window00]?"},
        {"a window named by its title", "[Window Titles]\nWindow00=Main Panel\n[Main Panel]\nsize_mm=640,480\ngauge00=Pelkad!RPM, 0, 0\n",
         "line 3, field section: warning: [Main Panel] places gauges, but the host reads gauges only from sections named WindowNN or "
         "VCockpitNN; did you mean [Window00], whose title it is?"},
        {"a window of the virtual cockpit", "[VCockpit01]\nsize_mm=640,480\ngauge00=Pelkad!RPM, 0, 0\n", ""},
        {"gaps in the gauge numbers",
         "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!Blank, 0, 0, 10, 10\ngauge02=Pelkad!Blank, 20, 0, 10, 10\n"
         "gauge03=Pelkad!Blank, 40, 0, 10, 10\ngauge07=Pelkad!Blank, 60, 0, 10, 10\n",
         "line 4, field gauge02: warning: gauge02 follows gauge00: gauge01 is missing; number a window's gauges without a gap\n"
         "line 6, field gauge07: warning: gauge07 follows gauge03: gauge04 to gauge06 are missing; number a window's gauges without a gap"},
        {"the same window again in another case", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!RPM, 0, 0\n[window00]\ngauge00=Pelkad!MP, 200, 0\n",
         "line 4, field section: warning: [window00] again (the first is on line 1): the host reads only the first, so this one is not drawn"},
        {"ours over another module's gauge", "[Window00]\nsize_mm=640,480\ngauge00=Clock!Clock, 10, 10, 50, 50\ngauge01=Pelkad!Blank, 40, 40, 20, 20\n",
         "line 4, field x, y: warning: Pelkad!Blank 20 x 20 at (40, 40) overlaps Clock!Clock of line 3 by 20 x 20"},
        {"another module's gauge over ours", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!Blank, 40, 40, 20, 20\ngauge01=Clock!Clock, 10, 10, 50, 50\n",
         "line 4, field x, y: warning: Clock!Clock 50 x 50 at (10, 10) overlaps Pelkad!Blank of line 3 by 20 x 20"},
        {"two of another module's gauges overlapping", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!RPM, 300, 0\ngauge01=Clock!A, 0, 0, 50, 50\n"
         "gauge02=Clock!B, 10, 10, 50, 50\n", ""},
        {"e1's slip ball onto the gauge above", "[Window00]\nsize_mm=640,600\ngauge00=Pelkad!RPM, 100, 0\ngauge01=Pelkad!e1, 100, 160, 155\n",
         "line 4, field x, y: warning: Pelkad!e1's needles reach above its box, to y 103, onto Pelkad!RPM of line 3 by 148 x 52"},
        {"e1's slip ball above the window's top, left of its left edge", "[Window00]\nsize_mm=640,600\ngauge00=Pelkad!e1, 0, 10, 155\n",
         "line 3, field x, y: warning: Pelkad!e1's needles reach above its box, to y -47, past the window's top edge, where the host cuts them off\n"
         "line 3, field x, y: warning: Pelkad!e1's needles reach left of its box, to x -8, past the window's left edge, where the host cuts them off"},
        {"e1's slip ball inside the window's top edge", "[Window00]\nsize_mm=640,600\ngauge00=Pelkad!e1, 8, 57, 155\n", ""},
        {"e1's slip ball clear of the gauge above", "[Window00]\nsize_mm=640,600\ngauge00=Pelkad!RPM, 100, 0\ngauge01=Pelkad!e1, 100, 300, 155\n", ""},
        {"e1's slip ball left, onto another module's gauge", "[Window00]\nsize_mm=640,600\ngauge00=Clock!Clock, 0, 300, 95, 40\ngauge01=Pelkad!e1, 100, 300, 155\n",
         "line 4, field x, y: warning: Pelkad!e1's needles reach left of its box, to x 92, onto Clock!Clock of line 3 by 3 x 40"},
        {"e1's slip ball onto five gauges: three told, then counted",
         "[Window00]\nsize_mm=640,600\ngauge00=Pelkad!Blank, 92, 140, 10, 10\ngauge01=Pelkad!Blank, 120, 140, 10, 10\n"
         "gauge02=Pelkad!Blank, 140, 140, 10, 10\ngauge03=Pelkad!Blank, 160, 140, 10, 10\ngauge04=Pelkad!Blank, 180, 140, 10, 10\n"
         "gauge05=Pelkad!e1, 100, 160, 155\n",
         "line 8, field x, y: warning: Pelkad!e1's needles reach above its box, to y 103, onto Pelkad!Blank of line 3 by 10 x 10\n"
         "line 8, field x, y: warning: Pelkad!e1's needles reach above its box, to y 103, onto Pelkad!Blank of line 4 by 10 x 10\n"
         "line 8, field x, y: warning: Pelkad!e1's needles reach above its box, to y 103, onto Pelkad!Blank of line 5 by 10 x 10\n"
         "line 8, field x, y: warning: Pelkad!e1's needles reach onto 2 more gauges"},
        {"a gauge key misspelt", "[Window00]\nsize_mm=640,480\ngauge00=Pelkad!MP, 200, 0\nguage01=Pelkad!RPM, 0, 0\n",
         "line 4, field guage01: warning: guage01 is not a gauge key, so the host places no gauge from this line; did you mean gauge01?"},
        {"a gauge key without its number", "[Window00]\nsize_mm=640,480\ngauge=Pelkad!RPM, 0, 0\ngauge00=Pelkad!MP, 200, 0\n",
         "line 3, field gauge: warning: gauge is not a gauge key, so the host places no gauge from this line; a gauge line is gaugeNN=MODULE!GAUGE, X, Y"},
        {"a key of another section with a bang", "[Views]\ngreeting=Hello!World, 1\n[Window00]\nsize_mm=640,480\ngauge00=Pelkad!MP, 0, 0\n", ""},
        {"size_mm of one number, told once", "[Window00]\nsize_mm=660\ngauge00=Pelkad!RPM, 0, 0\n",
         "line 2, field size_mm: \"660\": expected WIDTH,HEIGHT"},
        {"the module's name in another case: Windows finds it", "[Window00]\nsize_mm=640,480\ngauge00=pelkad!RPM, 0, 0\n", ""},
    };
    // With warnings included, a row that expects "" must raise nothing at all. Such rows therefore
    // give size_mm and keep their gauges apart, except where the overlap is what they test.
    for (const BadLine& c : cases) EXPECT_EQ(problems(checked(c.text), true), c.errors) << c.name;
}

// Each window's picture has a name of its own.
TEST(PanelLoad, EachWindowsPictureItsOwnName) {
    // These names are not of the host's WindowNN kind, but a section that places a gauge still
    // counts as a window, so there are four. [Titles] places none and is left out.
    const PanelFile f = checked(
        "[Main Panel]\nsize_mm=100,100\ngauge00=Pelkad!Blank, 0, 0, 10, 10\n"
        "[main_panel]\nsize_mm=100,100\ngauge00=Pelkad!Blank, 0, 0, 10, 10\n"
        "[Fenster \xC3\xA4]\nsize_mm=100,100\ngauge00=Pelkad!Blank, 0, 0, 10, 10\n"
        "[Main/Panel_2]\nsize_mm=100,100\ngauge00=Pelkad!Blank, 0, 0, 10, 10\n"
        "[Titles]\nWindow00=Main\n");
    // Blanks and the slash become underscores, while letters outside ASCII stay. A number is added
    // when the name is already taken, compared without regard to case, since Windows would take
    // two such file names for one file. [main_panel] thus gets _2. [Main/Panel_2] turns into
    // _Main_Panel_2, which collides with that result and gets a further _2.
    const char* const want[] = {"_Main_Panel", "_main_panel_2", "_Fenster_\xC3\xA4", "_Main_Panel_2_2", ""};
    ASSERT_EQ(f.windows.size(), 4u);
    for (size_t w = 0; w < 4; ++w) EXPECT_EQ(preview::window_suffix(f, w), want[w]) << "window " << w;
    // A single window gets no suffix, whatever the section is called.
    EXPECT_EQ(preview::window_suffix(checked("[Window00]\nsize_mm=100,100\ngauge00=Pelkad!Blank, 0, 0, 10, 10\n"), 0), "")
        << "one window: the panel file's name alone";
}

TEST(PanelFile, RewritesOnlyTheMovedNumbers) {
    const PanelFile f = checked(host_form);
    std::vector<preview::BoxMove> moves;
    // Each gauge is "moved" to the box it already has. MP and AS have sizes in their boxes that
    // the file leaves out, so writing every box in full would change the text. Only a number that
    // differs from the one read may be written.
    for (size_t i = 0; i < f.gauges.size(); ++i) moves.push_back({i, f.gauges[i].box});
    EXPECT_EQ(preview::rewrite_panel(f, moves), host_form) << "nothing moved";

    moves[0].box.x = 7;                                   // RPM: x only
    moves[1].box.x = 210;                                 // another module's line moves like ours
    moves[2].box.y = 44;                                  // MP moves, its size stays left out
    // The new height is also what AS's proportions give, 160 * 362 / 311 = 186.2, and it is still
    // written, because the derived height of 176 has changed. The file had no third number to
    // replace, so it is added after the width with a comma and a blank.
    moves[3].box.width = 160, moves[3].box.height = 186;  // AS resized: the height is written too
    // The new numbers may be shorter or longer than the old, 7 for 20 and 210 for 200, so
    // everything after them shifts. The byte-order mark, line ends, blanks and comments must come
    // through unchanged.
    EXPECT_EQ(preview::rewrite_panel(f, moves),
              "\xEF\xBB\xBF// panel\r\n"
              "[Window00]\r\n"
              "size_mm=640,480\r\n"
              "gauge00=Pelkad!RPM,  7, 20, 148, 155   ; tachometer\r\n"
              "gauge01=Clock!Clock, 210, 20, 80, 80\r\n"
              "gauge02=pelkad!MP, 180,44\r\n"
              "gauge03=Pelkad!AS,340,20,160, 186 // airspeed\r\n"
              "\r\n"
              "[Window Titles]\r\n"
              "Window00=Main\r\n"
              "[VCockpit01]\r\n"
              "gauge00=Pelkad!op, 0, 0, 250, 330\r\n");
    // The index is the gauge's place in f.gauges, not its line. One line comes back without its
    // line end.
    EXPECT_EQ(preview::rewritten_line(f, 3, moves[3].box), "gauge03=Pelkad!AS,340,20,160, 186 // airspeed");

    // A move is the gauge's index and its whole new box; here one number of RPM and two of op
    // differ. An added size is not at stake, as the plain form requires all four numbers.
    const PanelFile s = checked("RPM  1 2 3 4 # keep\nop 5 6 7 8");
    EXPECT_EQ(preview::rewrite_panel(s, {{0, {10, 2, 3, 4}}, {1, {5, 6, 70, 80}}}), "RPM  10 2 3 4 # keep\nop 5 6 70 80")
        << "plain form, no final newline";
}

// A file saved in the Windows code page: read as Windows-1252, handed out
// as UTF-8, and rewritten in its own bytes.
TEST(PanelFile, ACodePageFileIsRewrittenByteForByte) {
    const std::string bytes =
        "[Fenster\xE4]\r\n"
        "size_mm=640,480\r\n"
        "gauge00=Pelkad!RPM, 20, 20 ; Drehzahlmesser f\xFCr den Rotor\r\n"
        "gauge01=Pelkad!MP, 5\xB0, 0\r\n";
    const PanelFile f = checked(bytes);
    EXPECT_TRUE(f.windows_1252);
    EXPECT_EQ(f.windows.at(0).name, "Fenster\xC3\xA4");
    EXPECT_EQ(problems(f), "line 4, field x: \"5\xC2\xB0\": expected a whole number from 0 to 8192") << "the bad number in UTF-8";
    // Starting from the box that was read keeps y and the filled-in size as they were, so x alone
    // counts as changed.
    Box moved = f.gauges.at(0).box;
    moved.x = 30;
    EXPECT_EQ(preview::rewrite_panel(f, {{0, moved}}),
              "[Fenster\xE4]\r\n"
              "size_mm=640,480\r\n"
              "gauge00=Pelkad!RPM, 30, 20 ; Drehzahlmesser f\xFCr den Rotor\r\n"
              "gauge01=Pelkad!MP, 5\xB0, 0\r\n");
    // rewritten_line gives UTF-8, the u umlaut as two bytes, whereas rewrite_panel above gives the
    // file's own single byte. Text from the one must not be written into a file handled by the
    // other.
    EXPECT_EQ(preview::rewritten_line(f, 0, moved), "gauge00=Pelkad!RPM, 30, 20 ; Drehzahlmesser f\xC3\xBCr den Rotor");
    EXPECT_FALSE(checked("[W\xC3\xA4]\ngauge00=Pelkad!RPM, 0, 0\n").windows_1252) << "UTF-8 stays UTF-8";
    // The code page's own letters in 0x80 to 0x9F, not the control characters of those numbers.
    const PanelFile euro = checked("[Preis \x80 \x8A\x9F]\r\nsize_mm=640,480\r\ngauge00=Pelkad!RPM, 5\x80, 0\r\n");
    // In Windows-1252 the byte 0x80 is U+20AC, 0x8A is U+0160 and 0x9F is U+0178, which take
    // three, two and two bytes in UTF-8. Latin-1 would turn them into control characters.
    EXPECT_EQ(euro.windows.at(0).name, "Preis \xE2\x82\xAC \xC5\xA0\xC5\xB8") << "euro sign, S and Y with their marks";
    EXPECT_EQ(problems(euro), "line 3, field x: \"5\xE2\x82\xAC\": expected a whole number from 0 to 8192");
    // 0xC3 needs a continuation byte after it and finds a bracket. One broken sequence is enough
    // to have the file read in the code page.
    EXPECT_TRUE(checked("[W\xC3]\ngauge00=Pelkad!RPM, 0, 0\n").windows_1252) << "a cut UTF-8 sequence";
}

// A bitmap file: its 14-byte header, a 40-byte BITMAPINFOHEADER, then
// `table` (colours or masks) and the rows.
std::string bitmap_file(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t colours,
                        const std::string& table, const std::string& rows) {
    std::string b;
    // Appends the low bytes of v, lowest first, as the bitmap format stores its numbers. With
    // bytes = 2 the value 24 becomes 24, 0.
    auto put = [&b](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b += char(v >> (8 * i) & 0xFF);
    };
    b += "BM";
    // The file's size, four reserved bytes and the offset of the rows. 54 is 14 + 40 for the two
    // headers, and the table lies between them and the rows, so both sums include it.
    put(uint32_t(54 + table.size() + rows.size()), 4), put(0, 4), put(uint32_t(54 + table.size()), 4);
    // Header size, width, height, one plane, bits a pixel and the kind of compression. A height of
    // -2 wraps to 0xFFFFFFFE here, which is the two's complement form that marks a top-down
    // picture.
    put(40, 4), put(uint32_t(width), 4), put(uint32_t(height), 4), put(1, 2), put(bits, 2), put(compression, 4);
    // The size of the rows, the resolution across and down, then the colours used and the
    // important ones. With 0 colours used, the format takes the full table of the depth.
    put(uint32_t(rows.size()), 4), put(2835, 4), put(2835, 4), put(colours, 4), put(0, 4);
    // The rows go in as given. The caller pads each one to a multiple of 4 bytes and chooses their
    // order, which also lets a row of the table be cut short.
    return b + table + rows;
}

// Panel backgrounds as paint programs save them: every uncompressed depth,
// bottom-up or top-down, colour tables and bit masks; what is not read is told.
TEST(PanelLoad, ReadsTheBitmapFilesPaintProgramsSave) {
    using preview::Rgb8;
    const Rgb8 red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255}, black{0, 0, 0};
    // Colour tables (each entry blue, green, red, 0) and the 2 x 2 picture red green / blue white.
    const std::string four = "\0\0\xFF\0\0\xFF\0\0\xFF\0\0\0\xFF\xFF\xFF\0"s;
    const std::string mono = "\0\0\0\0\xFF\xFF\xFF\0"s;
    // Rows of a bitmap file fill up to a multiple of 4 bytes: two pixels of 3 bytes need 2 more, a
    // row of one byte needs 3. Kept as std::string because a plain literal of NULs would add
    // nothing when joined.
    const std::string pad2 = "\0\0"s, pad3 = "\0\0\0"s;
    const std::vector<Rgb8> picture = {red, green, blue, white};
    // With a positive height the file's first row is the bottom one. In the 8-bit row, 2 3 is blue
    // white below and 0 1 is red green above; in the 1-bit row, 0x40 begins with the bits 0 1,
    // black white. At 5-5-5, 0x7C00 is red and 0x03E0 green, and a full 5 bits must become 255.
    // The header size near 4 GiB is 0xFFFFFFF6: adding 14 in 32 bits wraps to 4, which a careless
    // length check would let through.
    const struct {
        const char* name;
        std::string file;
        const char* error;
        std::vector<Rgb8> pixels;  // top row first
    } cases[] = {
        {"24 bits, bottom-up", bitmap_file(2, 2, 24, 0, 0, "", "\xFF\0\0\xFF\xFF\xFF"s + pad2 + "\0\0\xFF\0\xFF\0"s + pad2), "",
         picture},
        {"24 bits, top-down", bitmap_file(2, -2, 24, 0, 0, "", "\0\0\xFF\0\xFF\0"s + pad2 + "\xFF\0\0\xFF\xFF\xFF"s + pad2), "",
         picture},
        {"8 bits, a table of 4", bitmap_file(2, 2, 8, 0, 4, four, "\2\3\0\0\0\1\0\0"s), "", picture},
        {"4 bits", bitmap_file(2, 2, 4, 0, 4, four, "\x23" + pad3 + "\x01\0\0\0"s), "", picture},
        {"1 bit", bitmap_file(2, 2, 1, 0, 2, mono, "\x40" + pad3 + "\x80" + pad3), "", {white, black, black, white}},
        {"16 bits, 5-5-5", bitmap_file(2, 2, 16, 0, 0, "", "\x1F\0\xFF\x7F\0\x7C\xE0\x03"s), "", picture},
        {"16 bits, 5-6-5 masks", bitmap_file(2, 2, 16, 3, 0, "\0\xF8\0\0\xE0\x07\0\0\x1F\0\0\0"s,
                                           "\x1F\0\xFF\xFF\0\xF8\xE0\x07"s),
         "", picture},
        {"32 bits", bitmap_file(2, 2, 32, 0, 0, "", "\xFF\0\0\0\xFF\xFF\xFF\0\0\0\xFF\0\0\xFF\0\0"s), "", picture},
        {"run-length compressed", bitmap_file(2, 2, 8, 1, 4, four, "\2\2\0\0\2\0\0\1"s),
         "is compressed (RLE); save it uncompressed", {}},
        {"rows cut short", bitmap_file(2, 2, 24, 0, 0, "", "\xFF\0\0\xFF\xFF\xFF"s + pad2), "is cut short: its rows need 16 bytes, the file holds 8",
         {}},
        {"not a bitmap", "GIF89a", "is not a bitmap file (.bmp)", {}},
        {"a header cut short", "BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0"s, "is cut short in its header", {}},
        {"a header size near 4 GiB", "BM\0\0\0\0\0\0\0\0\x36\0\0\0\xF6\xFF\xFF\xFF"s, "is cut short in its header", {}},
        {"too large", bitmap_file(9000, 1, 24, 0, 0, "", ""), "is 9000 x 1 pixels; at most 8192 x 8192 are read", {}},
        {"no pixels", bitmap_file(0, 2, 24, 0, 0, "", ""), "is 0 x 2 pixels", {}},
        {"48 bits", bitmap_file(1, 1, 48, 0, 0, "", std::string(8, '\0')), "has 48 bits a pixel; save it with 24", {}},
    };
    for (const auto& c : cases) {
        preview::Bitmap b;
        EXPECT_EQ(preview::parse_bitmap_file(c.file, b), c.error) << c.name;
        // A refused file has an empty pixel list in its row, so the comparisons below must be
        // skipped.
        if (*c.error) continue;
        EXPECT_EQ(b.width, 2) << c.name;
        EXPECT_EQ(b.height, 2) << c.name;
        for (size_t i = 0; i < 4 && i < b.pixels.size(); ++i)
            EXPECT_TRUE(b.pixels[i] == c.pixels[i]) << c.name << ": pixel " << i << " is " << int(b.pixels[i].r) << ", "
                                                    << int(b.pixels[i].g) << ", " << int(b.pixels[i].b) << "; expected "
                                                    << int(c.pixels[i].r) << ", " << int(c.pixels[i].g) << ", " << int(c.pixels[i].b);
    }
}

// The separator follows the directory's own style: a backslash where the path already uses one,
// else a slash, and none where the path ends in one. "." and "" both give the bare file name.
TEST(Paths, JoinedWithOneSeparator) {
    const struct {
        const char* dir;
        const char* joined;
    } cases[] = {
        {"out", "out/a.png"},          {"out/", "out/a.png"},      {"C:\\pics", "C:\\pics\\a.png"},
        {"C:\\pics\\", "C:\\pics\\a.png"}, {"/tmp/x/", "/tmp/x/a.png"}, {".", "a.png"},
        {"", "a.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(preview::join_path(c.dir, "a.png"), c.joined) << "dir \"" << c.dir << "\"";
}

// The live picture after each change equals the picture drawn anew.
TEST(Compositor, StaysEqualToThePictureDrawnAnew) {
    auto& host = test::preview_host();
    // The placements below keep pointers to these models, one of them used twice. A std::map does
    // not move its elements when others are added, so the addresses hold, and the map outlives
    // every compositor made from them.
    std::map<std::string, preview::GaugeModel> models;
    for (const std::string& n : test::expected_gauge_names()) ASSERT_EQ(host.model(n, models[n]), "") << n;
    // Another module's gauge between RPM and MP, under MP, its label reaching past its box.
    std::vector<preview::Placement> placed = {
        {&models["RPM"], "RPM", {20, 40, 148, 155}}, {nullptr, "Clockworks!Chronometer", {150, 30, 40, 40}},
        {&models["MP"], "MP", {180, 40, 151, 151}},  {&models["AS"], "AS", {340, 40, 151, 176}},
        {&models["op"], "op", {500, 40, 250, 330}},  {&models["Blank"], "Blank", {20, 220, 128, 128}},
        {&models["e1"], "e1", {120, 200, 311, 355}},  // e1 at its own size, overlapping MP
        {&models["RPM"], "RPM", {20, 400, 74, 78}},   // RPM again, at half size
    };
    preview::Style style;
    // One compositor lives through all the steps and carries its picture along. values is the
    // test's own record of what has been set, from which the picture is drawn anew for comparison.
    preview::Compositor view(placed, style);
    preview::Values values;
    // A step either sets values by token or, when move is not -1, gives the placement of that
    // index a new box. The steps build on one another: a moved gauge stays moved and a value stays
    // set, NaN included, so their order is part of the test and a change to one affects those
    // after it.
    struct Step {
        const char* name;
        std::vector<std::pair<uint32_t, double>> set;
        int move = -1;
        Box box{};
    } steps[] = {
        {"MP up", {{156, 9000}}},
        {"MP down across the placeholder", {{156, 0}}},
        {"both RPM needles", {{161, 12000}, {625, 80}}},
        {"token 69 turns AS and e1", {{69, 3000}}},
        {"cluster", {{160, 20}, {754, 60}, {305, 50}, {147, 0.4}, {148, 0.9}}},
        {"NaN", {{156, std::nan("")}}},
        {"beyond the bound", {{61, 1e9}}},
        {"move MP", {}, 2, {200, 60, 151, 151}},
        {"move the placeholder", {}, 1, {160, 300, 60, 30}},
        {"resize op", {}, 4, {500, 40, 200, 260}},
        {"grow the panel", {}, 5, {700, 400, 140, 140}},
        {"MP after moving", {{156, 2000}}},
        {"both RPMs", {{161, 3000}}},
        {"resize the second RPM", {}, 7, {30, 420, 148, 155}},
        {"both RPMs again", {{161, 15000}, {625, 20}}},
    };
    for (const Step& s : steps) {
        if (s.move >= 0) {
            // The new box goes both to the live view and to placed, from which the fresh
            // compositor is built. If either were left out, the two pictures would show different
            // panels.
            view.move(size_t(s.move), s.box);
            placed[size_t(s.move)].box = s.box;
        } else {
            // A copy, because set changes the view's picture in place and a reference would then
            // show the new pixels.
            const preview::Image before = view.image();
            // The rectangle is half open, x0 and y0 inside, x1 and y1 outside, as the test below
            // reads it. A caller that repaints just this part relies on it covering every changed
            // pixel.
            const preview::Rect r = view.set(s.set);
            for (const auto& [t, v] : s.set) values[t] = v;
            // Nothing outside the rectangle it reports may have changed.
            for (int y = 0; y < before.height; ++y)
                for (int x = 0; x < before.width; ++x)
                    if (x < r.x0 || x >= r.x1 || y < r.y0 || y >= r.y1) {
                        // ASSERT ends the test at the first stray pixel, where EXPECT could print
                        // a message for each of many thousands.
                        ASSERT_TRUE(before.at(x, y) == view.image().at(x, y))
                            << s.name << ": pixel (" << x << ", " << y << ") changed outside the reported rectangle";
                    }
        }
        // Built from the current boxes with no past of its own, so anything the live view forgot
        // to redraw or erase shows as a difference. A token not set so far reads as 0, which must
        // agree with what the live view shows before its first set.
        preview::Compositor fresh(placed, style);
        const preview::Image& want = fresh.frame([&](uint32_t t) {
            auto it = values.find(t);
            return it == values.end() ? 0.0 : it->second;
        });
        // The size is checked first because the pixels are compared by index. It does change:
        // resizing op brings its right edge from x 750 to 700, and moving Blank then ends at 700 +
        // 140 = 840.
        ASSERT_EQ(view.width(), want.width) << s.name;
        ASSERT_EQ(view.height(), want.height) << s.name;
        int differ = 0;
        // Differing pixels are counted so that a bad step gives one message and not one for each
        // pixel.
        for (size_t i = 0; i < want.px.size(); ++i) differ += !(want.px[i] == view.image().px[i]);
        EXPECT_EQ(differ, 0) << s.name << ": pixels differing from the picture drawn anew";
    }
}

// A placeholder's label outside ASCII: each character the font lacks drawn as '?'.
TEST(Compositor, DrawsALabelOutsideASCII) {
    preview::Style style;
    const Box box{2, 2, 120, 30};
    // One '?' stands for one character, not for one byte: the two letters after "Gr" take two
    // bytes each and the euro sign three. The first literal is split before the e, which would
    // otherwise be read as another hex digit of \x9F.
    const struct {
        const char* label;
        const char* drawn;
    } cases[] = {
        {"Uhr!Gr\xC3\xB6\xC3\x9F" "e\xE2\x82\xAC", "Uhr!Gr??e?"},
        {"Clock!\x7F\x01tick", "Clock!??tick"},
        {"Clock!\xF6l", "Clock!?l"},  // a Windows-1252 byte that reached the model unconverted
    };
    for (const auto& c : cases) {
        // A placement without a model is drawn as a placeholder. Both pictures have the same box
        // and the fixed size 130 x 40, so the label is all that can differ.
        preview::Compositor got({{nullptr, c.label, box}}, style, 130, 40);
        preview::Compositor want({{nullptr, c.drawn, box}}, style, 130, 40);
        int differ = 0;
        for (size_t i = 0; i < want.image().px.size(); ++i) differ += !(want.image().px[i] == got.image().px[i]);
        EXPECT_EQ(differ, 0) << c.drawn << ": pixels differing from the label drawn with '?'";
    }
}

// Another module's label stays inside its box: MODULE!GAUGE where it fits,
// else the gauge's name, else that name cut with "...", and none in a box too
// low for a line. Nothing is drawn past the box, over the gauges beside it.
TEST(Compositor, APlaceholdersLabelStaysInsideItsBox) {
    preview::Style style;
    const struct {
        const char* name;
        const char* label;
        Box box;
        const char* drawn;  // the label drawn as it is, or nullptr: only what lies outside the box is compared
    } cases[] = {
        {"fits", "Clock!Tick", Box{2, 2, 120, 30}, "Clock!Tick"},
        {"the gauge's name alone fits", "A_Long_Module_Name!Tick", Box{2, 2, 60, 30}, "Tick"},
        {"the gauge's name cut", "Other!AttitudeIndicatorWithALongName", Box{2, 2, 60, 30}, nullptr},
        {"a box too low for a line", "Clock!Tick", Box{2, 2, 120, 8}, ""},
    };
    for (const auto& c : cases) {
        preview::Compositor got({{nullptr, c.label, c.box}}, style, 200, 40);
        // The comparison picture has the same box with the text that ought to appear. Where drawn
        // is nullptr it has no label, so outside the box it shows the plain panel, and any letter
        // running over the edge is a difference.
        preview::Compositor bare({{nullptr, c.drawn ? c.drawn : "", c.box}}, style, 200, 40);
        const preview::Image &g = got.image(), &b = bare.image();
        int outside = 0, differ = 0;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                // The right and bottom edges are outside: a box at x 2 with a width of 60 covers x
                // 2 to 61.
                const bool in = x >= c.box.x && x < c.box.x + c.box.width && y >= c.box.y && y < c.box.y + c.box.height;
                const bool same = g.at(x, y) == b.at(x, y);
                if (!in && !same) ++outside;
                // Where the drawn text is known the whole picture must match. For the cut name the
                // inside is not compared, as the row does not state how many letters remain.
                if (c.drawn && !same) ++differ;
            }
        EXPECT_EQ(outside, 0) << c.name << ": pixels drawn outside the box";
        if (c.drawn) {
            EXPECT_EQ(differ, 0) << c.name << ": pixels differing from the label drawn as \"" << c.drawn << "\"";
        }
    }
}

// The window's background bitmap stretched over the window, its pure black
// left undrawn; without a size the window takes the bitmap's.
TEST(Compositor, DrawsTheWindowsBackgroundBitmap) {
    // Two pixels are enough to test both rules, a colour to be drawn and a pure black that is not.
    preview::Bitmap bg;
    bg.width = 2, bg.height = 1;
    bg.pixels = {{200, 10, 10}, {0, 0, 0}};
    preview::Style style;
    // At 4 x 2 each bitmap pixel covers two columns and both rows: columns 0 and 1 take the
    // colour, while 2 and 3 keep the style's background. There are no gauges, so nothing else can
    // paint over the result.
    preview::Compositor stretched({}, style, 4, 2, &bg);
    const preview::Image& a = stretched.image();
    ASSERT_EQ(a.width, 4);
    ASSERT_EQ(a.height, 2);
    const preview::Rgb8 red{200, 10, 10};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(a.at(x, y) == (x < 2 ? red : style.background)) << "pixel (" << x << ", " << y << ")";
    // Empty width and height mean that no size was given. With no gauges to reach anywhere either,
    // 2 x 1 can come only from the bitmap.
    preview::Compositor own({}, style, {}, {}, &bg);
    EXPECT_EQ(own.width(), 2);
    EXPECT_EQ(own.height(), 1);
}

}  // namespace
