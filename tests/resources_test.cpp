// The module's resources as the host and the platform's tools read them:
// the thirteen bitmaps and the version block.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "tests/bitmap_resource.h"
#include "tests/module_under_test.h"

namespace {

using test::LoadedModule;

// Reads the module's resources and compares them with tables written out here. The fixture's tests
// enumerate types, names and languages through callbacks that fill sets, then load each bitmap
// both with the test's own reader and with GDI, and check one needle pixel by pixel. The
// VersionBlock tests do not use the fixture: one asks the platform's version functions about the
// file by path, the other walks the raw block, because looking strings up by key says nothing of
// their order or of extra ones.
class Resources : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m.ok()) << "cannot load " << test::module_path(); }
    LoadedModule m;
};

// The set's address travels through the LONG_PTR parameter. An integer identifier arrives as a
// small number in the pointer itself, so it is stored as a number and not read as a string.
// Returning TRUE keeps the enumeration going; FALSE would stop it after the first entry.
BOOL CALLBACK collect_type(HMODULE, LPSTR type, LONG_PTR out) {
    reinterpret_cast<std::set<uintptr_t>*>(out)->insert(reinterpret_cast<uintptr_t>(type));
    return TRUE;
}
BOOL CALLBACK collect_name(HMODULE, LPCSTR, LPSTR name, LONG_PTR out) {
    reinterpret_cast<std::set<uintptr_t>*>(out)->insert(reinterpret_cast<uintptr_t>(name));
    return TRUE;
}
// Languages arrive as plain WORD values, so this set has another element type; the caller must
// pass a std::set<WORD>, as the cast cannot check it.
BOOL CALLBACK collect_language(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR out) {
    reinterpret_cast<std::set<WORD>*>(out)->insert(language);
    return TRUE;
}

// The thirteen bitmaps as the definitions give them, written out here.
struct ExpectedBitmap {
    uint32_t resource_id;
    int32_t width, height;
    // Appears only in the trace message, to show which needles or faces a failing bitmap affects.
    const char* used_by;
};
// clang-format off
constexpr ExpectedBitmap expected_bitmaps[] = {
    {0x1800, 296, 311, "rpm_face"}, {0x2000, 90, 28, "rpm_r_needle, rpm_e_needle"}, {0x2100, 302, 302, "mp_face"},
    {0x2200, 155, 50, "mp_needle"}, {0x3100, 302, 352, "as_face"}, {0x3200, 155, 50, "as_speed_needle"},
    {0x4000, 256, 256, "blank_face"}, {0x6200, 135, 40, "op_oil_temp_needle, op_upper_fuel_needle"},
    {0x7200, 148, 40, "op_cht_needle, op_lower_fuel_needle"}, {0x8100, 302, 355, "e1_face"},
    {0x8200, 347, 67, "as_ball_needle, e1_ball_needle"}, {0x9100, 499, 660, "op_face"},
    {0x9200, 123, 38, "op_amps_needle, op_oil_press_needle"},
};
// clang-format on

