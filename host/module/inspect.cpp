/*
 * Walks a parsed module from its two exports through the gauge table to the gauges' names, element
 * chains, calibration tables, failure lists and mouse areas, writing a description to out_ and
 * departures from the expected layout to the problem list. The walkers leave notes in shared
 * members: address spans in records_, bitmap references in bitmap_uses_ and callback addresses in
 * routine_sets_. The checks that compare records with one another use those notes and so run after
 * the walk. Many failed checks just add a problem; the walk stops where the next record cannot be
 * located or sized.
 */
#include "host/module/inspect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "common/text.h"
#include "gauges/geometry.h"
#include "host/pixels/dib.h"
#include "common/pe_image.h"
#include "module/layout.h"

namespace preview {

namespace {

using pe::u32;
using layout::Field;
namespace L = layout;
namespace gh = layout::gauge_header;
namespace eh = layout::element_header;
namespace nd = layout::needle;
namespace cp = layout::calibration_point;
namespace fe = layout::failure_entry;
namespace ma = layout::mouse_area;
namespace lk = layout::linkage;
namespace ie = layout::import_entry;

// Ceilings for lists that end in a null or zero entry, so that a module lacking the ending entry
// still gets a finite walk.
constexpr int max_gauges = 64;
constexpr int max_chain = 64;
constexpr int max_list = 64;
// 64 shifted left by 20 is 67,108,864 bytes. bitmaps() compares the size a resource claims with
// this before it allocates a buffer.
constexpr uint32_t max_bitmap_bytes = 64u << 20;


using common::hex;

// An address in a message: all eight digits.
std::string addr(uint32_t v) { return hex(v, 8); }

// Copies the bytes because a double inside a byte buffer need not sit on the boundary that a
// double pointer requires.
double f64(const uint8_t* b) {
    double d;
    std::memcpy(&d, b, 8);
    return d;
}

// Keeps the 32 bits and reads them as signed, so coordinates can be negative: 0xFFFFFFFF becomes
// -1.
int32_t i32(const uint8_t* b) { return int32_t(u32(b)); }

// A field of a record read into memory (layout::u32 and i32 read those of a
// record at a pointer).
uint32_t u32(const std::vector<uint8_t>& b, Field f) { return L::u32(b.data(), f); }

bool all_zero(const uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}
bool all_zero(const uint8_t* b, Field f) { return all_zero(b + f.offset, f.width); }

// Whether a gauge of this name carries a failure list: each of the module's
// gauges but "Blank" does (gauges/geometry.h), and so does any other.
bool has_failure_list(const std::string& name) {
    for (const geometry::Gauge& g : geometry::gauges)
        if (name == g.name) return g.has_failures;
    return true;
}

// A stretch of the image claimed by a record, kept for overlaps(). `what` names the record in
// messages and is also how overlaps() recognises calibration tables, so its wording matters.
// `gauge` is the owner's name, empty for ImportTable and Linkage.
struct RecordSpan {
    uint32_t va;
    uint32_t size;
    std::string what;
    std::string gauge;
};

// One element's reference to a bitmap, checked once the resources have been decoded. `ox` and `oy`
// are the element's offset, which must fall inside that bitmap.
struct BitmapUse {
    uint32_t id;
    std::string where;
    bool needle;
    int32_t ox, oy;
};

// Holds the state of one inspection. It keeps references to the image and the result, so both must
// outlive it. run() does not clear the collected spans, names and routine sets, so a second call
// would see those of the first.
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
    // Paired by index with routine_owners_, which names the gauge a set came from. The index is
    // not that of the gauge table, because a header that cannot be read adds no entry.
    std::vector<std::vector<uint32_t>> routine_sets_;
    std::vector<std::string> routine_owners_;
    std::set<std::string> names_;

    void problem(const std::string& p) { r_.problems.push_back(p); }

