// The page and its assets, embedded into the program at build time
// (serve_assets.cpp is generated from host/serve/page/).
#pragma once

#include <cstddef>
#include <string_view>

namespace preview::serve {

struct Asset {
    const char* path;  // request path, e.g. "/page.js"
    const char* type;  // Content-Type
    const unsigned char* data;
    size_t size;
};

extern const Asset assets[];
extern const size_t asset_count;

// The asset served for exactly this request path, or nullptr.
const Asset* find_asset(std::string_view path);

}  // namespace preview::serve