TEST_F(Resources, ExactlyThirteenBitmapsAndAVersionBlock) {
    std::set<uintptr_t> types;
    EnumResourceTypesA(m.handle(), collect_type, reinterpret_cast<LONG_PTR>(&types));
    // Comparing whole sets catches an extra type as well as a missing one, and an enumeration that
    // fails leaves the set empty and is caught too.
    EXPECT_EQ(types, (std::set<uintptr_t>{2, 16})) << "only RT_BITMAP and RT_VERSION";

    std::set<uintptr_t> names, want;
    EnumResourceNamesA(m.handle(), reinterpret_cast<LPCSTR>(RT_BITMAP), collect_name, reinterpret_cast<LONG_PTR>(&names));
    for (const ExpectedBitmap& b : expected_bitmaps) want.insert(b.resource_id);
    EXPECT_EQ(names, want) << "bitmap identifiers";

    for (uintptr_t id : names) {
        std::set<WORD> languages;
        EnumResourceLanguagesA(m.handle(), reinterpret_cast<LPCSTR>(RT_BITMAP), reinterpret_cast<LPCSTR>(id),
                               collect_language, reinterpret_cast<LONG_PTR>(&languages));
        // 1033 is 0x0409, US English. A second copy in another language would make the set larger
        // and fail.
        EXPECT_EQ(languages, std::set<WORD>{1033}) << "bitmap 0x" << std::hex << id << " stored once, in 1033";
    }
    std::set<WORD> languages;
    EnumResourceLanguagesA(m.handle(), reinterpret_cast<LPCSTR>(RT_VERSION), MAKEINTRESOURCEA(1), collect_language,
                           reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(languages, std::set<WORD>{1033}) << "version block 1, language 1033";
}

// Every bitmap: found in 1033, the storage rule's header, the size of its
// table entry, loadable by GDI, and pure black only in the surround that
// reaches its edges.
TEST_F(Resources, EveryBitmapFollowsTheStorageRule) {
    for (const ExpectedBitmap& want : expected_bitmaps) {
        SCOPED_TRACE(testing::Message() << "bitmap 0x" << std::hex << want.resource_id << " (" << want.used_by << ")");
        std::string why;
        auto b = test::load_bitmap(m.handle(), want.resource_id, &why);
        ASSERT_TRUE(b) << why;
        const BITMAPINFOHEADER& h = b->header;
        EXPECT_EQ(h.biWidth, want.width);
        // A negative height would mean rows stored from the top down.
        EXPECT_EQ(h.biHeight, want.height) << "positive: bottom-up rows";
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biCompression, DWORD(BI_RGB));
        EXPECT_EQ(h.biClrUsed, 0u);
        EXPECT_EQ(h.biClrImportant, 0u);
        // Rows are padded to a multiple of four bytes. For width 90, 270 bytes become 272, and 28
        // rows make 7616; with the 40-byte header the resource is 7656 bytes, or 7658 with two
        // bytes more.
        const DWORD rows = DWORD((want.width * 3 + 3) & ~3) * want.height;
        // An uncompressed bitmap may leave its image size as 0, so both forms are accepted.
        EXPECT_TRUE(h.biSizeImage == 0 || h.biSizeImage == rows) << "image size " << h.biSizeImage << ", rows " << rows;
        EXPECT_TRUE(b->resource_size == 40 + rows || b->resource_size == 42 + rows)
            << "resource " << b->resource_size << " bytes, expected header + rows (+2)";
        EXPECT_EQ(test::stray_black_pixels(*b), 0) << "pure black inside the artwork";

        // LR_CREATEDIBSECTION keeps the stored colour format; without it GDI would convert to the
        // display's, and the 24-bit check below would depend on the screen.
        HBITMAP gdi = static_cast<HBITMAP>(
            LoadImageA(m.handle(), MAKEINTRESOURCEA(want.resource_id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        ASSERT_NE(gdi, nullptr) << "LoadImage failed, error " << GetLastError();
        BITMAP info;
        ASSERT_TRUE(GetObjectA(gdi, sizeof info, &info));
        EXPECT_EQ(info.bmWidth, want.width);
        EXPECT_EQ(info.bmHeight, want.height);
        EXPECT_EQ(info.bmBitsPixel, 24);
        // The handle belongs to the caller, since the image was loaded without LR_SHARED.
        DeleteObject(gdi);
    }
}

TEST_F(Resources, SpeedNeedlePictureStoredTwice) {
    auto mp = test::load_bitmap(m.handle(), 0x2200), as = test::load_bitmap(m.handle(), 0x3200);
    ASSERT_TRUE(mp && as);
    EXPECT_TRUE(mp->bits == as->bits) << "0x2200 and 0x3200 hold the same picture byte for byte";
    // Forty bytes is the whole BITMAPINFOHEADER, so size and format agree as well as the pixels.
    EXPECT_EQ(std::memcmp(&mp->header, &as->header, 40), 0);
}

// Classifies a needle pixel for the exact-pixel checks.
enum class Kind { black, white, grey, near_black };
const char* kind_name(Kind k) {
    return k == Kind::black ? "pure black" : k == Kind::white ? "white" : k == Kind::grey ? "grey" : "near-black";
}
// The order of the tests matters: pure black also has hi <= 40 and must be taken out first. A
// pixel of (240, 236, 250) is white because its lowest channel reaches 235, and (30, 40, 12) is
// near-black. Whatever is left counts as grey, even a strong colour such as (255, 0, 0).
Kind kind_of(test::Pixel p) {
    if (p.black()) return Kind::black;
    const int lo = std::min({p.r, p.g, p.b}), hi = std::max({p.r, p.g, p.b});
    if (lo >= 235) return Kind::white;
    if (hi <= 40) return Kind::near_black;
    return Kind::grey;
}

TEST_F(Resources, RpmNeedlePixels) {
    auto b = test::load_bitmap(m.handle(), 0x2000);
    ASSERT_TRUE(b);
    for (int y = 0; y < b->height(); ++y)
        for (int x = 0; x < b->width(); ++x) {
            Kind want = Kind::black;
            // The needle covers columns 32 to 77. Down each of them row 11 is grey, 12 to 16
            // white, 17 grey and 18 near-black, with pure black elsewhere. The dark row has no
            // partner at row 10, so a picture turned upside down fails.
            if (x >= 32 && x <= 77) {
                if (y >= 12 && y <= 16) want = Kind::white;
                else if (y == 11 || y == 17) want = Kind::grey;
                else if (y == 18) want = Kind::near_black;
            }
            const test::Pixel p = b->at(x, y);
            EXPECT_EQ(kind_of(p), want) << "(" << x << ", " << y << "): expected " << kind_name(want) << ", got "
                                        << int(p.r) << "," << int(p.g) << "," << int(p.b);
        }
}

// The version block as the platform's version functions read it.
TEST(VersionBlock, AsDefined) {
    const std::string path = test::module_path();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version block in " << path;
    // VerQueryValueA returns pointers into this buffer, so it must stay alive and unchanged while
    // f, translation and the string values are in use.
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* f = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&f), &len));
    ASSERT_EQ(len, sizeof *f);
    // A version is packed as two 16-bit halves per word: 0x10000 is major 1, minor 0, and with a
    // low word of 0 the whole reads 1.0.0.0.
    struct Field { const char* name; DWORD got, want; } fields[] = {
        {"signature", f->dwSignature, 0xFEEF04BD}, {"structure version", f->dwStrucVersion, 0x10000},
        {"file version MS", f->dwFileVersionMS, 0x10000}, {"file version LS", f->dwFileVersionLS, 0},
        {"product version MS", f->dwProductVersionMS, 0x10000}, {"product version LS", f->dwProductVersionLS, 0},
        {"flags mask", f->dwFileFlagsMask, 0x3F}, {"flags", f->dwFileFlags, 0},
        {"file OS", f->dwFileOS, 0x10004}, {"file type (VFT_APP)", f->dwFileType, 1},
        {"subtype", f->dwFileSubtype, 0}, {"date MS", f->dwFileDateMS, 0}, {"date LS", f->dwFileDateLS, 0},
    };
    for (const Field& fl : fields)
        EXPECT_EQ(fl.got, fl.want) << fl.name << ": expected 0x" << std::hex << fl.want << ", got 0x" << fl.got;

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
    // The length is in bytes: two WORDs, so a second language pair would give 8.
    ASSERT_EQ(len, 4u) << "one language/code-page pair";
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04B0);

    // A null want means the string must exist and not be empty, while its text is left open.
    struct Str { const char* key; const char* want; } strings[] = {
        {"FileDescription", "Flight Simulator 98 Gauge"}, {"FileVersion", "1.0.0"}, {"ProductVersion", "1.0.0"},
        {"CompanyName", nullptr}, {"LegalCopyright", nullptr}, {"ProductName", nullptr},
    };
    for (const Str& s : strings) {
        char* value = nullptr;
        // The table name is the translation pair in hexadecimal, language 0409 then code page
        // 04b0, so it has to agree with the two values checked above.
        const std::string q = std::string("\\StringFileInfo\\040904b0\\") + s.key;
        ASSERT_TRUE(VerQueryValueA(block.data(), q.c_str(), reinterpret_cast<void**>(&value), &len)) << s.key;
        if (s.want) EXPECT_STREQ(value, s.want) << s.key;
        else EXPECT_GT(std::strlen(value), 0u) << s.key;
    }
}