    // Copies a record of `n` bytes at address `va`; names it in a problem if
    // it does not lie wholly in the image.
    bool record(uint32_t va, size_t n, std::vector<uint8_t>& buf, const std::string& where, const std::string& field) {
        // Sized and zeroed before the read, so the buffer has n bytes even when the result is
        // false. Callers must still stop on false, since those zeros say nothing about the module.
        buf.assign(n, 0);
        if (pe_.read_va(va, buf.data(), n)) return true;
        problem(where + ": " + field + " " + addr(va) + " points outside the image (" + std::to_string(n) + "-byte record)");
        return false;
    }
    void aligned(uint32_t va, uint32_t to, const std::string& where, const std::string& field) {
        // Needs a nonzero `to`. Address 0x1006 against a 4-byte boundary leaves 2 and is reported,
        // but the caller goes on reading the record.
        if (va % to) problem(where + ": " + field + " " + addr(va) + " is not on a " + std::to_string(to) + "-byte boundary");
    }
    void writable(uint32_t va, const std::string& where) {
        const auto rva = pe_.rva_of(va);
        const pe::Section* s = rva ? pe_.section_of(*rva) : nullptr;
        // An address that belongs to no section passes silently here; whether its bytes can be
        // read is for record() to say.
        if (s && !s->writable()) problem(where + " at " + addr(va) + " lies in read-only section " + s->name);
    }
    bool code(uint32_t va) const {
        const auto rva = pe_.rva_of(va);
        const pe::Section* s = rva ? pe_.section_of(*rva) : nullptr;
        // An address without a section counts as not being code.
        return s && s->executable();
    }
    void routine(uint32_t va, const std::string& where, const std::string& field) {
        if (!code(va)) problem(where + ": " + field + " " + addr(va) + " is not an address in the module's code");
    }
    void zero(const uint8_t* b, Field f, const std::string& where) {
        if (!all_zero(b, f)) problem(where + ": " + f.name + " is not zero");
    }
    // as_hex changes how the two numbers are printed, not how they are compared.
    void expect_u32(uint32_t got, uint32_t want, const std::string& where, const std::string& field, bool as_hex = false) {
        if (got != want)
            problem(where + ": " + field + " is " + (as_hex ? hex(got) : std::to_string(got)) + ", expected " +
                    (as_hex ? hex(want) : std::to_string(want)));
    }
    // Called after the bytes have been read successfully, so the spans that overlaps() compares
    // lie in the image.
    void span(uint32_t va, size_t size, const std::string& what, const std::string& gauge) {
        records_.push_back({va, uint32_t(size), what, gauge});
    }

