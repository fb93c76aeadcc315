/*
 * Turns a panel file's text into a checked model with a decoded background per window, and answers
 * questions about that model. Control runs from load_panel, which guards the path and size and
 * reads the bytes, to panel_from_text, which parses, checks, then fetches bitmaps through
 * read_bitmap_file and parse_bitmap_file. Failures travel as strings, "" meaning success: a
 * bitmap's failure becomes a warning in the problem list, while a panel that cannot be read ends
 * the load. The window queries and the report only read the finished model, and those asking for
 * our gauges need check_panel to have run.
 */
#include "host/panel/panel_load.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "common/text.h"
#include "host/sys/paths.h"

namespace preview {

namespace {

// The directory a typed path names its file in ("" for a bare name).
std::string directory_of(const std::string& path) {
    // The separator is kept, so "panels\a.cfg" gives "panels\" and a bare name gives "".
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Goes from the highest byte down, so the bytes 34 12 (hex) give 0x1234. There is no bounds test:
// the caller must have checked that `at + bytes` lies within `b`.
uint32_t little_endian(std::string_view b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + size_t(i)]);
    return v;
}

// The channel that `mask` selects in `v`, widened or narrowed to 8 bits.
uint8_t channel(uint32_t v, uint32_t mask) {
    // An empty mask has no lowest set bit, so the shift loop below would not end properly; the
    // channel reads as 0.
    if (!mask) return 0;
    int shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    const uint32_t top = mask >> shift;
    // 64 bits, because a wide mask times 255 would overflow 32. Adding half of `top` rounds to
    // nearest: with mask 0x7C00 `top` is 31, so a value of 16 gives (4080 + 15) / 31 = 132, and 31
    // gives 255.
    const uint64_t c = (v & mask) >> shift;
    return uint8_t((c * 255 + top / 2) / top);
}

std::string read_bitmap_file(const std::string& path, Bitmap& out) {
    // The most a bitmap of panel_limit x panel_limit at 32 bits holds, and its headers.
    const uint64_t most = uint64_t(panel_limit) * panel_limit * 4 + (1u << 16);
    // Tested before reading, so an oversized file is not pulled into memory. When no size is
    // available the test is skipped and the read itself decides.
    if (const auto size = file_size(path); size && *size > most)
        return "is " + std::to_string(*size) + " bytes, more than a bitmap of " + std::to_string(panel_limit) + " x " +
               std::to_string(panel_limit) + " pixels holds";
    std::string bytes;
    if (!read_whole_file(path, bytes)) return "cannot be read";
    return parse_bitmap_file(bytes, out);
}

}  // namespace

