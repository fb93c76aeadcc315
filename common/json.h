// The one JSON writer: every JSON text the project writes (the live page's
// state and answers, the artwork's print layouts) is written through it.
//
// Header-only and portable, so the Windows programs and the native tools
// share it. A Writer puts the separators in: a comma before every item of a
// container but the first, none straight after a key.
//
//   json::Writer j;
//   j.open('{');
//   j.field("name", "AS").field("scale", 1.5);
//   j.key("rows").open('[').value(1).value(2).close(']');
//   j.close('}');
//   j.str()  // {"name":"AS","scale":1.5,"rows":[1,2]}
//
// Numbers are written so that reading them back gives the same double
// (shortest form up to 17 significant digits), or with a fixed number of
// decimals where a Style asks for them. JSON has no NaN or infinity: a number
// that is not finite is written as null.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace json {

// How a Writer spaces its text and writes its numbers.
struct Style {
    const char* comma = ",";  // between the items of a container
    const char* colon = ":";  // between a key and its value
    int decimals = -1;        // fixed decimals for every double; -1 for the round-trip form
};

inline constexpr Style compact{};

// A JSON string: quotes, a backslash before '"' and '\', \u00XX for the
// control characters. Other bytes pass as they are.
inline std::string quote(std::string_view s) {
    std::string o;
    o.reserve(s.size() + 2);
    o += '"';
    for (const unsigned char c : s) {
        if (c == '"' || c == '\\') {
            o += '\\';
            o += char(c);
        } else if (c < 0x20) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            o += b;
        } else {
            o += char(c);
        }
    }
    o += '"';
    return o;
}

// A JSON number; null when `v` is not finite. With `decimals` >= 0 the
// number has exactly that many decimals, and a zero is never "-0".
inline std::string number(double v, int decimals = -1) {
    if (!std::isfinite(v)) return "null";
    return decimals >= 0 ? common::fixed(v == 0 ? 0.0 : v, decimals) : common::number(v, 17);
}

class Writer {
public:
    explicit Writer(Style style = compact) : style_(style) {}

    // Opens '{' or '[' as the next item; close with the matching bracket.
    Writer& open(char bracket) {
        item();
        out_ += bracket;
        first_.push_back(true);
        return *this;
    }
    Writer& close(char bracket) {
        out_ += bracket;
        if (!first_.empty()) first_.pop_back();
        after_key_ = false;
        return *this;
    }
    Writer& key(std::string_view k) {
        item();
        out_ += quote(k);
        out_ += style_.colon;
        after_key_ = true;
        return *this;
    }

    Writer& value(double v) { return raw(number(v, style_.decimals)); }
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Writer& value(T v) {
        return raw(std::to_string(v));
    }
    Writer& value(bool b) { return raw(b ? "true" : "false"); }
    Writer& value(std::string_view s) { return raw(quote(s)); }
    Writer& value(const char* s) { return s ? value(std::string_view(s)) : null(); }
    Writer& value(const std::string& s) { return value(std::string_view(s)); }
    Writer& null() { return raw("null"); }
    // An item that is already JSON text, written as it stands.
    Writer& raw(std::string_view text) {
        item();
        out_ += text;
        return *this;
    }

    template <class T>
    Writer& field(std::string_view k, const T& v) {
        key(k);
        return value(v);
    }

    const std::string& str() const { return out_; }

private:
    // The separator before an item: none after a key or as a container's
    // first item, the comma otherwise.
    void item() {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (!first_.empty()) {
            if (!first_.back()) out_ += style_.comma;
            first_.back() = false;
        }
    }

    Style style_;
    std::string out_;
    std::vector<bool> first_;  // per open container: no item written yet
    bool after_key_ = false;
};

}  // namespace json