    void import_table(uint32_t rva);
    std::vector<uint32_t> linkage(uint32_t rva);
    void gauge(int index, uint32_t va);
    void chain(const std::string& g, uint32_t header_va, uint32_t list_va, bool wants_failures, uint32_t& failures_seen);
    void failure_list(const std::string& g, const std::string& where, uint32_t va);
    void mouse_areas(const std::string& g, const std::string& where, uint32_t va);
    void needle(const std::string& g, const std::string& where, uint32_t va, const uint8_t* b);
    void overlaps();
    void bitmaps();
};

void Inspector::run() {
    out_ << "image: PE32 " << (pe_.is_dll() ? "DLL" : "program") << ", image base "
         << addr(pe_.image_base()) << ", " << pe_.image_size() << " bytes mapped\n";
    for (const pe::Section& s : pe_.sections())
        out_ << "  section " << s.name << " at RVA " << hex(s.virtual_address) << ", " << s.virtual_size << " bytes, "
             << (s.executable() ? "code" : s.writable() ? "writable data" : "read-only data") << "\n";
    for (const std::string& w : pe_.warnings()) problem(w);
    out_ << "exports:";
    for (const pe::Export& e : pe_.exports()) out_ << " " << e.name << " (ordinal " << e.ordinal << ")";
    out_ << "\n";
    const auto it = pe_.export_rva("ImportTable");
    const auto lk = pe_.export_rva("Linkage");
    // Both exports are needed to go further. If both are missing, the message names Linkage.
    if (!it || !lk) {
        problem(std::string("the module exports no ") + (!lk ? "Linkage" : "ImportTable"));
        return;
    }
    // Says that both exports were found, not that the records behind them are right; the checks
    // below may still add problems.
    r_.readable = true;
    if (!pe_.is_dll()) problem("image: not a DLL (file characteristics lack " + hex(pe::Image::dll_flag) + ")");
    import_table(*it);
    const std::vector<uint32_t> table = linkage(*lk);
    // Must come before the checks that follow: gauge() fills the routine sets, the spans and the
    // bitmap references that they compare.
    for (size_t i = 0; i < table.size(); ++i) gauge(int(i), table[i]);
    // The first header that could be read is the reference. If that one is the odd one out of
    // three, the other two are reported instead.
    for (size_t i = 1; i < routine_sets_.size(); ++i)
        if (routine_sets_[i] != routine_sets_[0])
            problem(routine_owners_[i] + ": routines differ from those of " + routine_owners_[0]);
    overlaps();
    bitmaps();
    r_.text = out_.str();
}

void Inspector::import_table(uint32_t rva) {
    // An export is given relative to the image base, while pointers inside records are full
    // addresses. Adding the base puts both in one form, which overlaps() needs for sorting: base
    // 0x10000000 and RVA 0x2000 give 0x10002000.
    const uint32_t va = pe_.image_base() + rva;
    std::vector<uint8_t> b;
    if (!record(va, L::import_table::size, b, "ImportTable", "export")) return;
    span(va, L::import_table::size, "ImportTable", "");
    const uint8_t* e0 = b.data();
    const uint8_t* e1 = b.data() + ie::size;
    out_ << "ImportTable at " << addr(va) << ": entry 0 entry_id " << hex(u32(e0, ie::entry_id)) << " table "
         << addr(u32(e0, ie::table)) << "; entry 1 entry_id " << hex(u32(e1, ie::entry_id)) << " table "
         << addr(u32(e1, ie::table)) << "\n";
    aligned(va, L::import_table::alignment, "ImportTable", "address");
    writable(va, "ImportTable");
    expect_u32(u32(e0, ie::entry_id), L::host_service_table_id, "ImportTable entry 0", ie::entry_id.name, true);
    expect_u32(u32(e0, ie::table), 0, "ImportTable entry 0", ie::table.name, true);
    expect_u32(u32(e1, ie::entry_id), 0, "ImportTable entry 1", ie::entry_id.name, true);
    expect_u32(u32(e1, ie::table), 0, "ImportTable entry 1", ie::table.name, true);
}

std::vector<uint32_t> Inspector::linkage(uint32_t rva) {
    std::vector<uint32_t> gauges;
    const uint32_t va = pe_.image_base() + rva;
    std::vector<uint8_t> b;
    // Reads the fixed part alone. The gauge table has no stored length, so it is read entry by
    // entry below until its null.
    if (!record(va, lk::fixed_size, b, "Linkage", "export")) return gauges;
    out_ << "Linkage at " << addr(va) << ": module_id " << hex(u32(b, lk::module_id)) << ", init_routine "
         << addr(u32(b, lk::init_routine)) << ", deinit_routine " << addr(u32(b, lk::deinit_routine))
         << ", module_flags " << u32(b, lk::module_flags) << ", module_status " << u32(b, lk::module_status)
         << ", module_version " << hex(u32(b, lk::module_version)) << "\n";
    writable(va, "Linkage");
    aligned(va, L::address_width, "Linkage", "address");
    expect_u32(u32(b, lk::module_id), L::module_id, "Linkage", lk::module_id.name, true);
    routine(u32(b, lk::init_routine), "Linkage", lk::init_routine.name);
    routine(u32(b, lk::deinit_routine), "Linkage", lk::deinit_routine.name);
    expect_u32(u32(b, lk::module_flags), 0, "Linkage", lk::module_flags.name);
    expect_u32(u32(b, lk::module_status), 0, "Linkage", lk::module_status.name);
    expect_u32(u32(b, lk::module_version), L::module_version, "Linkage", lk::module_version.name, true);
    bool ended = false;
    // Runs one past max_gauges so that a table of exactly 64 gauges can still show its null at
    // index 64. A nonnull entry there is not collected, and the loop ends with `ended` false.
    for (int i = 0; i <= max_gauges; ++i) {
        uint8_t e[4];
        if (!pe_.read_va(va + lk::gauge_entry(uint32_t(i)), e, L::address_width)) {
            problem("Linkage: gauge_table runs outside the image before its null entry");
            break;
        }
        if (u32(e) == 0) {
            ended = true;
            // The span includes the null entry, hence i + 1: with 3 gauges the null is at index 3
            // and the span ends where index 4 would start.
            span(va, lk::gauge_entry(uint32_t(i + 1)), "Linkage", "");
            break;
        }
        if (i == max_gauges) break;
        gauges.push_back(u32(e));
    }
    if (!ended && gauges.size() > size_t(max_gauges - 1))
        problem("Linkage: gauge_table has no null entry within " + std::to_string(max_gauges) + " entries");
    out_ << "gauge table: " << gauges.size() << " gauge" << (gauges.size() == 1 ? "" : "s") << "\n";
    if (ended && gauges.empty()) problem("Linkage: the gauge table is empty (its first entry is null)");
    // Entries collected before a failure are still returned, so those gauges are inspected even
    // when the table's end was not found.
    return gauges;
}

void Inspector::gauge(int index, uint32_t va) {
    // Problems go by the table index until the gauge's name has been read; `where` then switches
    // to the name.
    std::string where = "gauge table entry " + std::to_string(index);
    std::vector<uint8_t> b;
    if (!record(va, gh::size, b, where, "GaugeHeader")) return;
    std::string name = "?";
    const uint32_t name_va = u32(b, gh::gauge_name);
    const auto name_rva = pe_.rva_of(name_va);
    // A failed lookup does not end the inspection: the name stays "?" and the rest of the header
    // is still checked.
    const auto s = name_rva ? pe_.string_at(*name_rva, 64) : std::nullopt;
    if (!s) {
        problem(where + ": " + gh::gauge_name.name + " " + addr(name_va) + " is not a NUL-terminated string in the image");
    } else {
        name = *s;
        bool printable = !name.empty();
        // Accepts 0x20 to 0x7E. Bytes from 0x80 up fail whether char is signed or not: as
        // negatives they fall below 0x20, as positives they are not under 0x7F.
        for (char c : name) printable = printable && c >= 0x20 && c < 0x7F;
        if (!printable) problem(where + ": gauge_name is empty or not printable ASCII");
        // insert() gives false in `second` when the name is already in the set, so a repeated name
        // is reported for the later gauge, not the first.
        if (!names_.insert(name).second) problem(where + ": gauge_name \"" + name + "\" is used by an earlier gauge");
        aligned(name_va, gh::name_alignment, where + " \"" + name + "\"", gh::gauge_name.name);
        // The extra byte is the terminating NUL: a name of 5 characters claims 6 bytes.
        span(name_va, uint32_t(name.size() + 1), "name string \"" + name + "\"", name);
    }
    const std::string g = name;
    where = "gauge \"" + name + "\"";
    span(va, gh::size, where + " GaugeHeader", g);
    out_ << "\n" << where << " (entry " << index << "), GaugeHeader at " << addr(va) << ": header_version "
         << u32(b, gh::header_version) << ", elements " << addr(u32(b, gh::elements)) << ", default_size "
         << u32(b, gh::default_size) << ", mouse_areas " << addr(u32(b, gh::mouse_areas)) << "\n  routines:";
    aligned(va, gh::alignment, where, "GaugeHeader address");
    writable(va, where + " GaugeHeader");
    expect_u32(u32(b, gh::header_version), L::header_version, where, gh::header_version.name);
    std::vector<uint32_t> routines;
    for (uint32_t i = 0; i < gh::routine_count; ++i) {
        const uint32_t rv = u32(b, gh::routine(i));
        routines.push_back(rv);
        out_ << " " << addr(rv);
        routine(rv, where, "routines[" + std::to_string(i) + "]");
    }
    out_ << "\n";
    routine_sets_.push_back(routines);
    routine_owners_.push_back(where);
    zero(b.data(), gh::zero_28, where);
    zero(b.data(), gh::zero_30, where);
    zero(b.data(), gh::zero_54, where);
    if (u32(b, gh::default_size) == 0) problem(where + ": default_size is 0");
    // chain() sets this to the first nonnull failure-list address it accepts. Zero afterwards
    // means there is no list to walk; otherwise the list is read once, however many elements point
    // at it.
    uint32_t failures = 0;
    chain(g, va, u32(b, gh::elements), has_failure_list(name), failures);
    if (failures) failure_list(g, where, failures);
    mouse_areas(g, where, u32(b, gh::mouse_areas));
}

// Follows the linked elements from the header. A round reads an ElementList, takes its first entry
// as the element, checks that element and goes on from its next_elements pointer, where null is
// the normal end. `holder` and `field` name the record and field that supplied the current
// pointer, so a bad pointer is reported where it is stored.
void Inspector::chain(const std::string& g, uint32_t header_va, uint32_t list_va, bool wants_failures,
                      uint32_t& failures_seen) {
    const std::string gw = "gauge \"" + g + "\"";
    std::set<uint32_t> visited;
    std::string field = "elements";
    std::string holder = gw;
    for (int idx = 1;; ++idx) {
        // The 64th element is still inspected; the message comes when its next pointer leads on to
        // a 65th.
        if (idx > max_chain) {
            problem(gw + ": element chain is longer than " + std::to_string(max_chain) + " elements");
            return;
        }
        std::vector<uint8_t> list;
        // Concerns the header's own pointer: a null next_elements has already returned at the
        // bottom of the previous round.
        if (list_va == 0) {
            problem(holder + ": " + field + " is null");
            return;
        }
        if (!record(list_va, L::element_list::size, list, holder, field)) return;
        aligned(list_va, L::element_list::alignment, holder, field);
        span(list_va, L::element_list::size, "ElementList", g);
        const uint32_t element = u32(&list[0]);
        if (element == 0) {
            problem(holder + ": " + field + " " + addr(list_va) + " is an empty ElementList");
            return;
        }
        // A second entry is reported but not followed; the walk continues with the first.
        if (u32(&list[4]) != 0)
            problem(holder + ": " + field + " " + addr(list_va) + " holds more than one element (second entry " +
                    addr(u32(&list[4])) + " where the null belongs)");
        const std::string where = gw + " element " + std::to_string(idx);
        // insert() fails for an address already seen, which breaks a cycle: a chain A, B, A stops
        // at its third step instead of running on to max_chain.
        if (!visited.insert(element).second) {
            problem(where + ": the chain loops back to an earlier element (" + holder + " " + field + ")");
            return;
        }
        // The common header is read first because its type decides how long the whole record is; a
        // second read then fetches the full size.
        std::vector<uint8_t> h;
        if (!record(element, eh::size, h, holder, field + " entry")) return;
        const uint32_t type = u32(h, eh::element_type);
        // The first element must be the face and later ones needles. An element of the other known
        // kind is reported, then still checked as the kind its type claims.
        const bool is_face = idx == 1;
        const bool known = type == L::element_static_image || type == L::element_needle;
        const std::string kind = type == L::element_static_image ? "StaticImageElement"
                                 : type == L::element_needle     ? "NeedleElement"
                                                                 : "element";
        const std::string w = where + " (" + kind + ")";
        if (is_face && type != L::element_static_image)
            problem(w + ": element_type is " + std::to_string(type) + ", the root element must be " +
                    std::to_string(L::element_static_image) + " (face)");
        if (!is_face && type != L::element_needle)
            problem(w + ": element_type is " + std::to_string(type) + ", expected " + std::to_string(L::element_needle) +
                    " (needle)");
        // An unknown type gives no record size to read, so the chain ends here and later elements
        // are not inspected.
        if (!known) return;
        const size_t size = type == L::element_static_image ? L::static_image::size : nd::size;
        std::vector<uint8_t> b;
        if (!record(element, size, b, holder, field + " entry")) return;
        span(element, size, w, g);
        out_ << "  ElementList " << addr(list_va) << ": " << addr(element) << ", " << addr(u32(&list[4])) << "\n";
        const uint8_t* e = b.data();
        const int32_t px = i32(e, eh::x_of(eh::position)), py = i32(e, eh::y_of(eh::position));
        const int32_t ox = i32(e, eh::x_of(eh::offset)), oy = i32(e, eh::y_of(eh::offset));
        out_ << "  element " << idx << ": " << kind << " at " << addr(element) << ": resource_id "
             << hex(u32(e, eh::resource_id)) << ", position (" << px << ", " << py << "), offset (" << ox << ", " << oy
             << "), image_flags " << hex(u32(e, eh::image_flags)) << ", failures " << addr(u32(e, eh::failures)) << "\n";
        aligned(element, type == L::element_static_image ? L::static_image::alignment : nd::alignment, w, "address");
        writable(element, w);
        auto pair = [](int32_t x, int32_t y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; };
        if (is_face) {
            if (px != L::face_x || py != L::face_y)
                problem(w + ": position is " + pair(px, py) + ", expected " + pair(L::face_x, L::face_y));
            if (ox != L::face_offset_x || oy != L::face_offset_y)
                problem(w + ": offset is " + pair(ox, oy) + ", expected " + pair(L::face_offset_x, L::face_offset_y));
        }
        expect_u32(u32(e, eh::image_flags), type == L::element_static_image ? L::face_image_flags : L::needle_image_flags,
                   w, eh::image_flags.name, true);
        zero(e, eh::previous_position, w);
        // An element points back at one header, so an element reached from two gauges can match at
        // most one of them.
        if (u32(e, eh::gauge) != header_va)
            problem(w + ": gauge " + addr(u32(e, eh::gauge)) + " is not its own GaugeHeader " + addr(header_va));
        zero(e, eh::previous_element, w);
        zero(e, eh::special_flags, w);
        zero(e, eh::reserved, w);
        // Every element points at its gauge's one failure list; the elements
        // of a gauge without one (only "Blank") all hold null.
        const uint32_t failures = u32(e, eh::failures);
        // The first nonnull address becomes the reference for the rest of the chain, so if that
        // one is wrong, later elements with the right address are the ones reported. Where no list
        // is wanted, the address is not stored, and gauge() therefore does not walk it.
        if (!wants_failures) {
            if (failures) problem(w + ": failures " + addr(failures) + " is not null; " + gw + " has no failure list");
        } else if (!failures) {
            problem(w + ": failures is null; every element of " + gw + " points at the gauge's failure list");
        } else if (!failures_seen) {
            failures_seen = failures;
        } else if (failures != failures_seen) {
            problem(w + ": failures " + addr(failures) + " is not the gauge's one failure list " + addr(failures_seen));
        }
        // Saved for bitmaps(), since the resources are decoded after the chains have been walked.
        bitmap_uses_.push_back({u32(e, eh::resource_id), w, type == L::element_needle, ox, oy});
        if (type == L::element_static_image)
            zero(e, L::static_image::host_owned, w);
        else
            needle(g, w, element, e);
        const uint32_t next = u32(e, eh::next_elements);
        if (next == 0) return;
        list_va = next;
        holder = w;
        field = "next_elements";
    }
}

// Checks what a needle has beyond the common element header, then its calibration table. `b` must
// hold a whole needle record, which chain() has read before the call.
void Inspector::needle(const std::string& g, const std::string& w, uint32_t, const uint8_t* b) {
    const uint32_t cal = u32(b, nd::calibration), count = u32(b, nd::calibration_count);
    out_ << "    token " << u32(b, nd::token) << ", calibration " << addr(cal) << " (" << count
         << " rows), max_turn_rate " << i32(b, nd::max_turn_rate) << ", value_cb " << addr(u32(b, nd::value_cb)) << "\n";
    for (const Field f : {nd::host_ptr, nd::var_type, nd::value, nd::previous_value, nd::zero_58, nd::host_owned,
                          nd::zero_e4, nd::zero_e8})
        zero(b, f, w);
    if (i32(b, nd::max_turn_rate) != L::max_turn_rate)
        problem(w + ": max_turn_rate is " + std::to_string(i32(b, nd::max_turn_rate)) + ", expected " +
                std::to_string(L::max_turn_rate));
    routine(u32(b, nd::value_cb), w, nd::value_cb.name);
    if (count < L::min_calibration_count || count > L::max_calibration_count) {
        problem(w + ": calibration_count is " + std::to_string(count) + ", expected " +
                std::to_string(L::min_calibration_count) + " to " + std::to_string(L::max_calibration_count));
        // A count outside the expected range does not by itself stop the reading; the rows are
        // still listed unless the count is 0 or above 64. The ceiling also keeps the table size
        // computed below small.
        if (count == 0 || count > 64) return;
    }
    if (cal == 0) {
        problem(w + ": calibration is null");
        return;
    }
    std::vector<uint8_t> t;
    // The message repeats the count because too large a count can push a table with a good address
    // past the end of the image.
    if (!record(cal, cp::size * count, t, w, "calibration (with calibration_count " + std::to_string(count) + ")"))
        return;
    aligned(cal, cp::alignment, w, nd::calibration.name);
    span(cal, cp::size * count, w + " calibration table", g);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* row = &t[cp::size * i];
        const double value = L::f64(row, cp::value), degrees = L::f64(row, cp::degrees);
        out_ << "      row " << i + 1 << ": point (" << i32(row, eh::x_of(cp::point)) << ", "
             << i32(row, eh::y_of(cp::point)) << "), value " << common::number(value, 17) << "\n";
        const std::string rw = w + " calibration row " + std::to_string(i + 1);
        if (!std::isfinite(value)) problem(rw + ": value " + common::number(value, 17) + " is not a finite number");
        // Tests the bytes, not the number, so -0.0 is reported too: it compares equal to 0.0 but
        // has its sign bit set.
        if (!all_zero(row, cp::degrees)) problem(rw + ": degrees is " + common::number(degrees, 17) + ", expected 0.0");
    }
}