// A Windows bitmap file as paint programs write it: the file header, a
// BITMAPINFOHEADER or a later version of it, then 1, 4 or 8 bits through a
// colour table, or 16, 24 or 32 bits, optionally through bit masks; rows
// bottom-up, or top-down when the height is negative.
std::string parse_bitmap_file(std::string_view b, Bitmap& out) {
    if (b.size() < 14 || b.compare(0, 2, "BM") != 0) return "is not a bitmap file (.bmp)";
    // The header's own size is the four bytes at offset 14, so 18 bytes must be there before it is
    // read.
    if (b.size() < 18) return "is cut short in its header";
    const uint32_t header = little_endian(b, 14, 4);
    if (header == 12) return "has the 12-byte header of an OS/2 bitmap; save it as a Windows bitmap";
    if (header < 40) return "has a header of " + std::to_string(header) + " bytes; expected a Windows bitmap header of 40 or more";
    if (b.size() - 14 < header) return "is cut short in its header";  // not 14 + header, which a header size near 4 GiB wraps
    // The checks above guarantee 14 + 40 bytes, which covers every fixed field read here, the last
    // ending at offset 50.
    const int32_t width = int32_t(little_endian(b, 18, 4)), height = int32_t(little_endian(b, 22, 4));
    const uint32_t bits = little_endian(b, 28, 2), compression = little_endian(b, 30, 4), used = little_endian(b, 46, 4);
    if (compression == 1 || compression == 2) return "is compressed (RLE); save it uncompressed";
    if (compression == 4 || compression == 5) return std::string("holds a ") + (compression == 4 ? "JPEG" : "PNG") + " image; save it as a plain bitmap";
    if (compression != 0 && compression != 3) return "has compression " + std::to_string(compression) + "; save it uncompressed";
    // Later shifts and the pixel loop rely on `bits` being one of these six values.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "has " + std::to_string(bits) + " bits a pixel; save it with 24";
    if (compression == 3 && bits != 16 && bits != 32) return "has bit masks on " + std::to_string(bits) + " bits a pixel; save it with 24";
    // Negated in 64 bits, since the lowest 32-bit height has no positive counterpart in 32 bits.
    const int64_t rows = height < 0 ? -int64_t(height) : int64_t(height);
    const std::string size = std::to_string(width) + " x " + std::to_string(rows) + " pixels";
    if (width <= 0 || rows == 0) return "is " + size;
    // The limit also keeps the row arithmetic and the pixel allocation below within bounds.
    if (width > panel_limit || rows > panel_limit)
        return "is " + size + "; at most " + std::to_string(panel_limit) + " x " + std::to_string(panel_limit) + " are read";
    // Bit masks: in the header from its version 2 on, else just after it.
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (compression == 3) {
        // Both places come to the same offset: 14 bytes of file header and the first 40 of the
        // info header, whatever length the header states.
        const size_t at = 54;
        if (b.size() < at + 12) return "is cut short in its bit masks";
        for (int i = 0; i < 3; ++i) masks[i] = little_endian(b, at + 4 * size_t(i), 4);
    }
    std::vector<Rgb8> table;
    if (bits <= 8) {
        // A count of 0 means a full table, and one too large is cut to full: at 8 bits, 16 gives
        // 16 entries, while 0 or 300 gives 256.
        const size_t colours = used && used < (1u << bits) ? used : size_t(1) << bits;
        const size_t at = 14 + size_t(header);
        if (b.size() < at + 4 * colours) return "is cut short in its colour table";
        // Entries are four bytes, stored blue, green, red and one that is ignored.
        for (size_t i = 0; i < colours; ++i)
            table.push_back(Rgb8{uint8_t(b[at + 4 * i + 2]), uint8_t(b[at + 4 * i + 1]), uint8_t(b[at + 4 * i])});
    }
    // Rows are padded to a multiple of four bytes: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32
    // = 3 words, so 12 bytes rather than 9.
    const uint64_t row_bytes = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint64_t offset = little_endian(b, 10, 4), need = row_bytes * uint64_t(rows);
    // An offset past the end counts as holding nothing; a plain subtraction would wrap to a huge
    // number. Passing the next test is what lets the pixel loop read without bounds checks.
    const uint64_t holds = offset < b.size() ? b.size() - offset : 0;
    if (holds < need) return "is cut short: its rows need " + std::to_string(need) + " bytes, the file holds " + std::to_string(holds);
    // Built apart and moved out at the end, so `out` is untouched on failure. The pixels are
    // allocated only once the file is known to hold them.
    Bitmap bm;
    bm.width = width, bm.height = int(rows);
    bm.pixels.resize(size_t(width) * size_t(rows));
    for (int64_t y = 0; y < rows; ++y) {
        // For a bottom-up file of 3 rows, picture row 0 is stored row 2; a top-down file is read
        // in order.
        const size_t row = size_t(offset + uint64_t(height < 0 ? y : rows - 1 - y) * row_bytes);
        for (int x = 0; x < width; ++x) {
            Rgb8& p = bm.at(x, int(y));
            if (bits <= 8) {
                const size_t bit = size_t(x) * bits;
                const unsigned byte = static_cast<unsigned char>(b[row + bit / 8]);
                // The leftmost pixel sits in the high bits. At 4 bits, x = 2 starts at bit 8 and
                // shifts by 4 for the high half of byte 1; x = 3 shifts by 0 for the low half.
                const size_t index = byte >> (8 - bits - bit % 8) & ((1u << bits) - 1);
                // A shortened table can leave pixel values without an entry; they take the
                // surround colour instead of reading past its end.
                p = index < table.size() ? table[index] : surround;
            } else if (bits == 24) {
                const size_t at = row + size_t(x) * 3;
                p = Rgb8{uint8_t(b[at + 2]), uint8_t(b[at + 1]), uint8_t(b[at])};
            } else {
                const uint32_t v = little_endian(b, row + size_t(x) * (bits / 8), int(bits / 8));
                p = Rgb8{channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2])};
            }
        }
    }
    out = std::move(bm);
    return "";
}

