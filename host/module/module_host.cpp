/*
 * Loads a 32-bit gauge DLL into this process, checks its exported tables against the bounds of the
 * mapped image, and turns its records into a model the renderer can draw. load() comes first: it
 * leaves behind the handle, the image range and the Linkage pointer that the other methods read.
 * From there model() finds a gauge by name, follows its element chain, decodes its bitmaps through
 * a cache, and wraps the module's callbacks in closures. Calls into the module's routines are
 * bracketed by a ModuleCall, whose name and start time a watchdog thread polls. The service table
 * and the call log are shared by the whole process, not held per host.
 */
#include "host/module/module_host.h"

#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/pe_image.h"
#include "host/sys/paths.h"

namespace preview {

namespace {

std::vector<ServiceCall> calls;

// The call in progress and when it began, read by the watchdog thread.
// `started` is stored before `running`, so the watchdog never pairs a
// call with an older start.
std::atomic<const char*> running{nullptr};
std::atomic<ULONGLONG> started{0};

DWORD WINAPI watchdog(void*) {
    for (;;) {
        // Polling every 100 ms means a call over the 5000 ms limit is noticed roughly 5.0 to 5.1 s
        // after it began.
        Sleep(100);
        const char* what = running.load();
        if (what && GetTickCount64() - started.load() > call_time_limit_ms) {
            // TerminateProcess does not flush C stdio buffers, so output already printed would be
            // lost without this.
            std::fflush(stdout);
            std::fprintf(stderr, "gauge-preview: %s did not return within %u s\n", what, call_time_limit_ms / 1000);
            std::fflush(stderr);
            // Ends the process without running static destructors or DLL detach code, which the
            // hung module call could block.
            TerminateProcess(GetCurrentProcess(), 1);
        }
    }
}

// The module passes no slot number, so each slot needs a function of its own with the number built
// in as the template argument.
template <int Slot>
uint32_t __stdcall service(ElementHeader* element) {
    calls.push_back({Slot, element, 0});
    return 0;
}

// Under __stdcall the callee removes its arguments from the stack, so a slot called with two
// arguments must have this two-argument form. With the other one the caller's stack would be left
// unbalanced.
template <int Slot>
uint32_t __stdcall service_with_value(ElementHeader* element, uint32_t value) {
    calls.push_back({Slot, element, value});
    return 0;
}

// Slots 24 to 31 log their calls and answer 0; the others stay empty.
HostServiceTable services = [] {
    HostServiceTable t{};
    auto put = [&](int slot, auto fn) { t.slot[slot] = reinterpret_cast<HostServiceSlot>(fn); };
    put(24, &service<24>);
    put(25, &service_with_value<25>);
    put(26, &service<26>);
    put(27, &service<27>);
    put(28, &service_with_value<28>);
    put(29, &service<29>);
    put(30, &service<30>);
    put(31, &service<31>);
    return t;
}();

// What keeps a file from being a 32-bit Windows DLL, read from its headers
// (its first 4 KiB) before the loader sees it: "" or the words for it.
std::string dll_shape_problem(const std::string& path) {
    std::vector<uint8_t> head(4096);
    FILE* f = open_file(path, "rb");
    if (!f) return "cannot be read";
    // Shrinks the buffer to the bytes really read, so a file shorter than 4 KiB is not parsed
    // together with trailing zeros.
    head.resize(std::fread(head.data(), 1, head.size(), f));
    std::fseek(f, 0, SEEK_END);
    // The whole file's size, since the buffer holds 4096 bytes at most. The section check below
    // needs it: raw_pointer 0x400 with raw_size 0x200 takes 1536 bytes, so a file of 1500 is cut
    // short.
    const long size = std::ftell(f);
    std::fclose(f);
    const std::string not_dll = "is not a 32-bit Windows DLL";
    if (size == 0) return not_dll + " (the file is empty)";
    pe::Image image;
    // The fault is held back until the checks below have had their chance to give a more exact
    // reason.
    const std::string fault = image.parse(head.data(), head.size());
    if (image.machine() == 0) return not_dll;  // no MZ and PE signatures
    // 0x14C is the PE machine value for 32-bit x86; an x64 DLL carries 0x8664 and is turned away
    // here.
    if (image.machine() != 0x14C) return not_dll + " (it is built for another processor)";
    if (!image.is_dll()) return not_dll + " (it is a program, not a library)";
    if (image.headers_cut_short()) return not_dll + " (its headers are cut short)";
    // Any other fault of the headers the loader refuses in the same words.
    if (!fault.empty()) return not_dll;
    // The sections' file data must all be there.
    for (const pe::Section& s : image.sections())
        if (uint64_t(s.raw_pointer) + s.raw_size > uint64_t(size)) return not_dll + " (the file is cut short)";
    return "";
}

// Bounds the walk in chain(), so elements that link back to each other cannot keep it going
// forever.
constexpr size_t max_chain = 64;
constexpr size_t max_gauges = 256;

}  // namespace

const std::vector<ServiceCall>& service_calls() { return calls; }

const char* module_code_running() { return running.load(); }

ModuleCall::ModuleCall(const char* what) {
    // A static local is initialized once, so the first ModuleCall starts the watchdog and later
    // ones reuse it.
    static const HANDLE thread = CreateThread(nullptr, 0, watchdog, nullptr, 0, nullptr);
    (void)thread;
    started.store(GetTickCount64());
    running.store(what);
}

// Clears the name instead of restoring an earlier one, so these objects must not be nested: the
// inner one's end would hide the outer call from the watchdog.
ModuleCall::~ModuleCall() { running.store(nullptr); }

ModuleHost::~ModuleHost() {
    // Runs before FreeLibrary because the routine's code lives in the image being unloaded.
    if (linkage_ && linkage_->deinit_routine) {
        ModuleCall call("the module's deinit_routine");
        linkage_->deinit_routine();
    }
    if (handle_) FreeLibrary(handle_);
}

// True when all n bytes from p lie in the mapped image. Subtracting from the end, not adding n to
// the address, keeps a huge n from wrapping. With base 0x10000000 and size 0x5000, address
// 0x10004FF0 passes for n = 0x10 and fails for 0x11. A null p fails once a module is loaded, and
// everything fails before that.
bool ModuleHost::in_image(const void* p, size_t n) const {
    const auto a = reinterpret_cast<uintptr_t>(p);
    return a >= base_ && a < base_ + size_ && n <= base_ + size_ - a;
}

std::string missing_module(const std::string& path) {
    if (path.empty()) return "the module's name is empty (an empty argument, \"\")";
    // "Pelkad" for Pelkad.gau, as a panel line names it.
    if (path_extension(path).empty() && path_kind(path + ".gau") == PathKind::file)
        return "module " + path + " is missing; did you mean " + path + ".gau?";
    return "module " + path + " is missing";
}

// Each step relies on the ones before it: file shape, loader, image range, exports, gauge table,
// then the service table and init_routine. On failure the handle is kept, and the destructor
// releases it.
std::string ModuleHost::load(const std::string& path) {
    const std::string more = " (gauge-preview inspect " + path + " tells more)";
    switch (path_kind(path)) {
    case PathKind::missing: return missing_module(path);
    case PathKind::directory: return "module " + path + " is a directory, not a module file";
    case PathKind::file: break;
    }
    const std::string shape = dll_shape_problem(path);
    if (!shape.empty()) return "module " + path + " " + shape + more;
    // Keeps Windows from opening a dialog box on a failed load, so the failure comes back as an
    // error code instead.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    handle_ = LoadLibraryW(native_path(path).c_str());
    if (!handle_) {
        // Read at once, before another API call can overwrite it.
        const DWORD e = GetLastError();
        std::string why;
        switch (e) {
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_BAD_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        case ERROR_INVALID_DATA:
            why = "is not a 32-bit Windows DLL";
            break;
        // The path was found to be a file above, so the missing module is one that this DLL
        // depends on.
        case ERROR_MOD_NOT_FOUND: why = "needs a DLL that is missing"; break;
        case ERROR_DLL_INIT_FAILED: why = "refused to load (its entry point failed)"; break;
        case ERROR_ACCESS_DENIED: why = "cannot be read (permission denied)"; break;
        default: why = "cannot be loaded (Windows error " + std::to_string(e) + ")"; break;
        }
        return "module " + path + " " + why + more;
    }
    // An HMODULE is the address at which the image is mapped, so it serves as the lower bound for
    // in_image().
    base_ = reinterpret_cast<uintptr_t>(handle_);
    // The extent of the image as the loader mapped it.
    MODULEINFO info{};
    if (!GetModuleInformation(GetCurrentProcess(), handle_, &info, sizeof info))
        return "module " + path + " cannot be measured (Windows error " + std::to_string(GetLastError()) + ")" + more;
    size_ = info.SizeOfImage;
    linkage_ = reinterpret_cast<ModuleLinkage*>(GetProcAddress(handle_, "Linkage"));
    import_table_ = reinterpret_cast<ImportEntry*>(GetProcAddress(handle_, "ImportTable"));
    // A forwarded export resolves to an address in another DLL, so finding the name is not enough;
    // the record must also lie in this image.
    if (!linkage_ || !in_image(linkage_, 0x18)) return "module " + path + " exports no Linkage" + more;
    if (!import_table_ || !in_image(import_table_, sizeof(ImportEntry)))
        return "module " + path + " exports no ImportTable" + more;
    // The gauge table: every entry up to the null one must be a readable GaugeHeader.
    size_t count = 0;
    for (;; ++count) {
        GaugeHeader* const* entry = &linkage_->gauge_table[0] + count;
        // The slot itself is checked before it is read, then the header it points to.
        if (!in_image(entry, 4)) return "module " + path + ": the gauge table runs out of the image" + more;
        if (!*entry) break;
        if (!in_image(*entry, sizeof(GaugeHeader)))
            return "module " + path + ": gauge table entry " + std::to_string(count) + " points outside the module" + more;
        // Tested after the null check, so 256 gauges followed by a null entry pass, while a 257th
        // gauge is refused.
        if (count >= max_gauges) return "module " + path + ": the gauge table has no end" + more;
    }
    if (count == 0) return "module " + path + ": its gauge table is empty" + more;
    // Must be in place before init_routine runs, since the module may call a service from there.
    import_table_[0].table = &services;
    if (linkage_->init_routine) {
        ModuleCall call("the module's init_routine");
        linkage_->init_routine();
    }
    return "";
}

// Walks the table afresh on each call and stops quietly at the first entry that fails the checks
// load() reports in words. Before a load it returns an empty list.
std::vector<GaugeHeader*> ModuleHost::gauges() const {
    std::vector<GaugeHeader*> out;
    if (!linkage_) return out;
    for (size_t i = 0; i < max_gauges; ++i) {
        GaugeHeader* const* entry = &linkage_->gauge_table[0] + i;
        if (!in_image(entry, 4) || !*entry || !in_image(*entry, sizeof(GaugeHeader))) break;
        out.push_back(*entry);
    }
    return out;
}

std::vector<std::string> ModuleHost::gauge_names() const {
    std::vector<std::string> out;
    for (GaugeHeader* g : gauges()) {
        std::string name;
        // Each byte's address is checked before it is read. A name pointer outside the image gives
        // an empty name, and a name without an end is cut at 64 characters.
        for (const char* p = g->gauge_name; in_image(p) && *p && name.size() < 64; ++p) name += *p;
        // Pushed even when empty, so that index i here and in gauges() means the same gauge;
        // find() depends on that.
        out.push_back(name);
    }
    return out;
}

// The first match wins when two gauges share a name.
GaugeHeader* ModuleHost::find(const std::string& name) const {
    const auto all = gauges();
    const auto names = gauge_names();
    for (size_t i = 0; i < all.size(); ++i)
        if (names[i] == name) return all[i];
    return nullptr;
}

// Each link points to a slot that holds an element pointer, so a null link or a null slot ends the
// chain normally. The elements collected before a problem are still returned.
std::vector<ElementHeader*> ModuleHost::chain(const GaugeHeader* gauge, std::string* error) const {
    std::vector<ElementHeader*> out;
    ElementList* list = gauge->elements;
    std::string problem;
    while (list) {
        // Names the link being followed, counting from 1: with two elements collected it reads
        // "element 2 next_elements".
        const std::string holder = out.empty() ? "elements" : "element " + std::to_string(out.size()) + " next_elements";
        if (!in_image(list, 4)) {
            problem = holder + " points outside the module";
            break;
        }
        if (!*list) break;
        if (!in_image(*list, sizeof(ElementHeader))) {
            problem = holder + " holds an element outside the module";
            break;
        }
        // Comes after the null test, so exactly 64 elements are accepted. Two elements that link
        // to each other end here with 64 entries and a problem.
        if (out.size() >= max_chain) {
            problem = "the element chain is longer than " + std::to_string(max_chain);
            break;
        }
        out.push_back(*list);
        list = (*list)->next_elements;
    }
    // Written on success too, so an old message in the caller's string is cleared.
    if (error) *error = problem;
    return out;
}

std::string ModuleHost::load_bitmap(uint32_t id, Bitmap& out) const {
    HRSRC res = FindResourceA(handle_, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2) /* RT_BITMAP */);
    if (!res) return "no bitmap resource " + std::to_string(id);
    HGLOBAL mem = LoadResource(handle_, res);
    const DWORD size = SizeofResource(handle_, res);
    // The pointer leads into the loaded module itself, so there is nothing to free, but it is
    // valid only while the module stays loaded.
    const void* data = mem ? LockResource(mem) : nullptr;
    if (!data) return "bitmap resource " + std::to_string(id) + " cannot be read";
    std::string err = parse_dib(static_cast<const uint8_t*>(data), size, out);
    return err.empty() ? "" : "bitmap resource " + std::to_string(id) + ": " + err;
}

