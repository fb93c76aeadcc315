// gauge-preview-manual OUT_DIR: writes gauge-preview's manual page
// (gauge-preview.1) and its bash completion (gauge-preview.bash) into
// OUT_DIR, both made from the usage text, through the same option and
// command tables the program parses its command line with. Built natively
// and run by the build, so the two files always name what the program takes.
#include <cstdio>
#include <fstream>
#include <string>

#include "host/cli/commands.h"
#include "host/cli/usage_text.h"

using namespace preview;

namespace {

const std::string_view usage = usage_text;

// Text as roff shows it: backslashes and hyphens escaped, no line read as
// a request.
std::string roff(std::string_view s) {
    // Escaping goes character by character, so the backslashes it adds are never escaped again:
    // "--a\b" comes out as "\-\-a\eb".
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    // Roff takes a line starting with a dot or an apostrophe as a request; the zero-width \& in
    // front keeps it text. It goes in after the loop, which would otherwise escape its backslash.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// An option's help: its lines of the usage text joined, the name taken off.
std::string option_help(const Option& o) {
    std::string text = option_lines(usage, o), joined;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end - pos);
        // Relies on each line ending in a newline: when find returns npos, end + 1 wraps to 0 and
        // the loop starts over.
        pos = end + 1;
        // The help column starts at offset 22; what stands before it is the option's name or the
        // indent of a continued line. A line of 22 characters or fewer adds no words.
        line = line.size() > 22 ? line.substr(22) : "";
        joined += (joined.empty() ? "" : " ") + line;
    }
    return joined;
}

// Without a newline find returns npos, and the whole usage text is taken.
std::string first_line() { return std::string(usage.substr(0, usage.find('\n'))); }

std::string manual(const OptionTable& options, const CommandTable& commands) {
    std::string m;
    const std::string version = first_line();
    m += ".TH GAUGE\\-PREVIEW 1 \"\" \"" + roff(version) + "\" \"User Commands\"\n";
    m += ".SH NAME\ngauge\\-preview \\- draws a gauge module's gauges as the panel host does: pictures, panel checks, videos, a live panel\n";
    m += ".SH SYNOPSIS\n";
    // The synopsis loses its first word here because the bold gauge-preview is printed in its
    // place. With no space in it, npos + 1 is 0 and the synopsis stays whole.
    for (const Command& c : commands.commands())
        for (const UsageLine& u : c.usage) m += ".B gauge\\-preview\n" + roff(u.synopsis.substr(u.synopsis.find(' ') + 1)) + "\n.br\n";
    m += ".SH COMMANDS\n";
    for (const Command& c : commands.commands())
        for (const UsageLine& u : c.usage) m += ".TP\n.B " + roff(u.synopsis) + "\n" + roff(u.summary) + "\n";
    m += ".SH OPTIONS\nAn option takes its value as \\fB\\-\\-opt VALUE\\fR or \\fB\\-\\-opt=VALUE\\fR.\n";
    for (const Option& o : options.options()) {
        m += ".TP\n.B ";
        if (!o.letter.empty()) m += roff(o.letter) + ", ";
        // The \fI and \fR font changes stay outside roff(), which would turn them into visible
        // backslashes.
        m += roff(o.name) + (o.metavar.empty() ? "" : " \\fI" + roff(o.metavar) + "\\fR") + "\n" + roff(option_help(o)) + "\n";
        // Collects the command words that take this option. The entry with an empty word, the run
        // without a command, is left out here and decides the wording below: "x, y takes it too."
        // if it takes the option as well, "Only x, y takes it." if not. An option no command word
        // takes gets no such line.
        std::string only;
        for (const Command& c : commands.commands())
            if (!c.word.empty() && c.takes(o.name)) only += (only.empty() ? "" : ", ") + c.word;
        if (!only.empty()) m += ".br\n" + (commands.find("")->takes(o.name) ? roff(only) + " takes it too.\n" : "Only " + roff(only) + " takes it.\n");
    }
    m += ".SH EXIT STATUS\n";
    const std::string status = usage_block(usage, "exit status:");
    // Skips the block's heading line. An empty block gives npos + 1, which is 0, and the loop adds
    // nothing.
    size_t pos = status.find('\n') + 1;
    while (pos < status.size()) {
        const size_t end = status.find('\n', pos);
        const std::string line = status.substr(pos, end - pos);
        pos = end + 1;
        // Splits a line into its code and its meaning: in "  0   done" a is 2, b is 3 and c is 6,
        // giving "0" and "done". Both parts must be there, since substr throws when c is npos.
        const size_t a = line.find_first_not_of(' '), b = line.find(' ', a), c = line.find_first_not_of(' ', b);
        m += ".TP\n.B " + line.substr(a, b - a) + "\n" + roff(line.substr(c)) + "\n";
    }
    // The usage text's closing notes, from "pictures:" to its end.
    m += ".SH PICTURES\n";
    // The leading newline matches the heading only at the start of a line; the 11 skipped below is
    // the length of the whole search string, newline and space included.
    const size_t notes = usage.find("\npictures: ");
    if (notes != std::string_view::npos) m += roff(usage.substr(notes + 11)) + "\n";
    m += ".SH SEE ALSO\n.BR ffmpeg (1);\nREADME.md and docs/ in the source tree.\n";
    return m;
}

