// The shared helpers in common/ that other tests rely on to judge the module:
// a stack-balance check that never fires would pass every routine.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/fpu.h"
#include "common/json.h"
#include "common/random.h"
#include "common/stack.h"
#include "common/surround.h"
#include "common/text.h"

namespace {

extern "C" {
// Small inputs with known answers are fed to the shared helpers, mostly as tables whose rows fail
// independently. The six functions here are samples for common::esp_drift: the stdcall ones pop
// their own arguments and the cdecl ones leave them, so the check is shown both to stay quiet and
// to fire. Bitmaps drawn as text exercise the hole counter, and fixed literals pin the random
// generator, hex, clipping, number and JSON output. The tests share no variables, but the
// esp_drift calls all run on one x87 register stack, whose top is compared before and after.
__attribute__((noinline, stdcall)) uint32_t callee_pops_none() { return 1; }
__attribute__((noinline, stdcall)) uint32_t callee_pops_two(uint32_t a, uint32_t b) { return a - b; }
__attribute__((noinline, cdecl)) uint32_t caller_pops_one(uint32_t a) { return a; }
__attribute__((noinline, cdecl)) uint32_t caller_pops_two(uint32_t a, uint32_t b) { return a - b; }
// In 32-bit code a double is returned in st(0) and not in eax, so a case using this function has
// to say Returns::x87.
__attribute__((noinline, stdcall)) double x87_callee_pops(uint32_t a) { return a * 0.5; }
__attribute__((noinline, cdecl)) double x87_caller_pops(uint32_t a) { return a * 0.5; }
}

TEST(Common, EspDriftTellsWhoPopsTheArguments) {
    using common::Returns;
    struct Case {
        const char* name;
        const void* fn;
        std::vector<uint32_t> args;
        Returns returns;
        // Bytes left on the stack after the call: 4 for each 32-bit argument the callee did not
        // pop, so two cdecl arguments give 8.
        int32_t want;
    } cases[] = {
        {"stdcall, no arguments", (const void*)callee_pops_none, {}, Returns::integer, 0},
        {"stdcall, two arguments", (const void*)callee_pops_two, {5, 3}, Returns::integer, 0},
        {"cdecl, one argument", (const void*)caller_pops_one, {5}, Returns::integer, 4},
        {"cdecl, two arguments", (const void*)caller_pops_two, {5, 3}, Returns::integer, 8},
        {"stdcall, x87 result", (const void*)x87_callee_pops, {5}, Returns::x87, 0},
        {"cdecl, x87 result", (const void*)x87_caller_pops, {5}, Returns::x87, 4},
    };
    // Mask 0x3800 picks bits 11-13 of the status word, the index of the register stack's top,
    // which each push lowers by one modulo 8.
    const uint16_t top_before = common::x87_status() & 0x3800;
    for (const Case& c : cases) {
        int32_t got = 0;
        // A braced list has its length fixed in the source, so each argument count needs its own
        // branch. The default branch passes exactly two; a case with three would lose its last.
        switch (c.args.size()) {
            case 0: got = common::esp_drift(c.fn, {}, c.returns); break;
            case 1: got = common::esp_drift(c.fn, {c.args[0]}, c.returns); break;
            default: got = common::esp_drift(c.fn, {c.args[0], c.args[1]}, c.returns); break;
        }
        EXPECT_EQ(got, c.want) << c.name;
    }
    // Nine x87 results more than the register stack holds: each was popped.
    for (int i = 0; i < 9; ++i) common::esp_drift((const void*)x87_callee_pops, {1}, Returns::x87);
    // Eleven x87 calls lie between the two readings, two from the table and nine from the loop.
    // One leaked result per call would move the top by 11 mod 8 = 3; a total that is a multiple of
    // eight would go unnoticed.
    EXPECT_EQ(common::x87_status() & 0x3800, top_before) << "x87 stack top moved: results left on the FPU stack";
}

// Pixels marked '#' are drawn, '.' are surround.
int enclosed(const std::vector<std::string>& rows) {
    // An empty list has no rows[0], so the width falls back to 0. Every row must be as long as the
    // first, which alone sets the width.
    const int h = int(rows.size()), w = h ? int(rows[0].size()) : 0;
    return common::enclosed_surround_pixels(w, h, [&](int x, int y) { return rows[y][x] == '.'; });
}

TEST(Common, EnclosedSurroundPixels) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        // Counts pixels, not holes: a hole of two and a hole of one give 3. Only the four direct
        // neighbours connect, so in the diagonal case the pixel at x 1, y 2 stays enclosed
        // although surround touches its corners.
        int want;
    } cases[] = {
        {"empty bitmap", {}, 0},
        {"all surround", {"...", "..."}, 0},
        {"all drawn", {"###", "###"}, 0},
        {"one hole in a ring", {".....", ".###.", ".#.#.", ".###.", "....."}, 1},
        {"a hole reached only diagonally stays enclosed", {"....", ".##.", "#.#.", "##.."}, 1},
        {"a bay open to the right edge", {"####", "#...", "####"}, 0},
        {"a bay open to the bottom edge", {"#.#", "#.#", "#.#"}, 0},
        {"two holes, one of two pixels", {"#######", "#..#.##", "#######"}, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(enclosed(c.rows), c.want) << c.name;
}

TEST(Common, SplitMix64AndHex) {
    common::SplitMix64 rng{0};
    // The generator's first three outputs for seed 0, in order, since each next() advances the
    // state.
    const uint64_t want[] = {0xE220A8397B1DCDAFull, 0x6E789E6AA1B965F4ull, 0x06C45D188009454Full};
    for (uint64_t w : want) EXPECT_EQ(common::hex(rng.next(), 16), common::hex(w, 16));
    // No unsigned number is below 0, so a bound of zero has to be answered specially, with 0.
    EXPECT_EQ(rng.below(0), 0u) << "below(0)";
    for (int i = 0; i < 100; ++i) EXPECT_LT(rng.below(7), 7u);

    struct Case {
        uint64_t v;
        // A minimum width, not a limit: 0x13 with 8 is padded with zeros, while 0xABCDEF with 2
        // keeps all six digits.
        int digits;
        const char* want;
    } cases[] = {
        {0, 0, "0x0"}, {0x13, 0, "0x13"}, {0x13, 8, "0x00000013"}, {0xABCDEF, 2, "0xABCDEF"},
        {~0ull, 0, "0xFFFFFFFFFFFFFFFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(common::hex(c.v, c.digits), c.want);
}

// Quoted text cut for a message: at most the budget in characters, the mark
// included, never inside a UTF-8 character; numbers as %g and %.*f write them.
TEST(Common, MessageText) {
    struct Case {
        const char* name;
        std::string got, want;
    };
    const std::string forty(40, 'a'), forty_one(41, 'a');
    // The mark counts towards the budget: 41 letters cut to 40 leave 37 plus three dots, and a
    // one-character mark with a budget of 5 leaves four letters. The literal "ab\xc3\xa9" ends
    // before "defgh" because a hex escape would otherwise swallow the d.
    const Case cases[] = {
        {"short text whole", common::clip("RPM", 40), "RPM"},
        {"at the budget, whole", common::clip(forty, 40), forty},
        {"one past the budget, cut with the mark", common::clip(forty_one, 40), std::string(37, 'a') + "..."},
        {"a two-byte character kept whole at the cut", common::clip("ab\xc3\xa9" "defgh", 6), "ab\xc3\xa9..."},
        {"characters counted, not bytes", common::clip("\xc3\xa9\xc3\xa9\xc3\xa9", 3), "\xc3\xa9\xc3\xa9\xc3\xa9"},
        {"a one-character mark", common::clip("abcdefgh", 5, "\xe2\x80\xa6"), "abcd\xe2\x80\xa6"},
        {"empty", common::clip("", 4), ""},
        {"lower: ASCII only", common::lower("Pelkad.GAU \xc3\x89"), "pelkad.gau \xc3\x89"},
        {"six digits", common::number(1489.454545), "1489.45"},
        {"seventeen digits read back", common::number(0.1, 17), "0.10000000000000001"},
        {"large, with exponent", common::number(1e6), "1e+06"},
        {"one decimal", common::fixed(22.9146, 1), "22.9"},
        {"two decimals", common::fixed(12.5, 2), "12.50"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(Common, JsonWriter) {
    struct Case {
        const char* name;
        std::string got, want;
    };
    json::Writer j;
    j.open('{').field("name", "AS").field("scale", 1.5).field("count", 3).field("big", 4294967295u);
    j.field("ok", true).key("none").null().key("rows").open('[').value(1).open('[').close(']');
    j.open('{').close('}').value(-0.0).close(']').field("last", 0.1).close('}');
    // Fixed decimals change more than the length: -0.0 loses its sign and becomes 0.000, whereas
    // the compact writer gives -0. Integers such as 7 get no decimals.
    json::Writer spaced(json::Style{", ", ": ", 3});
    spaced.open('[').value(2.0).value(-0.0).value(-1.23456).value(7).open('{').field("k", 1.0).close('}').close(']');
    // JSON has no NaN or infinity, so both are expected as null.
    const Case cases[] = {
        {"compact object", j.str(),
         R"({"name":"AS","scale":1.5,"count":3,"big":4294967295,"ok":true,"none":null,"rows":[1,[],{},-0],"last":0.10000000000000001})"},
        {"spaced, three decimals", spaced.str(), R"([2.000, 0.000, -1.235, 7, {"k": 1.000}])"},
        {"quotes, backslash, control characters", json::quote("a\"b\\c\n\x01\xc3\xa9"),
         "\"a\\\"b\\\\c\\u000a\\u0001\xc3\xa9\""},
        {"NaN", json::number(std::nan("")), "null"},
        {"infinity", json::number(-INFINITY), "null"},
        {"round trip", json::number(0.1 + 0.2), "0.30000000000000004"},
        {"whole number", json::number(16384), "16384"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
