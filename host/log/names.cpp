#include "host/log/names.h"

#include <algorithm>
#include <cctype>

#include "common/text.h"

namespace preview {

using common::lower;

namespace {

// Letters changed, added, left out or two swapped to go from a to b.
size_t letters_apart(const std::string& a, const std::string& b) {
    const size_t n = a.size(), m = b.size();
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

// A property path as one program or another writes it: without a leading
// "/fdm/jsbsim/" or "/", and without the index of a first engine or tank.
std::string property(std::string s) {
    s = lower(s);
    for (const char* root : {"/fdm/jsbsim/", "/"})
        if (s.rfind(root, 0) == 0) s.erase(0, std::string(root).size());
    for (size_t at; (at = s.find("[0]")) != std::string::npos;) s.erase(at, 3);
    return s;
}

}  // namespace

std::string nearest_name(const std::string& name, const std::vector<std::string>& names) {
    const std::string key = lower(name);
    for (const std::string& n : names)
        if (lower(n) == key) return n;
    if (name.find('/') != std::string::npos)
        for (const std::string& n : names)
            if (property(n) == property(name)) return n;
    const size_t allowed = std::max<size_t>(1, key.size() / 4);
    std::string best;
    size_t best_d = allowed + 1;
    for (const std::string& n : names) {
        const size_t d = letters_apart(key, lower(n));
        if (d < best_d) best = n, best_d = d;
    }
    return best;
}

}  // namespace preview
