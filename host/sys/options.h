// Command-line options from one table. The table is the usage text itself:
// every line of the form "  --name [METAVAR]   help" is an option, and
// "  -x, --name ..." gives it a one-letter name too; a METAVAR
// in brackets is an optional value, a missing one makes a flag. The same
// table gives the usage text, the unknown-option message and the parser,
// which takes "--opt VALUE" and "--opt=VALUE". Portable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace preview {

struct Option {
    std::string name;     // "--scale"
    std::string letter;   // "-V", or ""
    std::string metavar;  // "S", "[N]" or "" for a flag
    bool takes_value = false;
    bool optional_value = false;  // a value given as --opt=V, or a next argument that is a number
    bool repeatable = false;      // its help says "(repeatable)"; any other option is given once
    std::string help;
};

class OptionTable {
public:
    explicit OptionTable(std::string_view usage_text);
    const std::vector<Option>& options() const { return options_; }
    const Option* find(std::string_view name) const;
    // "--set, --csv, ..."
    std::string names() const;

private:
    std::vector<Option> options_;
};

struct GivenOption {
    const Option* option = nullptr;
    std::optional<std::string> value;
};

struct CommandLine {
    std::vector<GivenOption> options;  // in the order given
    std::vector<std::string> positional;
    bool given(std::string_view name) const;
    // The last value given for `name`, if any.
    std::optional<std::string> value(std::string_view name) const;
    std::vector<std::string> values(std::string_view name) const;
};

// "" or the usage error: an unknown option (listing the known ones; a
// single-dash word that is no option's letter is one too), a missing value, a value
// given to a flag, an option given twice. "--" ends the options.
std::string parse_command_line(const OptionTable& table, const std::vector<std::string>& args, CommandLine& out);

}  // namespace preview
