#include "host/log/value_grammar.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace preview {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

bool parse_whole_number(const std::string& s, uint32_t& out) {
    if (s.empty() || s.size() > 10) return false;
    unsigned long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + unsigned(c - '0');
    }
    if (v > 0xFFFFFFFFull) return false;
    out = uint32_t(v);
    return true;
}

bool parse_value(const std::string& s, double& out) {
    if (s.empty()) return false;
    if (s.size() == 3 && std::tolower(static_cast<unsigned char>(s[0])) == 'n' && std::tolower(static_cast<unsigned char>(s[1])) == 'a' &&
        std::tolower(static_cast<unsigned char>(s[2])) == 'n') {
        out = std::nan("");
        return true;
    }
    // Decimal and finite only: strtod would take hex, "inf" and 1e999 too.
    if (s.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* e = nullptr;
    out = std::strtod(s.c_str(), &e);
    return *e == 0 && std::isfinite(out);
}

bool split_csv_line(const std::string& line, char sep, std::vector<std::string>& cells) {
    cells.clear();
    std::string cell;
    bool quoted = false, was_quoted = false;
    for (size_t i = 0; i <= line.size(); ++i) {
        const char c = i < line.size() ? line[i] : sep;
        if (quoted) {
            if (i == line.size()) return false;
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"' && trim(cell).empty()) {
            quoted = was_quoted = true;
            cell.clear();
        } else if (c == sep) {
            cells.push_back(was_quoted ? cell : trim(cell));
            cell.clear();
            was_quoted = false;
        } else {
            cell += c;
        }
    }
    return true;
}

char separator_of(const std::string& line) {
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        comma += c == ',', semicolon += c == ';', tab += c == '\t';
    }
    if (semicolon > comma && semicolon >= tab) return ';';
    if (tab > comma && tab > semicolon) return '\t';
    return ',';
}

std::string plain_number(const std::string& cell, bool decimal_comma, bool points) {
    const char point = decimal_comma ? ',' : '.';
    size_t i = cell[0] == '-' || cell[0] == '+' ? 1 : 0;
    const size_t first = i;
    while (i < cell.size() && std::isdigit(static_cast<unsigned char>(cell[i]))) ++i;
    const size_t lead = i - first;
    std::string grouped = cell.substr(0, i), sep;
    size_t groups = 0;
    if (lead >= 1 && lead <= 3 && cell[first] != '0') {
        while (i < cell.size()) {
            // The separator: one ASCII character, or a no-break space in UTF-8.
            std::string s;
            if (cell.compare(i, 2, "\xC2\xA0") == 0) s = cell.substr(i, 2);
            else if (cell.compare(i, 3, "\xE2\x80\xAF") == 0) s = cell.substr(i, 3);
            else if (cell[i] == ' ' || cell[i] == (decimal_comma ? (points ? ' ' : '.') : ',')) s = cell.substr(i, 1);
            else break;
            if (!sep.empty() && s != sep) break;
            size_t d = i + s.size(), e = d;
            while (e < cell.size() && std::isdigit(static_cast<unsigned char>(cell[e]))) ++e;
            if (e - d != 3) break;
            sep = s, grouped += cell.substr(d, 3), i = e, ++groups;
        }
    }
    std::string out = groups && (i == cell.size() || cell[i] == point || cell[i] == 'e' || cell[i] == 'E') ? grouped + cell.substr(i) : cell;
    if (decimal_comma) std::replace(out.begin(), out.end(), ',', '.');
    return out;
}

bool shows_decimal_point(const std::string& cell) {
    size_t i = !cell.empty() && (cell[0] == '-' || cell[0] == '+') ? 1 : 0;
    const size_t first = i;
    while (i < cell.size() && std::isdigit(static_cast<unsigned char>(cell[i]))) ++i;
    const size_t lead = i - first;
    if (i == cell.size() || cell[i] != '.') return false;
    const size_t dot = i++;
    while (i < cell.size() && std::isdigit(static_cast<unsigned char>(cell[i]))) ++i;
    const size_t places = i - dot - 1;
    const bool exponent = i < cell.size() && (cell[i] == 'e' || cell[i] == 'E');
    if (exponent) {
        ++i;
        if (i < cell.size() && (cell[i] == '-' || cell[i] == '+')) ++i;
        const size_t digits = i;
        while (i < cell.size() && std::isdigit(static_cast<unsigned char>(cell[i]))) ++i;
        if (i == digits) return false;
    }
    if (i != cell.size() || places == 0) return false;
    return exponent || places != 3 || lead == 0 || lead > 3 || cell[first] == '0';
}

bool split_words(const std::string& line, std::vector<std::string>& words) {
    words.clear();
    std::string w;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (any) words.push_back(w);
            w.clear();
            any = false;
        } else {
            w += c;
            any = true;
        }
    }
    if (any) words.push_back(w);
    return !quoted;
}

}  // namespace preview