// Reads one entry at a time because the length is known only on meeting key 0. The text is
// gathered on the way and printed at that point, so a list without an end shows up in the problems
// but not in the description.
void Inspector::failure_list(const std::string& g, const std::string& where, uint32_t va) {
    aligned(va, 4, where, "failures");
    std::string text;
    for (int i = 0; i < max_list; ++i) {
        uint8_t e[fe::size];
        if (!pe_.read_va(va + fe::size * uint32_t(i), e, sizeof e)) {
            problem(where + ": failures " + addr(va) + " runs outside the image before its ending entry (key 0)");
            return;
        }
        const uint32_t key = u32(e, fe::key), action = u32(e, fe::action);
        text += " (" + std::to_string(key) + ", " + std::to_string(action) + ", " + std::to_string(u32(e, fe::reserved)) + ")";
        const std::string ew = where + ": failures entry " + std::to_string(i + 1);
        // Entries past the length of the standard list have nothing to be compared with; their
        // reserved field is still checked.
        if (uint32_t(i) < L::failure_list_entries) {
            const L::FailureValue& want = L::standard_failures[i];
            if (key != want.key || action != want.action)
                problem(ew + " is (" + std::to_string(key) + ", " + std::to_string(action) + "), the standard list has (" +
                        std::to_string(want.key) + ", " + std::to_string(want.action) + ")");
        }
        if (u32(e, fe::reserved)) problem(ew + " reserved is not zero");
        if (key == 0) {
            // The ending entry belongs to the span: an end at index 2 claims three entries.
            span(va, fe::size * uint32_t(i + 1), "failure list", g);
            out_ << "  failures at " << addr(va) << ":" << text << "\n";
            return;
        }
    }
    problem(where + ": failures " + addr(va) + " has no ending entry (key 0) within " + std::to_string(max_list) + " entries");
}

