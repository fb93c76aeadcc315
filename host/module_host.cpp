/*
 * Loads a gauge module into this process, gives it a table of logging services and reads its
 * gauges into GaugeModel values. load must succeed before the rest is used: it sets the image
 * bounds against which in_image checks the pointers followed later. From there control runs from
 * gauges to find to chain, and model turns one gauge's chain into a face and needles, with
 * pictures taken from the module's resources through a cache. The needles' callbacks point into
 * the loaded module, so a model's callbacks may be called only while its ModuleHost lives.
 */
#include "host/module_host.h"

#include <cstring>

namespace preview {

namespace {

// One log for all hosts, in the order of the calls; an entry does not tell which host's module
// made it.
std::vector<ServiceCall> calls;

// The module calls a bare function pointer that does not say which slot it came from, so each slot
// gets its own instance with the number built in.
template <int Slot>
uint32_t __stdcall service(ElementHeader* element) {
    calls.push_back({Slot, element, 0});
    return 0;
}

// Under __stdcall the called function removes its arguments from the stack, so a slot called with
// a value needs this two-argument form.
template <int Slot>
uint32_t __stdcall service_with_value(ElementHeader* element, uint32_t value) {
    calls.push_back({Slot, element, value});
    return 0;
}

// Slots 24 to 31 log their calls and answer 0; the others stay empty.
HostServiceTable services = [] {
    HostServiceTable t{};
    // The cast drops the signature; the module must call each slot with the arguments its function
    // was declared with.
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

// These limits end the walks over module data: a chain that links back to itself stops after 64
// elements.
constexpr size_t max_chain = 64;
constexpr size_t max_gauges = 256;

}  // namespace

const std::vector<ServiceCall>& service_calls() { return calls; }

ModuleHost::~ModuleHost() {
    // The routine is code inside the module, so it has to run before FreeLibrary unmaps it.
    if (linkage_ && linkage_->deinit_routine) linkage_->deinit_routine();
    if (handle_) FreeLibrary(handle_);
}

bool ModuleHost::in_image(const void* p, size_t n) const {
    const auto a = reinterpret_cast<uintptr_t>(p);
    // The size is compared with the room left after a, since a + n could wrap around. In an image
    // of 0x5000 bytes, an address at offset 0x4FFC has room for 4 bytes but not for 8.
    return a >= base_ && a < base_ + size_ && n <= base_ + size_ - a;
}

std::string ModuleHost::load(const std::string& path) {
    // Without this, Windows may show a message box for a module it cannot load and hold up the
    // run.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    handle_ = LoadLibraryA(path.c_str());
    if (!handle_) return "cannot load module " + path + " (error " + std::to_string(GetLastError()) + ")";
    // A module handle is the address the image is mapped at, so the PE headers can be read from
    // it.
    base_ = reinterpret_cast<uintptr_t>(handle_);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(handle_);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(reinterpret_cast<const char*>(handle_) + dos->e_lfanew);
    size_ = nt->OptionalHeader.SizeOfImage;
    linkage_ = reinterpret_cast<ModuleLinkage*>(GetProcAddress(handle_, "Linkage"));
    import_table_ = reinterpret_cast<ImportEntry*>(GetProcAddress(handle_, "ImportTable"));
    // An export can be forwarded to another module, so the address found is checked against this
    // image too.
    if (!linkage_ || !in_image(linkage_, 0x18)) return "module " + path + " exports no Linkage";
    if (!import_table_ || !in_image(import_table_, sizeof(ImportEntry))) return "module " + path + " exports no ImportTable";
    // The services must be in place before init_routine, which may already call them.
    import_table_[0].table = &services;
    if (linkage_->init_routine) linkage_->init_routine();
    return "";
}

std::vector<GaugeHeader*> ModuleHost::gauges() const {
    std::vector<GaugeHeader*> out;
    if (!linkage_) return out;
    for (size_t i = 0; i < max_gauges; ++i) {
        GaugeHeader* const* entry = &linkage_->gauge_table[0] + i;
        // The entry itself is checked before it is read, then the header it points to. The first
        // null or outside pointer ends the list.
        if (!in_image(entry, 4) || !*entry || !in_image(*entry, sizeof(GaugeHeader))) break;
        out.push_back(*entry);
    }
    return out;
}

std::vector<std::string> ModuleHost::gauge_names() const {
    std::vector<std::string> out;
    for (GaugeHeader* g : gauges()) {
        std::string name;
        // Each character is checked, so a name without a terminator stops at the image's end or at
        // 64 characters.
        for (const char* p = g->gauge_name; in_image(p) && *p && name.size() < 64; ++p) name += *p;
        out.push_back(name);
    }
    return out;
}

GaugeHeader* ModuleHost::find(const std::string& name) const {
    // Both lists come from the same walk, so index i means the same gauge in each. Of gauges with
    // equal names the first is returned.
    const auto all = gauges();
    const auto names = gauge_names();
    for (size_t i = 0; i < all.size(); ++i)
        if (names[i] == name) return all[i];
    return nullptr;
}

std::vector<ElementHeader*> ModuleHost::chain(const GaugeHeader* gauge) const {
    std::vector<ElementHeader*> out;
    ElementList* list = gauge->elements;
    // Only the first entry of each list is followed. The list's address is checked before it is
    // read, and the element before its next_elements is used.
    while (in_image(list, 4) && *list && in_image(*list, sizeof(ElementHeader)) && out.size() < max_chain) {
        out.push_back(*list);
        list = (*list)->next_elements;
    }
    return out;
}

std::string ModuleHost::load_bitmap(uint32_t id, Bitmap& out) const {
    HRSRC res = FindResourceA(handle_, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2) /* RT_BITMAP */);
    if (!res) return "no bitmap resource " + std::to_string(id);
    HGLOBAL mem = LoadResource(handle_, res);
    const DWORD size = SizeofResource(handle_, res);
    const void* data = mem ? LockResource(mem) : nullptr;
    if (!data) return "bitmap resource " + std::to_string(id) + " cannot be read";
    // A bitmap resource holds no file header: the data starts with the bitmap's info header.
    std::string err = parse_dib(static_cast<const uint8_t*>(data), size, out);
    return err.empty() ? "" : "bitmap resource " + std::to_string(id) + ": " + err;
}

std::shared_ptr<const Sprite> ModuleHost::sprite(uint32_t id, std::string& error) const {
    auto it = sprites_.find(id);
    // A hit leaves error untouched. Failures are not cached, so asking again decodes again.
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
    // An unknown name leaves out as it was; later errors leave it partly filled.
    out = GaugeModel{};
    out.name = name;
    const auto elements = chain(g);
    if (elements.empty()) return "gauge " + name + " has no elements";
    std::string err;
    int index = 0;
    for (ElementHeader* e : elements) {
        ++index;
        // The first static image becomes the face; later ones are passed over.
        if (e->element_type == element_static_image && !out.face) {
            out.face_x = e->position.x, out.face_y = e->position.y;
            out.face_ox = e->offset.x, out.face_oy = e->offset.y;
            out.face_resource_id = e->resource_id;
            out.face = sprite(e->resource_id, err);
            if (!out.face) return "gauge " + name + " face: " + err;
        } else if (e->element_type == element_needle && in_image(e, sizeof(NeedleElement))) {
            auto* n = reinterpret_cast<NeedleElement*>(e);
            NeedleModel m;
            m.label = "needle " + std::to_string(out.needles.size() + 1);
            m.token = n->source.token;
            m.resource_id = e->resource_id;
            m.pivot_x = e->position.x, m.pivot_y = e->position.y;
            m.offset_x = e->offset.x, m.offset_y = e->offset.y;
            const uint32_t count = n->calibration_count;
            // The count is limited first, so the size multiplied from it cannot overflow 32 bits.
            if (count > 64 || !in_image(n->calibration, sizeof(CalibrationPoint) * count))
                return "gauge " + name + " " + m.label + ": calibration table out of the image";
            for (uint32_t i = 0; i < count; ++i)
                m.rows.push_back({double(n->calibration[i].point.x), double(n->calibration[i].point.y), n->calibration[i].value});
            m.sprite = sprite(e->resource_id, err);
            if (!m.sprite) return "gauge " + name + " " + m.label + ": " + err;
            if (!in_image(reinterpret_cast<const void*>(n->value_cb)))
                return "gauge " + name + " " + m.label + ": value_cb is outside the module";
            // The callback reads its input from the element, so the value is stored there before
            // the call. Each call therefore changes the module's own data.
            m.callback = [n](double v) {
                n->source.value = v;
                return n->value_cb(n);
            };
            m.keep_directions = [n](const std::vector<double>& d) {
                // Writes into the module's own table, so d may hold no more entries than the table
                // has rows.
                for (size_t i = 0; i < d.size(); ++i) n->calibration[i].degrees = d[i];
            };
            out.needles.push_back(std::move(m));
        }
    }
    if (!out.face) return "gauge " + name + " has no face";
    prepare(out);
    return "";
}

}  // namespace preview