// Subtracting the rectangle's corner makes the result relative to it: an extent starting at y = 15
// over a rectangle at y = 20 gives y = -5.
Box reach_of(const GaugeModel& m) {
    return Box{m.extent.x0 - m.rect.x0, m.extent.y0 - m.rect.y0, m.extent.width(), m.extent.height()};
}

std::string load_panel(const std::string& path, const GaugeSet& set, LoadedPanel& out) {
    // Cleared first, so after a failure `out` holds the path and an empty model, not the previous
    // panel.
    out = LoadedPanel{};
    out.path = path;
    switch (path_kind(path)) {
    case PathKind::missing: return "--panel " + path + ": no such file";
    case PathKind::directory: return "--panel " + path + " is a directory";
    case PathKind::file: break;
    }
    // A panel file is a few hundred lines: anything far larger is another file.
    if (const auto size = file_size(path); size && *size > (1u << 20))
        return "--panel " + path + ": " + std::to_string(*size) + " bytes; a panel file is at most 1 MiB (is it the panel file?)";
    std::string bytes;
    if (!read_whole_file(path, bytes)) return "--panel " + path + ": cannot be read";
    panel_from_text(path, std::move(bytes), set, out);
    return "";
}

// `out` is cleared before anything else is used, so neither `path` nor `before` may refer to it or
// into it. Bitmaps are matched by their file= text alone, not by directory, so `before` has to
// come from a panel in the same place.
void panel_from_text(const std::string& path, std::string bytes, const GaugeSet& set, LoadedPanel& out, LoadedPanel* before) {
    out = LoadedPanel{};
    out.path = path;
    out.file = read_panel(std::move(bytes));
    check_panel(out.file, set);
    out.backgrounds.resize(out.file.windows.size());
    for (size_t i = 0; i < out.file.windows.size(); ++i) {
        const PanelWindow& w = out.file.windows[i];
        // A repeated section is not drawn, so its bitmap is not read either.
        if (w.background.empty() || w.repeats) continue;
        const std::string beside = join_path(directory_of(path), w.background);
        std::string why;
        const PathKind kind = path_kind(beside);
        // A bitmap read for the text before this one is taken over as it was.
        std::optional<Bitmap>* had = nullptr;
        if (before)
            for (size_t k = 0; k < before->file.windows.size() && k < before->backgrounds.size() && !had; ++k)
                if (before->backgrounds[k] && before->file.windows[k].background == w.background) had = &before->backgrounds[k];
        // Tried before the path's kind, so a bitmap already held stays in use even if its file has
        // since gone.
        if (had) {
            out.backgrounds[i] = std::move(*had);
            // An optional that was moved from still counts as filled; without the reset, a second
            // window naming the same file would take the emptied bitmap.
            had->reset();
        } else if (kind == PathKind::missing) {
            why = "no such file beside the panel file (" + beside + ")";
        } else if (kind == PathKind::directory) {
            why = beside + " is a directory, not a bitmap file";
        } else {
            Bitmap b;
            why = read_bitmap_file(beside, b);
            if (why.empty()) out.backgrounds[i] = std::move(b);
            else why = beside + " " + why;
        }
        if (!why.empty())
            out.file.problems.push_back({true, w.background_line, "file", w.background + ": " + why + "; the window is drawn without it"});
        // Without size_mm the window takes its background's size.
        if (const auto& bg = out.backgrounds[i]; bg && !w.width)
            for (PanelProblem& p : out.file.problems)
                if (p.warning && p.line == w.line && p.field == "size_mm")
                    p.message = "[" + w.name + "] has no size_mm; it is drawn at its background's size, " + std::to_string(bg->width) +
                                " x " + std::to_string(bg->height);
    }
    std::stable_sort(out.file.problems.begin(), out.file.problems.end(), [](const PanelProblem& a, const PanelProblem& b) {
        return (a.line ? unsigned(a.line) : ~0u) < (b.line ? unsigned(b.line) : ~0u);
    });
}

std::string problem_line(const std::string& path, const PanelProblem& p) {
    return path + (p.line ? " " : ": ") + p.text();
}

