/*
 * Builds an option list out of usage text, then checks program arguments against that list. The
 * OptionTable constructor reads the text one line at a time, and parse_command_line looks each
 * dashed argument up through find and fills a CommandLine, whose given, value and values answer by
 * long name. Each GivenOption points into the table's own vector, so the table has to outlive
 * every CommandLine parsed with it.
 */
#include "host/sys/options.h"

#include <cctype>

namespace preview {

// Each line is cut down to start at "--", whichever of the two forms it has, so the rest of the
// loop handles one shape. A last line without a newline ends at the text's end, and pos then
// passes the size and stops the loop.
OptionTable::OptionTable(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        Option o;
        // "  -V, --version ...": the letter, then the option as any other.
        if (line.size() > 8 && line.substr(0, 3) == "  -" && line[3] != '-' && line.substr(4, 4) == ", --") {
            // For "  -V, --version", characters 2 and 3 give "-V", and dropping six characters
            // leaves "--version".
            o.letter = std::string(line.substr(2, 2));
            line.remove_prefix(6);
        } else if (line.substr(0, 4) == "  --") {
            line.remove_prefix(2);
        } else {
            // Headings and continued help lines are skipped, so "(repeatable)" counts only when it
            // stands on the option's own line.
            continue;
        }
        const size_t name_end = line.find(' ');
        o.name = std::string(line.substr(0, name_end));
        if (name_end != std::string_view::npos) {
            std::string_view rest = line.substr(name_end);
            // One space then a word: the metavar. Two or more: the help begins.
            if (rest.size() > 1 && rest[1] != ' ') {
                // For "--scale S   help" the rest is " S   help": mv_end is 2, the metavar is "S"
                // and "   help" remains. With no further space the metavar runs to the end of the
                // line and the help stays empty.
                const size_t mv_end = rest.find(' ', 1);
                o.metavar = std::string(rest.substr(1, mv_end == std::string_view::npos ? std::string_view::npos : mv_end - 1));
                rest = mv_end == std::string_view::npos ? std::string_view{} : rest.substr(mv_end);
            }
            const size_t h = rest.find_first_not_of(' ');
            if (h != std::string_view::npos) o.help = std::string(rest.substr(h));
        }
        o.takes_value = !o.metavar.empty();
        // "[N]" sets takes_value as well, which is why the parser tests optional_value first. The
        // size test keeps a bare "[]" from counting as optional.
        o.optional_value = o.metavar.size() > 2 && o.metavar.front() == '[' && o.metavar.back() == ']';
        o.repeatable = o.help.find("(repeatable)") != std::string::npos;
        options_.push_back(std::move(o));
    }
}

// Matches the long name or the letter, and the first match in usage order wins. The check for an
// empty letter keeps an empty name from matching an option that has none. The pointer stays owned
// by the table.
const Option* OptionTable::find(std::string_view name) const {
    for (const Option& o : options_)
        if (o.name == name || (!o.letter.empty() && o.letter == name)) return &o;
    return nullptr;
}

std::string OptionTable::names() const {
    std::string s;
    for (const Option& o : options_) s += (s.empty() ? "" : ", ") + o.name;
    return s;
}

// Only the long name matches here, also for an option typed by its letter: ask for "--version",
// not "-V".
bool CommandLine::given(std::string_view name) const {
    for (const GivenOption& g : options)
        if (g.option->name == name) return true;
    return false;
}

// Empty both when the option was not given and when it was given without a value; given() tells
// the two apart. A later occurrence without a value clears an earlier one.
std::optional<std::string> CommandLine::value(std::string_view name) const {
    std::optional<std::string> v;
    for (const GivenOption& g : options)
        if (g.option->name == name) v = g.value;
    return v;
}

std::vector<std::string> CommandLine::values(std::string_view name) const {
    std::vector<std::string> v;
    for (const GivenOption& g : options)
        if (g.option->name == name && g.value) v.push_back(*g.value);
    return v;
}

// Resets `out` first and stops at the first error, so after a non-empty return `out` holds just
// the options and positionals read before it.
std::string parse_command_line(const OptionTable& table, const std::vector<std::string>& args, CommandLine& out) {
    out = CommandLine{};
    bool options_done = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" and an empty argument are positional, as is everything after "--".
        if (options_done || a.size() < 2 || a[0] != '-') {
            out.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            options_done = true;
            continue;
        }
        const size_t eq = a.find('=');
        // A single-dash argument is looked up whole, so "-Vx" is unknown rather than a letter with
        // a value. A match is replaced by its long name, which the messages below then use.
        const Option* letter = a[1] != '-' ? table.find(a) : nullptr;
        if (a[1] != '-' && !letter) return "unknown option " + a + "; options: " + table.names();
        const std::string name = letter ? letter->name : a.substr(0, eq);
        const Option* option = table.find(name);
        if (!option) return "unknown option " + name + "; options: " + table.names();
        GivenOption g{option, std::nullopt};
        // The split is at the first "=", so "--set=a=b" gives "a=b", and "--set=" gives an empty
        // value, which still counts as one.
        if (eq != std::string::npos) {
            if (!option->takes_value) return name + " takes no value (got " + a + ")";
            g.value = a.substr(eq + 1);
        } else if (option->optional_value) {
            // A number, negative ones too, so "--sweep -3" is refused as a count.
            const auto number = [](const std::string& s) {
                // For "-3" the digit is looked for at index 1, for "3" at index 0. The cast is
                // needed because isdigit is undefined for negative char values.
                const size_t d = !s.empty() && s[0] == '-' ? 1 : 0;
                return s.size() > d && std::isdigit(static_cast<unsigned char>(s[d]));
            };
            if (i + 1 < args.size() && number(args[i + 1])) g.value = args[++i];
        } else if (option->takes_value) {
            if (i + 1 >= args.size()) return name + " needs a value: " + name + " " + option->metavar;
            // "--out --sheet": the value left out, the next option taken for it.
            // A value that starts so is given as --opt=VALUE.
            const std::string& next = args[i + 1];
            // Only a "--" word that names a known option is refused: an unknown one is taken as
            // the value, and so is "--" itself.
            if (next.size() > 2 && next.compare(0, 2, "--") == 0 && table.find(next.substr(0, next.find('='))))
                return name + " needs a value: " + name + " " + option->metavar + " (" + next + " is an option)";
            g.value = args[++i];
        }
        // Comparing table pointers catches "-V" followed by "--version", since both lead to the
        // same entry.
        if (!option->repeatable)
            for (const GivenOption& before : out.options)
                if (before.option == option)
                    return name + " is given twice" +
                           (before.value && g.value ? " (" + *before.value + ", then " + *g.value + ")" : "") + "; give it once";
        out.options.push_back(std::move(g));
    }
    return "";
}

}  // namespace preview