// Works like failure_list(), with kind 0 as the ending record. Null is handled here because
// gauge() passes the pointer on unchecked, while it calls failure_list() only with a nonzero
// address.
void Inspector::mouse_areas(const std::string& g, const std::string& where, uint32_t va) {
    if (va == 0) {
        problem(where + ": mouse_areas is null");
        return;
    }
    aligned(va, 4, where, "mouse_areas");
    std::string text;
    for (int i = 0; i < max_list; ++i) {
        uint8_t m[ma::size];
        if (!pe_.read_va(va + ma::size * uint32_t(i), m, sizeof m)) {
            problem(where + ": mouse_areas " + addr(va) + " runs outside the image before its ending record (kind 0)");
            return;
        }
        const uint32_t kind = u32(m, ma::kind), help = u32(m, ma::help_id);
        const int32_t cursor = i32(m, ma::cursor);
        text += " (kind " + std::to_string(kind) + ", cursor " + std::to_string(cursor) + ", help_id " +
                std::to_string(help) + ")";
        // The standard list; every box empty, every cursor the same, no
        // flags, events or handlers.
        const std::string mw = where + ": mouse_areas record " + std::to_string(i + 1);
        if (uint32_t(i) < L::mouse_area_list_entries) {
            const L::MouseAreaValue& want = L::standard_mouse_areas[i];
            if (kind != want.kind || help != want.help_id)
                problem(mw + " has kind " + std::to_string(kind) + " and help_id " + std::to_string(help) +
                        ", the standard list has " + std::to_string(want.kind) + " and " + std::to_string(want.help_id));
        }
        // This and the next two checks apply to the ending record as well, since the test for kind
        // 0 comes after them.
        if (!all_zero(m, ma::box)) problem(mw + " box is not 0, 0, 0, 0");
        if (cursor != L::mouse_cursor)
            problem(mw + " cursor is " + std::to_string(cursor) + ", expected " + std::to_string(L::mouse_cursor));
        // One test runs from the flags field to the record's last byte, so it depends on the
        // fields in the message lying there.
        if (!all_zero(m + ma::flags.offset, ma::size - ma::flags.offset))
            problem(mw + " flags, event_id, handler or handler_data is not zero");
        if (kind == 0) {
            span(va, ma::size * uint32_t(i + 1), "mouse-area list", g);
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
    // Ordered by address and then by size. The pair search further down needs this order to know
    // when it can stop.
    std::sort(v.begin(), v.end(), [](const RecordSpan& a, const RecordSpan& b) {
        return a.va != b.va ? a.va < b.va : a.size < b.size;
    });
    // Several pairs can produce the same text, as when three gauges' records share one place; a
    // text is reported once.
    std::set<std::string> reported;
    // A table whose count is short leaves its last rows behind it, claimed
    // by no record: a further row right after a calibration table.
    for (size_t i = 0; i < v.size(); ++i) {
        const RecordSpan& t = v[i];
        if (t.what.find("calibration table") == std::string::npos) continue;
        // Widened to 64 bits so that a table ending at the top of the address space does not wrap
        // round to a small number.
        const uint64_t end = uint64_t(t.va) + t.size;
        // Starts at the end of a possible further row and is pulled back by a record that begins
        // inside that stretch. For a table ending at 0x2000, a record at 0x2008 leaves a gap of 8
        // bytes, too little for a row, so the table is skipped.
        uint64_t next = end + cp::size;
        for (const RecordSpan& o : v)
            if (o.va >= end && o.va < next) next = o.va;
        if (next - end < cp::size) continue;
        uint8_t row[cp::size];
        // Zeros are taken for padding, not a lost row. The range test comes first because the cast
        // would wrap an address beyond 32 bits.
        if (end > 0xFFFFFFFFu || !pe_.read_va(uint32_t(end), row, sizeof row) || all_zero(row, sizeof row)) continue;
        // Cuts off the suffix that needle() added, leaving the element's name for the message.
        const std::string owner = t.what.substr(0, t.what.size() - std::string(" calibration table").size());
        problem(owner + ": calibration_count " + std::to_string(t.size / cp::size) +
                " leaves out a further row at " + addr(uint32_t(end)) + " (point (" + std::to_string(i32(row)) + ", " +
                std::to_string(i32(row + 4)) + "), value " + common::number(f64(row + 8), 17) + "), which no record claims");
    }
    for (size_t i = 0; i + 1 < v.size(); ++i) {
        const RecordSpan& a = v[i];
        // Because of the sorting, the first record that starts at or after the end of `a` ends the
        // search. With `a` at 0x100 for 0x20 bytes, a record at 0x11F overlaps and one at 0x120
        // does not.
        for (size_t j = i + 1; j < v.size() && v[j].va < uint64_t(a.va) + a.size; ++j) {
            const RecordSpan& b = v[j];
            std::string p;
            // An identical span is reported when the gauges differ, whether or not the two names
            // agree. Spans that intersect without being identical are reported even within one
            // gauge. Two needles of one gauge can therefore share a calibration table without a
            // message.
            if (a.va == b.va && a.size == b.size && a.what == b.what) {
                if (a.gauge != b.gauge) p = a.what + " at " + addr(a.va) + " is shared by gauges \"" + a.gauge + "\" and \"" + b.gauge + "\"";
            } else if (a.va == b.va && a.size == b.size && a.gauge != b.gauge) {
                p = a.what + " at " + addr(a.va) + " is shared with " + b.what;
            } else if (!(a.va == b.va && a.size == b.size)) {
                p = a.what + " at " + addr(a.va) + " (" + std::to_string(a.size) + " bytes) overlaps " + b.what + " at " + addr(b.va);
            }
            if (!p.empty() && reported.insert(p).second) problem(p);
        }
    }
}

// Decodes the bitmap resources, then checks the references that chain() saved. `decoded` and
// `errors` are both keyed by resource id, which lets the second loop tell an unreadable bitmap
// from a missing one.
void Inspector::bitmaps() {
    std::map<uint32_t, Bitmap> decoded;
    std::map<uint32_t, std::string> errors;
    out_ << "\nbitmaps:\n";
    for (const pe::ResourceEntry& e : pe_.resources()) {
        if (e.type != L::bitmap_resource_type) continue;
        const std::string w = "bitmap " + hex(e.id);
        std::string err;
        Bitmap bm;
        DibInfo info;
        if (e.size > max_bitmap_bytes) {
            err = "resource size " + std::to_string(e.size) + " is too large";
        } else {
            std::vector<uint8_t> data(e.size);
            // parse_dib() runs only after both calls succeed, so it is not handed a buffer that is
            // still zeros.
            if (!pe_.in_file(e.data_rva, e.size) || !pe_.read(e.data_rva, data.data(), data.size()))
                err = "data at RVA " + hex(e.data_rva) + " (" + std::to_string(e.size) + " bytes) is not stored in the file";
            else
                err = parse_dib(data.data(), data.size(), bm, &info);
        }
        if (e.language != L::bitmap_language)
            problem(w + ": language is " + std::to_string(e.language) + ", expected " + std::to_string(L::bitmap_language));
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
        // When an id occurs more than once, as with several languages, the first readable entry is
        // kept. The move must stay last because bm is used above.
        if (!decoded.count(e.id)) decoded.emplace(e.id, std::move(bm));
    }
    for (const BitmapUse& u : bitmap_uses_) {
        auto it = decoded.find(u.id);
        // `decoded` is consulted before `errors`, so an id with one readable entry passes even if
        // another entry under that id failed.
        if (it == decoded.end()) {
            if (!errors.count(u.id)) problem(u.where + ": resource_id " + hex(u.id) + " names no bitmap resource");
            else problem(u.where + ": resource_id " + hex(u.id) + " names an unreadable bitmap");
            continue;
        }
        const Bitmap& bm = it->second;
        // Valid offsets run from 0 to one less than the size: in a 100 x 40 bitmap (99, 39) passes
        // and (100, 39) is reported.
        if (u.ox < 0 || u.oy < 0 || u.ox >= bm.width || u.oy >= bm.height)
            problem(u.where + ": offset (" + std::to_string(u.ox) + ", " + std::to_string(u.oy) + ") lies outside its bitmap " +
                    hex(u.id) + " (" + std::to_string(bm.width) + " x " + std::to_string(bm.height) + ")");
    }
}

}  // namespace

// An empty string from parse() means success. On failure its message becomes the sole problem and
// no inspection runs. Otherwise a temporary Inspector fills `r` through the reference it holds.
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