std::string words(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& w : v) s += (s.empty() ? "" : " ") + w;
    return s;
}

std::string completion(const OptionTable& options, const CommandTable& commands) {
    std::vector<std::string> command_words, file_options, folder_options, value_options;
    for (const Command& c : commands.commands())
        if (!c.word.empty()) command_words.push_back(c.word);
    for (const Option& o : options.options()) {
        // Sorts options by what the word after them completes to: files, folders or nothing. An
        // option whose value may be left out goes in none of the lists unless its metavar is one
        // of these three, so the next word completes as usual.
        if (o.metavar == "FILE" || o.metavar == "PATH") file_options.push_back(o.name);
        else if (o.metavar == "DIR") folder_options.push_back(o.name);
        else if (o.takes_value && !o.optional_value) value_options.push_back(o.name);
    }
    // Joins names into one bash case pattern, such as "--a|--b".
    auto alternatives = [](const std::vector<std::string>& v) {
        std::string s;
        for (const std::string& w : v) s += (s.empty() ? "" : "|") + w;
        return s;
    };
    // Each name brings its own leading space, so the string can follow $opts directly inside the
    // quotes.
    std::string globals;
    for (const Option& o : options.options())
        if (commands.global(&o)) globals += " " + o.name + (o.letter.empty() ? "" : " " + o.letter);
    std::string s = "# bash completion for gauge-preview (" + first_line() + "), made from its usage text.\n";
    s += "_gauge_preview() {\n";
    s += "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} command=\"\" opts=\"\"\n";
    // The command is read only once the cursor is past word 1; before that, word 1 is still being
    // typed.
    s += "    [ \"$COMP_CWORD\" -gt 1 ] && command=${COMP_WORDS[1]}\n";
    // This case comes first and returns, so the value of an option is completed as such even where
    // a command or an option name could stand.
    s += "    case \"$prev\" in\n";
    s += "    " + alternatives(file_options) + ") COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
    s += "    " + alternatives(folder_options) + ") COMPREPLY=($(compgen -d -- \"$cur\")); return ;;\n";
    s += "    " + alternatives(value_options) + ") COMPREPLY=(); return ;;\n";
    s += "    esac\n";
    s += "    case \"$command\" in\n";
    for (const Command& c : commands.commands()) {
        if (c.word.empty()) continue;
        std::vector<std::string> names;
        for (const Option* o : c.options) names.push_back(o->name);
        s += "    " + c.word + ") opts=\"" + words(names) + "\" ;;\n";
    }
    // The catch-all branch serves runs whose first word is no command, such as a file or an
    // option. It must stay last, because bash takes the first pattern that matches.
    std::vector<std::string> names;
    for (const Option* o : commands.find("")->options) names.push_back(o->name);
    s += "    *) opts=\"" + words(names) + "\" ;;\n";
    s += "    esac\n";
    s += "    if [[ $cur == -* ]]; then\n";
    // Bash expands $opts when completing, while the global options are written into the script as
    // fixed text.
    s += "        COMPREPLY=($(compgen -W \"$opts" + globals + "\" -- \"$cur\"))\n";
    s += "    elif [ \"$COMP_CWORD\" = 1 ]; then\n";
    s += "        COMPREPLY=($(compgen -W \"" + words(command_words) + "\" -- \"$cur\") $(compgen -f -- \"$cur\"))\n";
    s += "    elif [ \"$command\" = help ] && [ \"$COMP_CWORD\" = 2 ]; then\n";
    s += "        COMPREPLY=($(compgen -W \"" + words(command_words) + "\" -- \"$cur\"))\n";
    s += "    else\n";
    s += "        COMPREPLY=($(compgen -f -- \"$cur\"))\n";
    s += "    fi\n";
    s += "}\n";
    // With -o filenames bash treats the results as file names, adding a slash to folders and
    // quoting special characters.
    s += "complete -o filenames -F _gauge_preview gauge-preview gauge-preview.exe\n";
    return s;
}

bool write(const std::string& path, const std::string& text) {
    // Binary mode keeps the line ends as plain newlines on Windows too.
    std::ofstream f(path, std::ios::binary);
    f << text;
    // Closing flushes the buffer, so the test below also catches a write that fails only then, as
    // well as a failed open.
    f.close();
    if (!f) std::fprintf(stderr, "gauge-preview-manual: cannot write %s\n", path.c_str());
    return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gauge-preview-manual OUT_DIR\n");
        return 2;
    }
    const OptionTable options(usage);
    const CommandTable commands(usage, options, {});
    const std::string dir = argv[1];
    // OUT_DIR must already exist, as opening a file creates no folders. If the manual page fails,
    // the completion is not attempted and the exit status is 1.
    return write(dir + "/gauge-preview.1", manual(options, commands)) && write(dir + "/gauge-preview.bash", completion(options, commands)) ? 0 : 1;
}