std::vector<size_t> drawn_windows(const PanelFile& f) {
    std::vector<size_t> out;
    for (size_t i = 0; i < f.windows.size(); ++i)
        if (!f.windows[i].repeats && !f.windows[i].gauges.empty()) out.push_back(i);
    return out;
}

std::string window_suffix(const PanelFile& f, size_t w) {
    const std::vector<size_t> drawn = drawn_windows(f);
    // With at most one drawn window the suffix is empty before `w` is looked at; otherwise an
    // index out of range throws.
    if (drawn.size() <= 1 || f.windows.at(w).name.empty()) return "";
    // Letters outside ASCII are kept; of ASCII, letters, digits, '-' and '_'.
    auto file_name = [&f](size_t i) {
        std::string n = "_" + f.windows[i].name;
        for (char& ch : n) {
            const unsigned char u = static_cast<unsigned char>(ch);
            if (u < 0x80 && !std::isalnum(u) && ch != '-') ch = '_';
        }
        return n;
    };
    // File names compare without regard to case.
    auto folded = [](const std::string& n) { return common::lower(n); };
    // In file order, each takes the first of NAME, NAME_2, NAME_3, ... that
    // no window before it took, so "A", "a" and "A_2" come as _A, _a_2, _A_2_2.
    std::vector<std::string> taken;
    // The loop repeats the naming of every drawn window before `w`, so the result depends on those
    // and not on later ones. Pictures of one panel therefore get distinct suffixes without shared
    // state between calls.
    for (size_t i : drawn) {
        const std::string base = file_name(i);
        std::string name = base;
        for (int k = 2; std::find(taken.begin(), taken.end(), folded(name)) != taken.end(); ++k) name = base + "_" + std::to_string(k);
        if (i == w) return name;
        taken.push_back(folded(name));
    }
    // Reached when `w` is not among the drawn windows; its name has not been compared with theirs.
    return file_name(w);
}

// Both flags are needed: `ours` is set by check_panel, and a line with a mistake is not placed.
bool places_ours(const PanelFile& f, size_t w) {
    for (size_t i : f.windows.at(w).gauges)
        if (f.gauges[i].placed && f.gauges[i].ours) return true;
    return false;
}

// Empty when no drawn window qualifies, so the caller must test the result before using it.
std::optional<size_t> first_window_of_ours(const PanelFile& f) {
    for (size_t w : drawn_windows(f))
        if (places_ours(f, w)) return w;
    return std::nullopt;
}


std::string panel_report_text(const LoadedPanel& p) {
    const PanelFile& f = p.file;
    std::ostringstream o;
    o << "panel " << p.path << ": " << (f.form == PanelForm::host ? "the host's panel configuration" : "a plain layout");
    if (f.windows_1252) o << ", read in the Windows code page (Windows-1252)";
    o << "\n";
    for (size_t wi = 0; wi < f.windows.size(); ++wi) {
        const PanelWindow& w = f.windows[wi];
        if (f.form == PanelForm::host) {
            o << "[" << w.name << "] line " << w.line;
            // Only the width is tested before the height is read too, so the two must be set
            // together.
            if (w.repeats) o << ": a second section of this name, not drawn";
            else if (w.width) o << ": " << *w.width << " x " << *w.height;
            else o << ": no size_mm";
            if (!w.background.empty()) o << ", background " << w.background << (p.backgrounds.size() > wi && p.backgrounds[wi] ? "" : " (not found)");
            o << "\n";
        }
        // The boxes are those check_panel filled in, with left-out sizes completed, not the
        // numbers as written in the file.
        for (size_t i : w.gauges) {
            const GaugeLine& g = f.gauges[i];
            o << "  line " << g.line << ": " << g.label() << " at (" << g.box.x << ", " << g.box.y << "), " << g.box.width << " x "
              << g.box.height << (g.ours ? "" : ", another module's (drawn as a placeholder)") << "\n";
        }
    }
    // Counted in a pass of its own because the total is printed above the list. Problems that are
    // errors are neither counted nor listed.
    size_t warnings = 0;
    for (const PanelProblem& pr : f.problems)
        if (pr.warning) ++warnings;
    o << warnings << " warning" << (warnings == 1 ? "" : "s") << "\n";
    for (const PanelProblem& pr : f.problems)
        if (pr.warning) o << "  " << problem_line(p.path, pr) << "\n";
    return o.str();
}

}  // namespace preview