// Elements with the same resource id share one decoded sprite. Failures are not cached, and a
// cache hit leaves `error` untouched, so callers must test the returned pointer, not the text.
std::shared_ptr<const Sprite> ModuleHost::sprite(uint32_t id, std::string& error) const {
    auto it = sprites_.find(id);
    if (it != sprites_.end()) return it->second;
    Bitmap b;
    error = load_bitmap(id, b);
    if (!error.empty()) return nullptr;
    auto s = std::make_shared<const Sprite>(make_sprite(b));
    sprites_[id] = s;
    return s;
}

std::string ModuleHost::model(const std::string& name, GaugeModel& out) {
    GaugeHeader* g = find(name);
    if (!g) return "unknown gauge " + name;
    // Drops whatever an earlier call left in `out`. An unknown gauge returns before this and
    // leaves `out` as it was; later failures can leave it partly filled.
    out = GaugeModel{};
    out.name = name;
    std::string chain_error;
    const auto elements = chain(g, &chain_error);
    // A broken chain refuses the whole gauge, although chain() also returned the elements it had
    // reached.
    if (!chain_error.empty()) return "gauge " + name + ": " + chain_error;
    if (elements.empty()) return "gauge " + name + " has no elements";
    std::string err;
    int index = 0;
    for (ElementHeader* e : elements) {
        ++index;
        // The first static image becomes the face, and `!out.face` sends a later one to the error
        // below.
        if (e->element_type == element_static_image && !out.face) {
            out.face_x = e->position.x, out.face_y = e->position.y;
            out.face_ox = e->offset.x, out.face_oy = e->offset.y;
            out.face_resource_id = e->resource_id;
            out.face = sprite(e->resource_id, err);
            if (!out.face) return "gauge " + name + " face: " + err;
        } else if (e->element_type == element_static_image) {
            return "gauge " + name + " element " + std::to_string(index) + ": a second face, which this host does not draw";
        } else if (e->element_type == element_needle && !in_image(e, sizeof(NeedleElement))) {
            return "gauge " + name + " element " + std::to_string(index) + ": the needle record runs out of the image";
        } else if (e->element_type != element_needle) {
            return "gauge " + name + " element " + std::to_string(index) + ": element_type " +
                   std::to_string(e->element_type) + " is neither a face (0) nor a needle (1)";
        } else {
            // chain() vouched only for the ElementHeader; the size test two branches up has shown
            // that the full needle record is in the image.
            auto* n = reinterpret_cast<NeedleElement*>(e);
            NeedleModel m;
            // Counts needles, not elements: after a face, the second element is "needle 1".
            m.label = "needle " + std::to_string(out.needles.size() + 1);
            m.token = n->source.token;
            m.resource_id = e->resource_id;
            m.pivot_x = e->position.x, m.pivot_y = e->position.y;
            m.offset_x = e->offset.x, m.offset_y = e->offset.y;
            const uint32_t count = n->calibration_count;
            // The limit of 64 is tested first, which keeps the size product small. With a count of
            // 0 the table pointer must still lie in the image.
            if (count > 64 || !in_image(n->calibration, sizeof(CalibrationPoint) * count))
                return "gauge " + name + " " + m.label + ": calibration table out of the image";
            for (uint32_t i = 0; i < count; ++i)
                m.rows.push_back({double(n->calibration[i].point.x), double(n->calibration[i].point.y), n->calibration[i].value});
            m.sprite = sprite(e->resource_id, err);
            if (!m.sprite) return "gauge " + name + " " + m.label + ": " + err;
            // This also refuses a null callback, since address 0 is below the image.
            if (!in_image(reinterpret_cast<const void*>(n->value_cb)))
                return "gauge " + name + " " + m.label + ": value_cb is outside the module";
            // The closure owns `what`, which keeps the name alive for as long as ModuleCall needs
            // it. It holds `n` as a raw pointer into the module, so it must not be called after
            // the ModuleHost is destroyed.
            m.callback = [n, what = "gauge " + name + " " + m.label + ": value_cb"](double v) {
                ModuleCall call(what.c_str());
                // The value travels in the module's own record, as value_cb receives nothing but
                // the needle.
                n->source.value = v;
                return n->value_cb(n);
            };
            // Writes straight into the module's calibration records. The loop is bounded by `d`
            // alone, so `d` must not have more entries than the table has rows.
            m.keep_directions = [n](const std::vector<double>& d) {
                for (size_t i = 0; i < d.size(); ++i) n->calibration[i].degrees = d[i];
            };
            out.needles.push_back(std::move(m));
        }
    }
    // Checked only after the loop because the face may come anywhere in the chain, even after the
    // needles.
    if (!out.face) return "gauge " + name + " has no face";
    prepare(out);
    return "";
}

}  // namespace preview