// The string table holds exactly the six strings, in their order: read from
// the raw block (UTF-16 keys after each child's three header words).
TEST(VersionBlock, StringTableOrder) {
    // This suite has no fixture, so the test loads the module itself.
    LoadedModule m;
    ASSERT_TRUE(m.ok());
    HRSRC r = FindResourceExA(m.handle(), reinterpret_cast<LPCSTR>(RT_VERSION), MAKEINTRESOURCEA(1),
                              MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_NE(r, nullptr);
    const auto* base = static_cast<const uint8_t*>(LockResource(LoadResource(m.handle(), r)));
    const DWORD total = SizeofResource(m.handle(), r);
    // Reads a little-endian word and gives 0 beyond the end of the resource. The loops below stop
    // on 0, so a damaged length cannot take them outside the block.
    auto word = [&](size_t at) { return at + 2 <= total ? uint16_t(base[at] | base[at + 1] << 8) : uint16_t(0); };
    auto key = [&](size_t at) {
        std::string k;
        // The key follows three words: length, value length and type. Each UTF-16 unit is cut to
        // one char, which is enough for the ASCII keys compared here.
        for (size_t p = at + 6; word(p); p += 2) k += char(word(p));
        return k;
    };
    auto children = [&](size_t at) {  // offsets of a node's children
        std::vector<size_t> out;
        const size_t end = at + word(at);
        // Skips header, key and its terminator, then rounds up to four bytes. For the root, whose
        // key has 15 characters, 6 + 32 = 38 becomes 40.
        size_t p = at + 6 + 2 * (key(at).size() + 1);
        p = (p + 3) & ~size_t(3);
        // Of the nodes passed to this lambda only the root has a value ahead of its children. With
        // its 52 bytes of VS_FIXEDFILEINFO, the first child starts at 40 + 52 = 92.
        const size_t value_bytes = key(at) == "VS_VERSION_INFO" ? word(at + 2) : 0;
        p = (p + value_bytes + 3) & ~size_t(3);
        // A child of length 0 must end the loop, as p would otherwise make no progress.
        while (p + 6 <= end && word(p)) {
            out.push_back(p);
            // A node's length leaves out the padding after it, so the next start is rounded up: a
            // child at 92 with length 33 ends at 125, and the next begins at 128.
            p = (p + word(p) + 3) & ~size_t(3);
        }
        return out;
    };
    std::vector<std::string> found;
    // Goes down three levels, from the root to StringFileInfo, its tables and their strings. Keys
    // from a second table would be appended as well and make the list too long.
    for (size_t c : children(0))
        if (key(c) == "StringFileInfo")
            for (size_t table : children(c)) {
                EXPECT_EQ(key(table), "040904b0");
                for (size_t s : children(table)) found.push_back(key(s));
            }
    const std::vector<std::string> want = {"CompanyName", "FileDescription", "FileVersion",
                                           "LegalCopyright", "ProductName", "ProductVersion"};
    // Comparing vectors checks order, count and spelling at once.
    EXPECT_EQ(found, want);
}

}  // namespace
