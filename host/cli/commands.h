// gauge-preview's commands, one row each: its word, its usage lines, the
// options it takes and the function that runs it. The usage text (usage.txt)
// gives the rows their lines: each "gauge-preview [WORD] ..." line of its
// usage block belongs to the command of that word (a line without a word to
// the default run, which draws pictures, panels and videos), and the options
// a command takes are those its lines name; "[options]" stands for every
// option but those whose help gives them to another command ("serve: ..."). So --help, `help COMMAND`, the parser's
// checks, the manual page and the shell completion all come from one text.
// Portable: the native build makes the manual page and the completion from it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/sys/options.h"

namespace preview {

using Run = std::function<int(const CommandLine&)>;

struct UsageLine {
    std::string synopsis;  // "gauge-preview inspect MODULE"
    std::string summary;   // "the module's records and their problems"
};

struct Command {
    std::string word;  // "" for the default run
    std::vector<UsageLine> usage;
    std::vector<const Option*> options;  // in the order its lines name them
    Run run;
    bool takes(std::string_view option) const;
    // "gauge-preview serve MODULE [--panel FILE ...]": its first line.
    const std::string& synopsis() const { return usage.front().synopsis; }
};

class CommandTable {
public:
    // `runs` binds each word of the usage text to its function; a word
    // without one (the native build) has an empty Run.
    CommandTable(std::string_view usage_text, const OptionTable& options, const std::vector<std::pair<std::string, Run>>& runs);
    const std::vector<Command>& commands() const { return commands_; }
    const Command* find(std::string_view word) const;
    // The command the first positional word names, else the default run.
    const Command& for_words(const std::vector<std::string>& positional) const;
    // "" or why the command line does not fit the command: an option it
    // does not take, then the checks every command shares (a file option
    // given empty, --window without a name, an option given without the one
    // it works on).
    std::string check(const Command& command, const CommandLine& cl) const;
    // The options every command takes: --help, --version.
    bool global(const Option* option) const;

private:
    std::vector<Command> commands_;
};

// The lines of the usage text that tell `option`: its own and those that
// continue it.
std::string option_lines(std::string_view usage_text, const Option& option);
// A block of the usage text: the lines from the one that starts with
// `heading` ("exit status:") and the indented ones below it.
std::string usage_block(std::string_view usage_text, std::string_view heading);
// `help COMMAND`: its usage lines, then the lines of its options.
std::string command_help(std::string_view usage_text, const Command& command);

// "--panel FILE, --window NAME and --port N"
std::string options_in_words(const std::vector<const Option*>& options);

}  // namespace preview
