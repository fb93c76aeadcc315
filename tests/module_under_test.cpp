/*
 * Gives the tests two views of the module: the copy the platform loader maps, with its exported
 * records, and the bytes of its file as parsed by pe::Image. Both start from the same path lookup.
 * The file is read at the first request and kept for the rest of the run, and the loaded copy
 * takes its image size from it. Looking up a gauge or needle needs a module that loaded, so ok()
 * comes first.
 */
#include "tests/module_under_test.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace test {

std::string module_path() {
    char buf[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableA("PELKAD_MODULE", buf, sizeof buf);
    // A value that does not fit returns the needed size, so n below sizeof buf means the whole
    // path is in the buffer; 0 covers an unset or empty variable.
    if (n > 0 && n < sizeof buf) return buf;
    n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    std::string path(buf, n);
    auto slash = path.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "Pelkad.gau";
}

LoadedModule::LoadedModule() {
    handle_ = LoadLibraryA(module_path().c_str());
    if (!handle_) return;
    linkage_ = reinterpret_cast<ModuleLinkage*>(GetProcAddress(handle_, "Linkage"));
    import_table_ = reinterpret_cast<ImportEntry*>(GetProcAddress(handle_, "ImportTable"));
}

LoadedModule::~LoadedModule() {
    if (handle_) FreeLibrary(handle_);
}

namespace {

struct ModuleFile {
    std::vector<uint8_t> bytes;
    pe::Image image;
    std::string error;
    ModuleFile() {
        std::ifstream in(module_path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        // A file that opened but is empty still goes to the parser; the read error is kept for one
        // that could not be opened and gave no bytes.
        error = in || !bytes.empty() ? image.parse(bytes.data(), bytes.size()) : "cannot read " + module_path();
    }
};

const ModuleFile& file() {
    static const ModuleFile f;
    return f;
}

}  // namespace

const pe::Image& module_file() { return file().image; }
const std::string& module_file_error() { return file().error; }

uintptr_t LoadedModule::image_size() const { return module_file().image_size(); }

GaugeHeader* LoadedModule::gauge(const std::string& name) const {
    for (int i = 0; i < gauge_table_entries && linkage_->gauge_table[i]; ++i)
        if (name == linkage_->gauge_table[i]->gauge_name) return linkage_->gauge_table[i];
    return nullptr;
}

std::vector<ElementHeader*> LoadedModule::chain(const GaugeHeader* gauge) {
    std::vector<ElementHeader*> out;
    ElementList* list = gauge->elements;
    // Only the first entry of each list is followed. The cap of 64 ends the walk if the records
    // form a loop.
    while (list && list[0] && out.size() < 64) {
        out.push_back(list[0]);
        list = list[0]->next_elements;
    }
    return out;
}

std::vector<NeedleElement*> LoadedModule::needles(const GaugeHeader* gauge) {
    std::vector<NeedleElement*> out;
    for (ElementHeader* e : chain(gauge))
        if (e->element_type == element_needle) out.push_back(reinterpret_cast<NeedleElement*>(e));
    return out;
}

NeedleElement* LoadedModule::needle(const std::string& gauge_name, int index) const {
    GaugeHeader* g = gauge(gauge_name);
    if (!g) return nullptr;
    auto n = needles(g);
    return index < int(n.size()) ? n[index] : nullptr;
}

// The value stays in the needle's record after the call.
double call_callback(NeedleElement* needle, double value) {
    needle->source.value = value;
    return needle->value_cb(needle);
}

std::string describe(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g (0x%016llx)", d, static_cast<unsigned long long>(bits(d)));
    return buf;
}

}  // namespace test
