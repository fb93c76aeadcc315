/*
 * Checks a PE module image against the gauge layout that this code expects and collects a text
 * listing together with a list of problems. A check that fails adds a problem and the walk goes on
 * wherever the bytes can still be read, so one pass can report many faults. The walk starts at two
 * exports, follows the gauge table to each gauge header, and from there to its element chain,
 * failure list and mouse areas. On the way it notes address ranges, bitmap uses and routine sets
 * in shared members. The comparison of routine sets, the overlap check and the bitmap check read
 * those members, so they have to run after the last gauge.
 */
#include "host/inspect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "common/text.h"
#include "host/dib.h"
#include "host/pe_image.h"

namespace preview {

namespace {

using pe::u32;

// These three caps bound walks whose length is set by data in the image, so a table or chain with
// no end mark still stops.
constexpr int max_gauges = 64;
constexpr int max_chain = 64;
constexpr int max_list = 64;
// 64 MiB, or 67108864 bytes. The size in a resource entry is compared with this before a buffer of
// that size is allocated.
constexpr uint32_t max_bitmap_bytes = 64u << 20;

// Record sizes and the offsets of their fields.
constexpr size_t gauge_header_size = 200, element_header_size = 60, static_image_size = 96, needle_size = 236;
// A calibration point is two 32-bit integers and two doubles (8 + 16 = 24), a failure entry three
// 32-bit words (12), and a mouse area a kind, a 16-byte box, a cursor, a help id and 16 further
// bytes (4 + 16 + 4 + 4 + 16 = 44).
constexpr size_t calibration_point_size = 24, failure_entry_size = 12, mouse_area_size = 44;

using common::hex;

// The width is fixed at eight digits, so 0x1000 prints as 0x00001000; that is ten characters and
// the NUL, which fit in the buffer.
std::string addr(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// Seventeen significant digits are enough to tell any two doubles apart, at the price of output
// such as 0.10000000000000001 for 0.1.
std::string num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Copied with memcpy because `b` points into a byte buffer and need not be aligned for a double.
double f64(const uint8_t* b) {
    double d;
    std::memcpy(&d, b, 8);
    return d;
}

// Reinterprets the unsigned word as signed, so 0xFFFFFFFF gives -1, the value expected of a
// mouse-area cursor.
int32_t i32(const uint8_t* b) { return int32_t(u32(b)); }

bool all_zero(const uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

// One address range claimed by a record, kept for overlaps(). `what` is more than message text:
// overlaps() compares it to decide whether two claims are the same record, and finds calibration
// tables by the words at its end. `gauge` is the owner's name, empty for the module-wide
// ImportTable and Linkage.
struct RecordSpan {
    uint32_t va;
    uint32_t size;
    std::string what;
    std::string gauge;
};

// A reference from an element to a bitmap resource, with the offset that must fall inside that
// bitmap. It is stored during the chain walk because the bitmaps are decoded later.
struct BitmapUse {
    uint32_t id;
    std::string where;
    bool needle;
    int32_t ox, oy;
};

// Holds references to the image and the result, so both must outlive it. The collecting members
// are not cleared between runs, so an instance serves for one run().
class Inspector {
public:
    Inspector(const pe::Image& image, InspectResult& result) : pe_(image), r_(result) {}
    void run();

private:
    const pe::Image& pe_;
    InspectResult& r_;
    std::ostringstream out_;
    std::vector<RecordSpan> records_;
    std::vector<BitmapUse> bitmap_uses_;
    // Runs parallel to routine_owners_: the same index in both belongs to the same gauge, so they
    // must be appended to together.
    std::vector<std::vector<uint32_t>> routine_sets_;
    std::vector<std::string> routine_owners_;
    std::set<std::string> names_;

    void problem(const std::string& p) { r_.problems.push_back(p); }

    // Copies a record of `n` bytes at address `va`; names it in a problem if
    // it does not lie wholly in the image.
    bool record(uint32_t va, size_t n, std::vector<uint8_t>& buf, const std::string& where, const std::string& field) {
        // Sized and zeroed before the read, so the buffer has `n` bytes whatever the outcome;
        // callers index fixed offsets into it.
        buf.assign(n, 0);
        if (pe_.read_va(va, buf.data(), n)) return true;
        problem(where + ": " + field + " " + addr(va) + " points outside the image (" + std::to_string(n) + "-byte record)");
        return false;
    }
    void aligned(uint32_t va, uint32_t to, const std::string& where, const std::string& field) {
        if (va % to) problem(where + ": " + field + " " + addr(va) + " is not on a " + std::to_string(to) + "-byte boundary");
    }
    // An address that maps to no section raises no problem here. The callers have already read the
    // record through record(), which reports addresses outside the image.
    void writable(uint32_t va, const std::string& where) {
        const auto rva = pe_.rva_of(va);
        const pe::Section* s = rva ? pe_.section_of(*rva) : nullptr;
        if (s && !s->writable()) problem(where + " at " + addr(va) + " lies in read-only section " + s->name);
    }
    // False both for an address in a non-executable section and for one that maps to no section,
    // so routine() reports the two cases with the same message.
    bool code(uint32_t va) const {
        const auto rva = pe_.rva_of(va);
        const pe::Section* s = rva ? pe_.section_of(*rva) : nullptr;
        return s && s->executable();
    }
    void routine(uint32_t va, const std::string& where, const std::string& field) {
        if (!code(va)) problem(where + ": " + field + " " + addr(va) + " is not an address in the module's code");
    }
    void zero(const uint8_t* b, size_t n, const std::string& where, const std::string& field) {
        if (!all_zero(b, n)) problem(where + ": " + field + " is not zero");
    }
    void expect_u32(uint32_t got, uint32_t want, const std::string& where, const std::string& field, bool as_hex = false) {
        if (got != want)
            problem(where + ": " + field + " is " + (as_hex ? hex(got) : std::to_string(got)) + ", expected " +
                    (as_hex ? hex(want) : std::to_string(want)));
    }
    // Claims a range for the overlap check. Call it only for a record whose bytes were read, with
    // its full size including any end entry, since overlaps() treats the range as occupied.
    void span(uint32_t va, size_t size, const std::string& what, const std::string& gauge) {
        records_.push_back({va, uint32_t(size), what, gauge});
    }

    void import_table(uint32_t rva);
    std::vector<uint32_t> linkage(uint32_t rva);
    void gauge(int index, uint32_t va);
    void chain(const std::string& g, uint32_t header_va, uint32_t list_va, uint32_t& failures_seen, bool& failures_set);
    void failure_list(const std::string& g, const std::string& where, uint32_t va);
    void mouse_areas(const std::string& g, const std::string& where, uint32_t va);
    void needle(const std::string& g, const std::string& where, uint32_t va, const uint8_t* b);
    void overlaps();
    void bitmaps();
};

void Inspector::run() {
    out_ << "image: PE32 " << ((pe_.characteristics() & 0x2000) ? "DLL" : "program") << ", image base "
         << addr(pe_.image_base()) << ", " << pe_.image_size() << " bytes mapped\n";
    for (const pe::Section& s : pe_.sections())
        out_ << "  section " << s.name << " at RVA " << hex(s.virtual_address) << ", " << s.virtual_size << " bytes, "
             << (s.executable() ? "code" : s.writable() ? "writable data" : "read-only data") << "\n";
    // The parser's own warnings become problems first, ahead of those found by the walk.
    for (const std::string& w : pe_.warnings()) problem(w);
    out_ << "exports:";
    for (const pe::Export& e : pe_.exports()) out_ << " " << e.name << " (ordinal " << e.ordinal << ")";
    out_ << "\n";
    const auto it = pe_.export_rva("ImportTable");
    const auto lk = pe_.export_rva("Linkage");
    // Both exports are needed. If both are absent, the message names Linkage alone.
    if (!it || !lk) {
        problem(std::string("the module exports no ") + (!lk ? "Linkage" : "ImportTable"));
        return;
    }
    // Set as soon as both exports are found and before their contents are checked, so a readable
    // module may still have problems.
    r_.readable = true;
    if (!(pe_.characteristics() & 0x2000)) problem("image: not a DLL (file characteristics lack 0x2000)");
    import_table(*it);
    const std::vector<uint32_t> table = linkage(*lk);
    for (size_t i = 0; i < table.size(); ++i) gauge(int(i), table[i]);
    // The first gauge whose header could be read is the reference. Gauges with an unreadable
    // header add no set, so an index here need not match the gauge table entry.
    for (size_t i = 1; i < routine_sets_.size(); ++i)
        if (routine_sets_[i] != routine_sets_[0])
            problem(routine_owners_[i] + ": routines differ from those of " + routine_owners_[0]);
    overlaps();
    bitmaps();
    r_.text = out_.str();
}

// Expects two 8-byte entries of an id and a table address: the first with id 0x0F and a null
// table, the second all zero. Nothing is followed from here, so a wrong value is reported and the
// inspection continues.
void Inspector::import_table(uint32_t rva) {
    // Exports are given as RVAs while the record helpers take full addresses: with image base
    // 0x10000000, RVA 0x3000 becomes 0x10003000.
    const uint32_t va = pe_.image_base() + rva;
    std::vector<uint8_t> b;
    if (!record(va, 16, b, "ImportTable", "export")) return;
    span(va, 16, "ImportTable", "");
    out_ << "ImportTable at " << addr(va) << ": entry 0 entry_id " << hex(u32(&b[0])) << " table " << addr(u32(&b[4]))
         << "; entry 1 entry_id " << hex(u32(&b[8])) << " table " << addr(u32(&b[12])) << "\n";
    aligned(va, 8, "ImportTable", "address");
    writable(va, "ImportTable");
    expect_u32(u32(&b[0]), 0x0F, "ImportTable entry 0", "entry_id", true);
    expect_u32(u32(&b[4]), 0, "ImportTable entry 0", "table", true);
    expect_u32(u32(&b[8]), 0, "ImportTable entry 1", "entry_id", true);
    expect_u32(u32(&b[12]), 0, "ImportTable entry 1", "table", true);
}

// Returns the gauge header addresses in table order, without the ending null. The result is empty
// if the fixed 0x18-byte part cannot be read, and holds the entries found so far if the table runs
// out of the image.
std::vector<uint32_t> Inspector::linkage(uint32_t rva) {
    std::vector<uint32_t> gauges;
    const uint32_t va = pe_.image_base() + rva;
    std::vector<uint8_t> b;
    if (!record(va, 0x18, b, "Linkage", "export")) return gauges;
    out_ << "Linkage at " << addr(va) << ": module_id " << hex(u32(&b[0])) << ", init_routine " << addr(u32(&b[4]))
         << ", deinit_routine " << addr(u32(&b[8])) << ", module_flags " << u32(&b[12]) << ", module_status "
         << u32(&b[16]) << ", module_version " << hex(u32(&b[20])) << "\n";
    writable(va, "Linkage");
    aligned(va, 4, "Linkage", "address");
    expect_u32(u32(&b[0]), 0x13, "Linkage", "module_id", true);
    routine(u32(&b[4]), "Linkage", "init_routine");
    routine(u32(&b[8]), "Linkage", "deinit_routine");
    expect_u32(u32(&b[12]), 0, "Linkage", "module_flags");
    expect_u32(u32(&b[16]), 0, "Linkage", "module_status");
    expect_u32(u32(&b[20]), 0x800, "Linkage", "module_version", true);
    bool ended = false;
    // Runs one step past the limit so that 64 gauges followed by a null at index 64 are accepted.
    for (int i = 0; i <= max_gauges; ++i) {
        uint8_t e[4];
        if (!pe_.read_va(va + 0x18 + 4 * i, e, 4)) {
            problem("Linkage: gauge_table runs outside the image before its null entry");
            break;
        }
        if (u32(e) == 0) {
            ended = true;
            // The table directly follows the 0x18-byte fixed part, so both are claimed as one
            // range. With two gauges the null is at i = 2 and the range is 24 + 12 = 36 bytes.
            span(va, 0x18 + 4 * (i + 1), "Linkage", "");
            break;
        }
        // A 65th non-null entry is not returned, so the list stays at 64 and the test after the
        // loop reports the missing null.
        if (i == max_gauges) break;
        gauges.push_back(u32(e));
    }
    if (!ended && gauges.size() > size_t(max_gauges - 1))
        problem("Linkage: gauge_table has no null entry within " + std::to_string(max_gauges) + " entries");
    out_ << "gauge table: " << gauges.size() << " gauge" << (gauges.size() == 1 ? "" : "s") << "\n";
    return gauges;
}

// Reads one header, records what the later comparisons need, then hands over to chain(),
// failure_list() and mouse_areas(). An unreadable header ends the work on this gauge, but run()
// goes on with the next.
void Inspector::gauge(int index, uint32_t va) {
    std::string where = "gauge table entry " + std::to_string(index);
    std::vector<uint8_t> b;
    if (!record(va, gauge_header_size, b, where, "GaugeHeader")) return;
    std::string name = "?";
    const uint32_t name_va = u32(&b[0x04]);
    const auto name_rva = pe_.rva_of(name_va);
    // If no string is found, the name stays "?" and the rest of the header is still checked under
    // that label.
    const auto s = name_rva ? pe_.string_at(*name_rva, 64) : std::nullopt;
    if (!s) {
        problem(where + ": gauge_name " + addr(name_va) + " is not a NUL-terminated string in the image");
    } else {
        name = *s;
        bool printable = !name.empty();
        // Holds for signed and unsigned char alike: a byte from 0x80 up is negative and fails the
        // first test, or is above 0x7E and fails the second.
        for (char c : name) printable = printable && c >= 0x20 && c < 0x7F;
        if (!printable) problem(where + ": gauge_name is empty or not printable ASCII");
        if (!names_.insert(name).second) problem(where + ": gauge_name \"" + name + "\" is used by an earlier gauge");
        aligned(name_va, 4, where + " \"" + name + "\"", "gauge_name");
        span(name_va, uint32_t(name.size() + 1), "name string \"" + name + "\"", name);
    }
    // From here on the gauge is identified by name, both in messages and as the owner of its
    // ranges.
    const std::string g = name;
    where = "gauge \"" + name + "\"";
    span(va, gauge_header_size, where + " GaugeHeader", g);
    out_ << "\n" << where << " (entry " << index << "), GaugeHeader at " << addr(va) << ": header_version "
         << u32(&b[0]) << ", elements " << addr(u32(&b[8])) << ", default_size " << u32(&b[0x2C]) << ", mouse_areas "
         << addr(u32(&b[0x50])) << "\n  routines:";
    aligned(va, 8, where, "GaugeHeader address");
    writable(va, where + " GaugeHeader");
    expect_u32(u32(&b[0]), 800, where, "header_version");
    std::vector<uint32_t> routines;
    // Seven addresses fill 0x0C to 0x27, the last one starting at 0x0C + 4 * 6 = 0x24, so the
    // field checked at 0x28 comes right after them.
    for (int i = 0; i < 7; ++i) {
        const uint32_t rv = u32(&b[0x0C + 4 * i]);
        routines.push_back(rv);
        out_ << " " << addr(rv);
        routine(rv, where, "routines[" + std::to_string(i) + "]");
    }
    out_ << "\n";
    routine_sets_.push_back(routines);
    routine_owners_.push_back(where);
    zero(&b[0x28], 4, where, "field at 0x28");
    zero(&b[0x30], 32, where, "fields at 0x30..0x4F");
    // 0x54 + 116 = 0xC8, which is 200, so this check ends exactly at the end of the header.
    zero(&b[0x54], 116, where, "fields at 0x54..0xC7");
    if (u32(&b[0x2C]) == 0) problem(where + ": default_size is 0");
    uint32_t failures = 0;
    bool failures_set = false;
    // Elements hold the failure list address, not the header, so chain() passes back the one it
    // found. The list is then walked once per gauge, however many elements point to it.
    chain(g, va, u32(&b[0x08]), failures, failures_set);
    if (failures) failure_list(g, where, failures);
    mouse_areas(g, where, u32(&b[0x50]));
}

// Follows the links header, ElementList, element, next ElementList and so on until an element's
// next pointer at 0x28 is null. The first element must be the face and later ones needles.
// `holder` and `field` name the pointer being followed, so a bad address is reported against the
// record that contains it.
void Inspector::chain(const std::string& g, uint32_t header_va, uint32_t list_va, uint32_t& failures_seen, bool& failures_set) {
    const std::string gw = "gauge \"" + g + "\"";
    std::set<uint32_t> visited;
    std::string field = "elements";
    std::string holder = gw;
    for (int idx = 1;; ++idx) {
        if (idx > max_chain) {
            problem(gw + ": element chain is longer than " + std::to_string(max_chain) + " elements");
            return;
        }
        std::vector<uint8_t> list;
        // A null here is the header's own `elements` pointer; a null next pointer ends the loop
        // further down as the normal end of the chain.
        if (list_va == 0) {
            problem(holder + ": " + field + " is null");
            return;
        }
        if (!record(list_va, 8, list, holder, field)) return;
        aligned(list_va, 4, holder, field);
        span(list_va, 8, "ElementList", g);
        const uint32_t element = u32(&list[0]);
        if (element == 0) {
            problem(holder + ": " + field + " " + addr(list_va) + " is an empty ElementList");
            return;
        }
        // Each list should hold one element and a null. An extra entry is reported but not
        // followed.
        if (u32(&list[4]) != 0)
            problem(holder + ": " + field + " " + addr(list_va) + " holds more than one element (second entry " +
                    addr(u32(&list[4])) + " where the null belongs)");
        const std::string where = gw + " element " + std::to_string(idx);
        // Keyed by the element's address and not the list's, so a second list that leads back to a
        // known element is caught as well.
        if (!visited.insert(element).second) {
            problem(where + ": the chain loops back to an earlier element (" + holder + " " + field + ")");
            return;
        }
        std::vector<uint8_t> h;
        // Read in two steps: the 60-byte header gives the type, and the type decides whether the
        // whole record is 96 or 236 bytes.
        if (!record(element, element_header_size, h, holder, field + " entry")) return;
        const uint32_t type = u32(&h[0]);
        const bool is_face = idx == 1;
        const std::string kind = type == 0 ? "StaticImageElement" : type == 1 ? "NeedleElement" : "element";
        const std::string w = where + " (" + kind + ")";
        if (is_face && type != 0) problem(w + ": element_type is " + std::to_string(type) + ", the root element must be 0 (face)");
        if (!is_face && type != 1) problem(w + ": element_type is " + std::to_string(type) + ", expected 1 (needle)");
        // The size of an unknown type is not known, so the walk ends. A known type in the wrong
        // place, such as a needle as root, is reported above and then checked by its own layout.
        if (type > 1) return;
        const size_t size = type == 0 ? static_image_size : needle_size;
        std::vector<uint8_t> b;
        if (!record(element, size, b, holder, field + " entry")) return;
        span(element, size, w, g);
        out_ << "  ElementList " << addr(list_va) << ": " << addr(element) << ", " << addr(u32(&list[4])) << "\n";
        out_ << "  element " << idx << ": " << kind << " at " << addr(element) << ": resource_id " << hex(u32(&b[4]))
             << ", position (" << i32(&b[8]) << ", " << i32(&b[12]) << "), offset (" << i32(&b[0x18]) << ", "
             << i32(&b[0x1C]) << "), image_flags " << hex(u32(&b[0x30])) << ", failures " << addr(u32(&b[0x2C])) << "\n";
        aligned(element, 8, w, "address");
        writable(element, w);
        if (is_face) {
            if (i32(&b[8]) != 9 || i32(&b[12]) != 0)
                problem(w + ": position is (" + std::to_string(i32(&b[8])) + ", " + std::to_string(i32(&b[12])) + "), expected (9, 0)");
            if (i32(&b[0x18]) != 0 || i32(&b[0x1C]) != 0)
                problem(w + ": offset is (" + std::to_string(i32(&b[0x18])) + ", " + std::to_string(i32(&b[0x1C])) + "), expected (0, 0)");
        }
        expect_u32(u32(&b[0x30]), type == 0 ? 0x01 : 0x83, w, "image_flags", true);
        zero(&b[0x10], 8, w, "previous_position");
        // Each element points back to the header of its gauge. An element copied from another
        // gauge without changing this field shows up here.
        if (u32(&b[0x20]) != header_va)
            problem(w + ": gauge " + addr(u32(&b[0x20])) + " is not its own GaugeHeader " + addr(header_va));
        zero(&b[0x24], 4, w, "previous_element");
        zero(&b[0x34], 4, w, "special_flags");
        zero(&b[0x38], 4, w, "reserved");
        const uint32_t failures = u32(&b[0x2C]);
        // The first element sets the list address and later ones must agree, with null accepted on
        // any element. With null on the face, X on the first needle and Y on the second, X is
        // adopted and Y is reported.
        if (!failures_set) {
            failures_seen = failures;
            failures_set = true;
        } else if (failures != failures_seen && failures && failures_seen) {
            problem(w + ": failures " + addr(failures) + " is not the gauge's one failure list " + addr(failures_seen));
        } else if (!failures_seen && failures) {
            failures_seen = failures;  // the face has none, a needle does
        }
        bitmap_uses_.push_back({u32(&b[4]), w, type == 1, i32(&b[0x18]), i32(&b[0x1C])});
        // The face's remaining bytes, 60 + 36 = 96, belong to the host and must start as zero.
        if (type == 0)
            zero(&b[60], 36, w, "host-owned fields at 60..95");
        else
            needle(g, w, element, b.data());
        const uint32_t next = u32(&b[0x28]);
        if (next == 0) return;
        // Moves on to the next list and names this element's next_elements as the source for any
        // message about it.
        list_va = next;
        holder = w;
        field = "next_elements";
    }
}

// Checks the part of the record beyond the fields common to both kinds. `b` must hold all 236
// bytes, as the last check reads up to 0xE4 + 8 = 0xEC.
void Inspector::needle(const std::string& g, const std::string& w, uint32_t, const uint8_t* b) {
    const uint32_t cal = u32(b + 0x70), count = u32(b + 0x74);
    out_ << "    token " << u32(b + 0x3C) << ", calibration " << addr(cal) << " (" << count << " rows), max_turn_rate "
         << i32(b + 0x78) << ", value_cb " << addr(u32(b + 0xE0)) << "\n";
    zero(b + 0x40, 4, w, "source.host_ptr");
    zero(b + 0x44, 4, w, "source.var_type");
    zero(b + 0x48, 8, w, "source.value");
    zero(b + 0x50, 8, w, "source.previous_value");
    zero(b + 0x58, 24, w, "fields at 0x58..0x6F");
    zero(b + 0x7C, 100, w, "host-owned fields at 0x7C..0xDF");
    zero(b + 0xE4, 8, w, "fields at 0xE4..0xEB");
    if (i32(b + 0x78) != 6) problem(w + ": max_turn_rate is " + std::to_string(i32(b + 0x78)) + ", expected 6");
    routine(u32(b + 0xE0), w, "value_cb");
    // A count outside 2 to 5 is a problem, yet 1 or 6 to 64 rows are still read and listed. Zero
    // leaves nothing to read, and the upper bound keeps the table at 64 * 24 = 1536 bytes at most.
    if (count < 2 || count > 5) {
        problem(w + ": calibration_count is " + std::to_string(count) + ", expected 2 to 5");
        if (count == 0 || count > 64) return;
    }
    if (cal == 0) {
        problem(w + ": calibration is null");
        return;
    }
    std::vector<uint8_t> t;
    if (!record(cal, calibration_point_size * count, t, w, "calibration (with calibration_count " + std::to_string(count) + ")"))
        return;
    aligned(cal, 8, w, "calibration");
    span(cal, uint32_t(calibration_point_size * count), w + " calibration table", g);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* row = &t[calibration_point_size * i];
        const double value = f64(row + 8), degrees = f64(row + 16);
        out_ << "      row " << i + 1 << ": point (" << i32(row) << ", " << i32(row + 4) << "), value " << num(value) << "\n";
        const std::string rw = w + " calibration row " + std::to_string(i + 1);
        if (!std::isfinite(value)) problem(rw + ": value " + num(value) + " is not a finite number");
        // Tests the bytes and not the number, so -0.0 is reported too although it equals 0.0.
        if (!all_zero(row + 16, 8)) problem(rw + ": degrees is " + num(degrees) + ", expected 0.0");
    }
}

// Walks entries until one with key 0. The caller skips a null address, so `va` is not tested here.
// The listing line and the claimed range are produced only when the end is found.
void Inspector::failure_list(const std::string& g, const std::string& where, uint32_t va) {
    aligned(va, 4, where, "failures");
    std::string text;
    for (int i = 0; i < max_list; ++i) {
        uint8_t e[failure_entry_size];
        if (!pe_.read_va(va + uint32_t(failure_entry_size * i), e, sizeof e)) {
            problem(where + ": failures " + addr(va) + " runs outside the image before its ending entry (key 0)");
            return;
        }
        text += " (" + std::to_string(u32(e)) + ", " + std::to_string(u32(e + 4)) + ", " + std::to_string(u32(e + 8)) + ")";
        // The standard list: (20, 2), (10, 1), then the end.
        static constexpr uint32_t standard[3][2] = {{20, 2}, {10, 1}, {0, 0}};
        const std::string ew = where + ": failures entry " + std::to_string(i + 1);
        // Only the first three entries have a standard counterpart. If the list is (20, 2), (0,
        // 0), the second entry is reported against (10, 1) and the walk then ends there.
        if (i < 3 && (u32(e) != standard[i][0] || u32(e + 4) != standard[i][1]))
            problem(ew + " is (" + std::to_string(u32(e)) + ", " + std::to_string(u32(e + 4)) + "), the standard list has (" +
                    std::to_string(standard[i][0]) + ", " + std::to_string(standard[i][1]) + ")");
        if (u32(e + 8)) problem(ew + " reserved is not zero");
        // Tested last so that the ending entry goes through the checks above, and it counts in the
        // range: three entries claim 36 bytes.
        if (u32(e) == 0) {
            span(va, uint32_t(failure_entry_size * (i + 1)), "failure list", g);
            out_ << "  failures at " << addr(va) << ":" << text << "\n";
            return;
        }
    }
    problem(where + ": failures " + addr(va) + " has no ending entry (key 0) within " + std::to_string(max_list) + " entries");
}

// Works like failure_list(), with kind 0 as the end mark, but here null is itself a problem
// because a gauge is expected to have a list.
void Inspector::mouse_areas(const std::string& g, const std::string& where, uint32_t va) {
    if (va == 0) {
        problem(where + ": mouse_areas is null");
        return;
    }
    aligned(va, 4, where, "mouse_areas");
    std::string text;
    for (int i = 0; i < max_list; ++i) {
        uint8_t m[mouse_area_size];
        if (!pe_.read_va(va + uint32_t(mouse_area_size * i), m, sizeof m)) {
            problem(where + ": mouse_areas " + addr(va) + " runs outside the image before its ending record (kind 0)");
            return;
        }
        text += " (kind " + std::to_string(u32(m)) + ", cursor " + std::to_string(i32(m + 20)) + ", help_id " +
                std::to_string(u32(m + 24)) + ")";
        // The standard list: kind 1 with help 43814, kind 3, the end; every
        // box empty, every cursor -1, no flags, events or handlers.
        static constexpr uint32_t kinds[3] = {1, 3, 0}, helps[3] = {43814, 0, 0};
        const std::string mw = where + ": mouse_areas record " + std::to_string(i + 1);
        if (i < 3 && (u32(m) != kinds[i] || u32(m + 24) != helps[i]))
            problem(mw + " has kind " + std::to_string(u32(m)) + " and help_id " + std::to_string(u32(m + 24)) +
                    ", the standard list has " + std::to_string(kinds[i]) + " and " + std::to_string(helps[i]));
        // The box takes bytes 4 to 19, the cursor 20 to 23, the help id 24 to 27, and the last 16
        // bytes run to the end of the 44-byte record.
        if (!all_zero(m + 4, 16)) problem(mw + " box is not 0, 0, 0, 0");
        if (i32(m + 20) != -1) problem(mw + " cursor is " + std::to_string(i32(m + 20)) + ", expected -1");
        if (!all_zero(m + 28, 16)) problem(mw + " flags, event_id, handler or handler_data is not zero");
        if (u32(m) == 0) {
            span(va, uint32_t(mouse_area_size * (i + 1)), "mouse-area list", g);
            out_ << "  mouse_areas at " << addr(va) << ":" << text << "\n";
            return;
        }
    }
    problem(where + ": mouse_areas " + addr(va) + " has no ending record (kind 0) within " + std::to_string(max_list) + " records");
}

void Inspector::overlaps() {
    // Identical spans reached twice are one record; within a gauge that is
    // sharing by design (its failure list), across gauges it breaks ownership.
    std::vector<RecordSpan> v = records_;
    // Ordering by start address lets the pair loop below stop at the first record that begins at
    // or after the end of the current one.
    std::sort(v.begin(), v.end(), [](const RecordSpan& a, const RecordSpan& b) {
        return a.va != b.va ? a.va < b.va : a.size < b.size;
    });
    std::set<std::string> reported;
    // A table whose count is short leaves its last rows behind it, claimed
    // by no record: a further row right after a calibration table.
    for (size_t i = 0; i < v.size(); ++i) {
        const RecordSpan& t = v[i];
        if (t.what.find("calibration table") == std::string::npos) continue;
        // Kept in 64 bits so that a table near the top of the address space does not wrap round to
        // a low address.
        const uint64_t end = uint64_t(t.va) + t.size;
        // Looks for the nearest claimed record within one row of the table's end. A three-row
        // table at 0x1000 ends at 0x1048; a record at 0x1050 leaves 8 bytes, too few for a row,
        // while a free stretch up to 0x1060 is examined.
        uint64_t next = end + calibration_point_size;
        for (const RecordSpan& o : v)
            if (o.va >= end && o.va < next) next = o.va;
        if (next - end < calibration_point_size) continue;
        uint8_t row[calibration_point_size];
        // A row of zero bytes is taken as padding, not as a forgotten calibration point.
        if (end > 0xFFFFFFFFu || !pe_.read_va(uint32_t(end), row, sizeof row) || all_zero(row, sizeof row)) continue;
        const std::string owner = t.what.substr(0, t.what.size() - std::string(" calibration table").size());
        problem(owner + ": calibration_count " + std::to_string(t.size / calibration_point_size) +
                " leaves out a further row at " + addr(uint32_t(end)) + " (point (" + std::to_string(i32(row)) + ", " +
                std::to_string(i32(row + 4)) + "), value " + num(f64(row + 8)) + "), which no record claims");
    }
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        const RecordSpan& a = v[i];
        for (size_t j = i + 1; j < v.size() && v[j].va < uint64_t(a.va) + a.size; ++j) {
            const RecordSpan& b = v[j];
            std::string p;
            // The same range under the same description is one record reached twice, which is a
            // problem only between gauges.
            if (a.va == b.va && a.size == b.size && a.what == b.what) {
                if (a.gauge != b.gauge) p = a.what + " at " + addr(a.va) + " is shared by gauges \"" + a.gauge + "\" and \"" + b.gauge + "\"";
            } else if (a.va == b.va && a.size == b.size && a.gauge != b.gauge) {
                // The same range under different descriptions is reported only across gauges; two
                // needles of one gauge may point to the same calibration table.
                p = a.what + " at " + addr(a.va) + " is shared with " + b.what;
            } else if (!(a.va == b.va && a.size == b.size)) {
                // Ranges that differ but share bytes are reported whoever owns them: 96 bytes at
                // 0x2000 reach 0x2060, so a record at 0x2040 overlaps.
                p = a.what + " at " + addr(a.va) + " (" + std::to_string(a.size) + " bytes) overlaps " + b.what + " at " + addr(b.va);
            }
            if (!p.empty() && reported.insert(p).second) problem(p);
        }
    }
}

// Works in two passes: first it decodes each bitmap resource and remembers the image or the error
// by id, then it checks the elements' uses against both maps.
void Inspector::bitmaps() {
    std::map<uint32_t, Bitmap> decoded;
    std::map<uint32_t, std::string> errors;
    out_ << "\nbitmaps:\n";
    for (const pe::ResourceEntry& e : pe_.resources()) {
        // Type 2 is RT_BITMAP in the PE resource tree.
        if (e.type != 2) continue;
        const std::string w = "bitmap " + hex(e.id);
        std::string err;
        Bitmap bm;
        DibInfo info;
        if (e.size > max_bitmap_bytes) {
            err = "resource size " + std::to_string(e.size) + " is too large";
        } else {
            std::vector<uint8_t> data(e.size);
            // The check for file storage comes first, since an address can be mapped without
            // having bytes in the file.
            if (!pe_.in_file(e.data_rva, e.size) || !pe_.read(e.data_rva, data.data(), data.size()))
                err = "data at RVA " + hex(e.data_rva) + " (" + std::to_string(e.size) + " bytes) is not stored in the file";
            else
                err = parse_dib(data.data(), data.size(), bm, &info);
        }
        if (e.language != 1033) problem(w + ": language is " + std::to_string(e.language) + ", expected 1033");
        if (!err.empty()) {
            problem(w + ": " + err);
            errors[e.id] = err;
            out_ << "  " << hex(e.id) << ": unreadable (" << err << ")\n";
            continue;
        }
        const int enclosed = enclosed_black_pixels(bm);
        out_ << "  " << hex(e.id) << ": " << bm.width << " x " << bm.height << ", 24-bit, language " << e.language << ", "
             << e.size << " bytes" << (info.trailing_bytes ? " (" + std::to_string(info.trailing_bytes) + " after the rows)" : "")
             << ", enclosed pure black pixels " << enclosed << "\n";
        if (enclosed) problem(w + ": " + std::to_string(enclosed) + " pure black pixels lie inside the artwork, not in the surround");
        // An id can occur more than once, for instance in two languages. The first one that
        // decodes is kept for the offset checks, and the move comes last because the bitmap is
        // used above.
        if (!decoded.count(e.id)) decoded.emplace(e.id, std::move(bm));
    }
    for (const BitmapUse& u : bitmap_uses_) {
        auto it = decoded.find(u.id);
        // The decoded images are searched first, so an id with one readable and one unreadable
        // entry counts as readable.
        if (it == decoded.end()) {
            if (!errors.count(u.id)) problem(u.where + ": resource_id " + hex(u.id) + " names no bitmap resource");
            else problem(u.where + ": resource_id " + hex(u.id) + " names an unreadable bitmap");
            continue;
        }
        const Bitmap& bm = it->second;
        // Valid offsets run from 0 to one less than the size: in a bitmap 100 wide, 99 is accepted
        // and 100 is reported.
        if (u.ox < 0 || u.oy < 0 || u.ox >= bm.width || u.oy >= bm.height)
            problem(u.where + ": offset (" + std::to_string(u.ox) + ", " + std::to_string(u.oy) + ") lies outside its bitmap " +
                    hex(u.id) + " (" + std::to_string(bm.width) + " x " + std::to_string(bm.height) + ")");
    }
}

}  // namespace

// If the image cannot be parsed, the result holds that single problem and no inspection takes
// place. Otherwise a temporary Inspector fills `r` through its reference and is gone before `r` is
// returned.
InspectResult inspect_module(const uint8_t* data, size_t size) {
    InspectResult r;
    pe::Image image;
    const std::string err = image.parse(data, size);
    if (!err.empty()) {
        r.problems.push_back("not a module: " + err);
        return r;
    }
    Inspector(image, r).run();
    return r;
}

}  // namespace preview
