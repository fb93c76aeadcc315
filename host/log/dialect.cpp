/*
 * Recognises the words and layout of a log's header lines and turns its time cells into plain
 * numbers of seconds or days. The header functions search the two tables in dialect.h, where words
 * are matched exactly, so a caller trims and lower-cases a name first. The cell parsers return
 * false for text they do not accept and write `out` only on success. Nothing is kept between
 * calls.
 */
#include "host/log/dialect.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>

#include "common/text.h"
#include "host/log/value_grammar.h"

namespace preview {

using common::lower;

const Dialect& dialect_of(const std::string& header) {
    const char sep = separator_of(header);
    for (const Dialect& d : dialects)
        if (d.separator == sep) return d;
    // A header whose separator is in no table row is read as comma-separated, the first row.
    return dialects[0];
}

const ColumnWord* column_word(const std::string& key) {
    for (const ColumnWord& w : column_words)
        if (key == w.word) return &w;
    return nullptr;
}

std::string meant_word(const std::string& key) {
    std::vector<std::string> words;
    for (const ColumnWord& w : column_words) {
        // A unit beside the name: "time (s)", "time[s]", "seconds (s)".
        const std::string word = w.word;
        if (key.rfind(word, 0) == 0 && key.size() > word.size() && (key[word.size()] == ' ' || key[word.size()] == '(' || key[word.size()] == '['))
            return word == "seconds" ? "time" : word;
        words.push_back(word);
    }
    return common::did_you_mean(key, words);
}

bool looks_like_token(const std::string& name) {
    size_t digits = 0;
    for (char c : name) digits += std::isdigit(static_cast<unsigned char>(c)) != 0;
    // Exactly one character is not a digit: "16l" has two digits in three characters. A name such
    // as "x1" has too few digits to count.
    return digits >= 2 && digits + 1 == name.size();
}

bool is_metadata_line(const std::string& line) { return !line.empty() && line[0] == '#' && line.find('=') != std::string::npos; }

bool names_columns(const std::string& line, const std::vector<std::string>& mapped) {
    std::vector<std::string> cells;
    split_csv_line(line[0] == '#' ? line.substr(1) : line, separator_of(line), cells);
    for (const std::string& c : cells) {
        const std::string key = lower(trim(c));
        uint32_t t;
        if (parse_whole_number(key, t) || column_word(key)) return true;
        if (std::find(mapped.begin(), mapped.end(), key) != mapped.end()) return true;
    }
    return false;
}

bool parse_clock(const std::string& text, double& out) {
    std::string s = text;
    int half = -1;  // 0 AM, 12 PM
    if (s.size() > 3 && s[s.size() - 3] == ' ') {
        const std::string suffix = lower(s.substr(s.size() - 2));
        if (suffix == "am" || suffix == "pm") half = suffix == "am" ? 0 : 12, s.resize(s.size() - 3);
    }
    int h = 0, m = 0, n = 0;
    // %n does not add to sscanf's count, so 2 means both numbers were read; n then tells where the
    // seconds may begin.
    if (std::sscanf(s.c_str(), "%d:%d%n", &h, &m, &n) != 2 || h < 0 || h > 47 || m < 0 || m > 59) return false;
    if (half >= 0) {
        if (h < 1 || h > 12) return false;
        // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
        h = h % 12 + half;
    }
    double sec = 0;
    if (s[size_t(n)] == ':') {
        const std::string rest = s.substr(size_t(n) + 1);
        // Below 61 rather than 60, which lets a leap second through. Written as a negated range so
        // that a NaN fails too.
        if (rest.empty() || !parse_value(rest, sec) || !(sec >= 0 && sec < 61)) return false;
    } else if (s[size_t(n)] != 0) {
        return false;
    }
    out = h * 3600.0 + m * 60.0 + sec;
    return true;
}

bool parse_date(const std::string& s, double& out) {
    int y = 0, m = 0, d = 0, n = 0;
    // The three forms are tried in turn. A first dot beyond the third character means the day is
    // not first, so "2026.05.01" is refused, and text left after the date fails the length test.
    if ((std::sscanf(s.c_str(), "%d-%d-%d%n", &y, &m, &d, &n) != 3 && std::sscanf(s.c_str(), "%d/%d/%d%n", &y, &m, &d, &n) != 3 &&
         (std::sscanf(s.c_str(), "%d.%d.%d%n", &d, &m, &y, &n) != 3 || s.find('.') > 2)) ||
        size_t(n) != s.size() || y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    // Days from the civil date, the proleptic Gregorian calendar.
    y -= m <= 2;
    // Years are counted from March, which puts the leap day last. For 2026-05-01 era is 5, yoe 26,
    // doy 61 and doe 9557, giving day 20574.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    out = double(era) * 146097 + doe - 719468;
    return true;
}

bool parse_offset(const std::string& s, double& out) {
    if (s.empty()) return false;
    // The sign is kept apart from the hours, because "-00:30" would lose it in an hour of 0; it
    // gives -1800.
    const bool minus = s[0] == '-';
    const std::string body = s[0] == '-' || s[0] == '+' ? s.substr(1) : s;
    int h = 0, m = 0, n = 0;
    if (std::sscanf(body.c_str(), "%d:%d%n", &h, &m, &n) == 2 && size_t(n) == body.size()) {
    } else if (std::sscanf(body.c_str(), "%d%n", &h, &n) == 1 && size_t(n) == body.size()) {
        m = 0;
    } else {
        return false;
    }
    // UTC+14 is the furthest offset in use.
    if (h < 0 || h > 14 || m < 0 || m > 59) return false;
    out = (minus ? -1 : 1) * (h * 3600.0 + m * 60.0);
    return true;
}

}  // namespace preview
