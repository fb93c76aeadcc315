// inspect on the module file: our module passes every check; a copy with
// one field broken is reported by that field's name; damaged copies of
// every kind are read to the end without a crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "host/module/corrupt.h"
#include "host/module/inspect.h"
#include "common/pe_image.h"
#include "module/layout.h"
#include "tests/module_under_test.h"
#include "tests/preview/patchable.h"

namespace {

namespace L = layout;
namespace eh = layout::element_header;
namespace nd = layout::needle;
namespace gh = layout::gauge_header;

using test::module_bytes;
using test::Patchable;

// Joins the problems one per indented line for a failure message. An empty list becomes "(none)",
// so a failed expectation shows that inspect reported nothing at all instead of ending in blank
// text.
std::string all_problems(const preview::InspectResult& r) {
    std::string s;
    for (const std::string& p : r.problems) s += "  " + p + "\n";
    return s.empty() ? "  (none)\n" : s;
}

// The baseline for the breakage cases: the unbroken module must give an empty problem list,
// otherwise a problem found after an edit could not be put down to that edit. It also checks that
// the text listing covers the gauges and some of the bitmaps, since an inspection that skipped
// them would have no problems to report either.
TEST(Inspect, OurModuleHasNoProblem) {
    const auto bytes = module_bytes();
    const preview::InspectResult r = preview::inspect_module(bytes.data(), bytes.size());
    EXPECT_TRUE(r.readable);
    EXPECT_TRUE(r.problems.empty()) << "problems:\n" << all_problems(r);
    // The quotes are part of the searched text, so a name matches only as a whole: gauge "e1"
    // would not be satisfied by a longer name that starts with e1.
    for (const char* g : {"\"RPM\"", "\"MP\"", "\"AS\"", "\"Blank\"", "\"e1\"", "\"op\""})
        EXPECT_NE(r.text.find(std::string("gauge ") + g), std::string::npos) << "gauge " << g << " not listed";
    // Each entry ties a resource id to its size, so a bitmap listed under the wrong id or with
    // swapped width and height fails here.
    for (const char* b : {"0x1800: 296 x 311", "0x8200: 347 x 67", "0x9100: 499 x 660"})
        EXPECT_NE(r.text.find(b), std::string::npos) << "bitmap " << b << " not listed";
}

// One deliberate defect. The edit is applied to a freshly reset image, and the expected text is
// matched by says() against one problem at a time, so all its pieces must occur in the same
// problem.
struct Breakage {
    const char* name;
    std::function<void(Patchable&)> apply;
    const char* expected;  // what one problem must say; '*' stands for any text (an address)
};

// Whether `text` holds the pieces of `pattern` between its '*'s, in order.
bool says(const std::string& text, const std::string& pattern) {
    // at is the place reached in the text, from the place reached in the pattern. For "failures
    // 0x* is not null" the first round looks for "failures 0x" and the second for " is not null"
    // somewhere after it. The pattern is not anchored: text before the first piece and after the
    // last one is ignored.
    size_t at = 0, from = 0;
    for (;;) {
        const size_t star = pattern.find('*', from);
        const std::string piece = pattern.substr(from, star == std::string::npos ? std::string::npos : star - from);
        // Taking the earliest match leaves the most text for the pieces that follow, so no other
        // match has to be tried later.
        at = text.find(piece, at);
        if (at == std::string::npos) return false;
        // Continuing behind the piece keeps the next one from matching the same characters again
        // or an earlier part of the text.
        at += piece.size();
        if (star == std::string::npos) return true;
        from = star + 1;
    }
}

TEST(Inspect, NamesTheBrokenField) {
    // Gauges are indexed from 0 in the order RPM, MP, AS, Blank, e1, op, while elements are
    // numbered from 1 as in the messages: element(5, 3) is reported as gauge "op" element 3.
    // Calibration rows and mouse-area records are also reported from 1, so an edit one row size
    // past the table's start is row 2. Gauge table entries and routines are reported from 0: the
    // slot behind the six gauges is entry 6.
    const Breakage cases[] = {
        {"header_version 801", [](Patchable& p) { p.put32(p.gauge(0) + gh::header_version.offset, 801); }, "\"RPM\": header_version is 801"},
        {"module_version decimal 800", [](Patchable& p) { p.put32(p.linkage() + L::linkage::module_version.offset, L::header_version); }, "Linkage: module_version"},
        {"ImportTable entry_id 0", [](Patchable& p) { p.put32(p.import_table() + L::import_entry::entry_id.offset, 0); }, "ImportTable entry 0: entry_id"},
        {"gauge table without its null", [](Patchable& p) { p.put32(p.linkage() + L::linkage::gauge_entry(L::linkage::gauge_count), p.gauge(0) + 3); },
         "gauge table entry 6"},
        {"empty gauge table", [](Patchable& p) { p.put32(p.linkage() + L::linkage::gauge_entry(0), 0); }, "Linkage: the gauge table is empty"},
        {"gauge_name outside the image", [](Patchable& p) { p.put32(p.gauge(1) + gh::gauge_name.offset, 0x7FFFFFF0); }, "gauge_name 0x7FFFFFF0"},
        {"calibration_count 7", [](Patchable& p) { p.put32(p.element(0, 2) + nd::calibration_count.offset, 7); }, "element 2 (NeedleElement): calibration_count is 7"},
        {"calibration_count one too many",
         [](Patchable& p) { p.put32(p.element(0, 3) + nd::calibration_count.offset, 4); }, "calibration table"},
        {"calibration_count one too few",
         [](Patchable& p) { p.put32(p.element(1, 2) + nd::calibration_count.offset, 4); }, "calibration_count 4 leaves out a further row"},
        {"calibration outside the image", [](Patchable& p) { p.put32(p.element(1, 2) + nd::calibration.offset, 0x7FFFFFF0); }, "calibration"},
        {"calibration off its 8-byte boundary",
         [](Patchable& p) { p.put32(p.element(2, 3) + nd::calibration.offset, p.word(p.element(2, 3) + nd::calibration.offset) + 4); },
         "calibration 0x"},
        {"degrees written", [](Patchable& p) { p.put_double(p.word(p.element(4, 2) + nd::calibration.offset) + L::calibration_point::size + L::calibration_point::degrees.offset, 1.5); },
         "calibration row 2: degrees is 1.5"},
        {"source.value written", [](Patchable& p) { p.put_double(p.element(1, 2) + nd::value.offset, 3.0); }, "source.value"},
        {"max_turn_rate 7", [](Patchable& p) { p.put32(p.element(5, 4) + nd::max_turn_rate.offset, L::max_turn_rate + 1); }, "element 4 (NeedleElement): max_turn_rate is 7"},
        {"value_cb into data", [](Patchable& p) { p.put32(p.element(5, 2) + nd::value_cb.offset, p.gauge(5)); }, "value_cb"},
        {"face image_flags 0x03", [](Patchable& p) { p.put32(p.element(3, 1) + eh::image_flags.offset, 3); },
         "gauge \"Blank\" element 1 (StaticImageElement): image_flags is 0x3, expected 0x1"},
        {"needle image_flags 0x01", [](Patchable& p) { p.put32(p.element(5, 3) + eh::image_flags.offset, 1); },
         "gauge \"op\" element 3 (NeedleElement): image_flags is 0x1, expected 0x83"},
        {"root element a needle", [](Patchable& p) { p.put32(p.element(1, 1) + eh::element_type.offset, L::element_needle); }, "\"MP\" element 1 (NeedleElement): element_type is 1"},
        {"needle special_flags set", [](Patchable& p) { p.put32(p.element(0, 2) + eh::special_flags.offset, 1); },
         "gauge \"RPM\" element 2 (NeedleElement): special_flags is not zero"},
        {"face special_flags set", [](Patchable& p) { p.put32(p.element(5, 1) + eh::special_flags.offset, 0x80000000u); },
         "gauge \"op\" element 1 (StaticImageElement): special_flags is not zero"},
        {"face position (10, 0)", [](Patchable& p) { p.put32(p.element(2, 1) + eh::x_of(eh::position).offset, L::face_x + 1); }, "position is (10, 0)"},
        {"gauge pointing at another gauge", [](Patchable& p) { p.put32(p.element(0, 2) + eh::gauge.offset, p.gauge(1)); },
         "is not its own GaugeHeader"},
        {"list with two elements", [](Patchable& p) { p.put32(p.list_of(4, 2) + L::address_width, p.element(4, 1)); }, "holds more than one element"},
        {"chain looping back", [](Patchable& p) { p.put32(p.element(0, 3) + eh::next_elements.offset, p.word(p.gauge(0) + gh::elements.offset)); },
         "loops back"},
        {"needle with another gauge's failure list",
         [](Patchable& p) { p.put32(p.element(5, 3) + eh::failures.offset, p.word(p.element(0, 1) + eh::failures.offset)); },
         "gauge \"op\" element 3 (NeedleElement): failures 0x* is not the gauge's one failure list 0x"},
        {"needle without the failure list", [](Patchable& p) { p.put32(p.element(0, 2) + eh::failures.offset, 0); },
         "gauge \"RPM\" element 2 (NeedleElement): failures is null; every element of gauge \"RPM\" points at the gauge's failure list"},
        {"face without the failure list", [](Patchable& p) { p.put32(p.element(1, 1) + eh::failures.offset, 0); },
         "gauge \"MP\" element 1 (StaticImageElement): failures is null"},
        {"a gauge whose elements all lack the failure list", [](Patchable& p) {
             // With the pointer cleared in both elements, no sibling still holds the list's
             // address, so the defect cannot be found by comparing the gauge's elements with each
             // other.
             p.put32(p.element(4, 1) + eh::failures.offset, 0);
             p.put32(p.element(4, 2) + eh::failures.offset, 0);
         }, "gauge \"e1\" element 1 (StaticImageElement): failures is null"},
        {"\"Blank\" face with a failure list",
         [](Patchable& p) { p.put32(p.element(3, 1) + eh::failures.offset, p.word(p.element(2, 1) + eh::failures.offset)); },
         "gauge \"Blank\" element 1 (StaticImageElement): failures 0x* is not null; gauge \"Blank\" has no failure list"},
        {"failure list without its end", [](Patchable& p) {
             const uint32_t f = p.word(p.element(0, 1) + eh::failures.offset);
             // Puts a nonzero key at each entry's start so that no ending entry turns up within
             // the search limit of 64. The span of 0x800 bytes covers 64 entries of up to 32
             // bytes, and runs over whatever follows the list.
             for (uint32_t a = f; a < f + 0x800; a += L::failure_entry::size) p.put32(a, 7);
         }, "gauge \"RPM\": failures 0x* has no ending entry (key 0) within 64 entries"},
        {"mouse-area list without its end", [](Patchable& p) {
             const uint32_t m = p.word(p.gauge(1) + gh::mouse_areas.offset);
             // The same for records of up to 48 bytes: 0xC00 / 48 = 64.
             for (uint32_t a = m; a < m + 0xC00; a += L::mouse_area::size) p.put32(a, 5);
         }, "gauge \"MP\": mouse_areas 0x* has no ending record (kind 0) within 64 records"},
        {"mouse-area list ending in a record of kind 5",
         [](Patchable& p) { p.put32(p.word(p.gauge(1) + gh::mouse_areas.offset) + 2 * L::mouse_area::size, 5); },
         "gauge \"MP\": mouse_areas record 3 has kind 5 and help_id 0, the standard list has 0 and 0"},
        {"routines of another order", [](Patchable& p) {
             // The routines lie in the gauge header itself, so this is the address of the first
             // one, with no pointer to follow as there is for mouse_areas.
             const uint32_t r = p.gauge(4) + gh::routines.offset;
             // Both are read before either is written; otherwise the swap would leave the same
             // address in both places.
             const uint32_t second = p.word(r + 4), third = p.word(r + 8);
             p.put32(r + 4, third);
             p.put32(r + 8, second);
         }, "gauge \"e1\": routines differ from those of gauge \"RPM\""},
        {"a routine into data", [](Patchable& p) { p.put32(p.gauge(2) + gh::routines.offset + 6 * 4, p.gauge(2)); },
         "gauge \"AS\": routines[6] 0x* is not an address in the module's code"},
        {"resource_id naming nothing", [](Patchable& p) { p.put32(p.element(2, 2) + eh::resource_id.offset, 0x1234); }, "resource_id 0x1234 names no bitmap"},
        {"pivot outside its bitmap", [](Patchable& p) { p.put32(p.element(5, 2) + eh::x_of(eh::offset).offset, 148); }, "offset (148, 12) lies outside its bitmap"},
        {"8-bit bitmap", [](Patchable& p) { p.put32(p.bitmap(0x2000, 14), 8); }, "bitmap 0x2000: bit depth is 8"},
        {"hole in a needle's bar", [](Patchable& p) {
             // Row 14 of the 28 (bottom-up row 13), column 50: inside the white bar.
             const uint8_t black[3] = {0, 0, 0};
             // The offset skips the 40-byte bitmap header, 13 rows of 272 bytes and 50 pixels of 3
             // bytes: 40 + 3536 + 150 = 3726. Exactly one pixel turns black, hence the count of 1
             // in the message.
             p.put(p.bitmap(0x2000, 40 + 13 * 272 + 50 * 3), black, 3);
         }, "bitmap 0x2000: 1 pure black pixels lie inside the artwork"},
    };
    Patchable p;
    for (const Breakage& c : cases) {
        // Without the reset, edits would pile up and a case could pass on a problem left by an
        // earlier one.
        p.reset();
        c.apply(p);
        const preview::InspectResult r = preview::inspect_module(p.copy().data(), p.copy().size());
        bool named = false;
        // One matching problem is enough, because a single edit may rightly cause further
        // problems.
        for (const std::string& s : r.problems) named = named || says(s, c.expected);
        EXPECT_TRUE(named) << c.name << ": expected a problem mentioning \"" << c.expected << "\", got:\n" << all_problems(r);
    }
}

// Truncated and corrupted copies: every one is read to the end; a copy that
// cannot be read as a module says why.
TEST(Inspect, SurvivesDamagedCopies) {
    const auto copies = preview::damaged_copies(module_bytes(), 300);
    // Stops here when there are too few copies, since the loop below would pass without having
    // checked much.
    ASSERT_GE(copies.size(), 250u);
    for (const preview::DamagedCopy& c : copies) {
        const preview::InspectResult r = preview::inspect_module(c.bytes.data(), c.bytes.size());
        // A copy that is still readable may have no problems, as the damage can fall on bytes that
        // no check looks at.
        if (!r.readable) {
            EXPECT_FALSE(r.problems.empty()) << c.what << ": unreadable without a reason";
        }
        // A file cut short always shows: its sections or resources run past its end.
        if (c.what.rfind("truncated", 0) == 0) {
            // rfind from position 0 can match only at the very start, so this is a prefix test. It
            // applies to readable copies too, which the check above leaves out.
            EXPECT_FALSE(r.problems.empty()) << c.what << ": no problem reported";
        }
    }
}

}  // namespace
