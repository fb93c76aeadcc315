/*
 * Builds the table of commands out of the usage text and tests a parsed command line against it.
 * The constructor works in three passes: it splits each usage line into word, synopsis, summary
 * and options, merges the lines of one word into one row, then fills in the rows that say
 * [options]. The rows hold pointers to the options of the table passed in, so that table must
 * outlive them. The help functions read the usage text again and lay its lines out in the columns
 * the constructor expects.
 */
#include "host/cli/commands.h"

#include <algorithm>
#include <cctype>

namespace preview {

namespace {

// Where a usage line's summary starts, when it stands beside its synopsis.
constexpr size_t summary_column = 50;

// The views point into `text`, which must outlive them. Blank lines are kept, since they end a
// block for the callers, but a final newline adds no extra line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

// Takes off spaces only, not tabs. A text of nothing but spaces gives "", which has to be caught
// before the subtraction below.
std::string trimmed(std::string_view s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos) return "";
    return std::string(s.substr(a, s.find_last_not_of(' ') - a + 1));
}

// A word of a synopsis: a metavar (MODULE, GAUGE...), an option or a
// bracket; the summary begins at the first word that is none of these
// outside brackets ("render gauges ...").
bool synopsis_word(std::string_view w, int depth) {
    if (depth > 0) return true;
    // The words come from a split at spaces, so w[0] exists. The cast is needed because
    // std::isupper is undefined for a negative char.
    const unsigned char c = static_cast<unsigned char>(w[0]);
    return c == '[' || c == '-' || std::isupper(c);
}

struct Parsed {
    std::string word;
    UsageLine line;
    std::vector<std::string> options;  // the options the line names, in its order
    bool every_option = false;         // it says [options]
};

// "gauge-preview serve MODULE [--panel FILE] ...   summary" (its prefix,
// "usage: " or its indent, taken off).
Parsed parse_usage_line(std::string_view text) {
    Parsed p;
    // Offsets rather than copies, so that the synopsis can be cut from the line with its own
    // spacing.
    std::vector<std::pair<size_t, size_t>> words;  // begin, end
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // For the last word find gives npos, the largest size_t, so the minimum is the end of the
        // text.
        const size_t end = std::min(text.find(' ', i), text.size());
        words.emplace_back(i, end);
        i = end;
    }
    size_t w = 1;  // past "gauge-preview"
    if (w < words.size()) {
        const std::string_view first = text.substr(words[w].first, words[w].second - words[w].first);
        // A lower-case word here is the command's. In "gauge-preview MODULE" the M is upper case,
        // so the word stays "" (the default run) and MODULE is read below as part of the synopsis.
        if (std::islower(static_cast<unsigned char>(first[0]))) p.word = std::string(first), ++w;
    }
    int depth = 0;
    // Starts at the end of the command's word, or of the program's name if there is none, so a
    // line with nothing more still has a synopsis.
    size_t synopsis_end = words.empty() ? 0 : words[std::min(w, words.size()) - 1].second;
    for (; w < words.size(); ++w) {
        const std::string_view word = text.substr(words[w].first, words[w].second - words[w].first);
        if (!synopsis_word(word, depth)) break;
        // Counted after the word is tested: "[--panel" passes at depth 0 by its bracket and raises
        // the depth to 1, "FILE]" passes at depth 1 and brings it back to 0. A lower-case word
        // after that starts the summary.
        depth += int(std::count(word.begin(), word.end(), '[')) - int(std::count(word.begin(), word.end(), ']'));
        std::string bare(word);
        bare.erase(std::remove_if(bare.begin(), bare.end(), [](char c) { return c == '[' || c == ']'; }), bare.end());
        if (bare.rfind("--", 0) == 0) p.options.push_back(bare);
        if (bare == "options") p.every_option = true;
        synopsis_end = words[w].second;
    }
    p.line.synopsis = std::string(text.substr(0, synopsis_end));
    p.line.summary = trimmed(text.substr(synopsis_end));
    return p;
}

}  // namespace

bool Command::takes(std::string_view option) const {
    return std::any_of(options.begin(), options.end(), [&](const Option* o) { return o->name == option; });
}

CommandTable::CommandTable(std::string_view usage_text, const OptionTable& table, const std::vector<std::pair<std::string, Run>>& runs) {
    std::vector<Parsed> parsed;
    bool in_usage = false;
    for (std::string_view line : lines_of(usage_text)) {
        if (line.rfind("usage: ", 0) == 0) in_usage = true;
        else if (line.rfind("       ", 0) != 0) in_usage = false;
        if (!in_usage) continue;
        // "usage: " and the indent of the lines below it are both seven characters, so one cut
        // serves both.
        const std::string_view rest = line.substr(7);
        if (line.size() > summary_column && line.find_first_not_of(' ') == summary_column) {
            // A summary on a line of its own, below a long synopsis.
            if (!parsed.empty()) parsed.back().line.summary = trimmed(rest);
            continue;
        }
        parsed.push_back(parse_usage_line(rest));
    }
    for (const Parsed& p : parsed) {
        auto it = std::find_if(commands_.begin(), commands_.end(), [&](const Command& c) { return c.word == p.word; });
        if (it == commands_.end()) {
            commands_.push_back(Command{p.word, {}, {}, {}});
            // push_back may move the rows, so the iterator is taken anew.
            it = commands_.end() - 1;
            for (const auto& [word, run] : runs)
                if (word == p.word) it->run = run;
        }
        // Lines are added in the order of the text; the first becomes the one that synopsis()
        // returns.
        it->usage.push_back(p.line);
        // A name the option table does not know is passed over, and one named by two lines is kept
        // once, at its first place.
        for (const std::string& name : p.options)
            if (const Option* o = table.find(name); o && !it->takes(name)) it->options.push_back(o);
    }
    // [options]: every option but those whose help names another command
    // as theirs alone ("--port N   serve: the port ...").
    for (size_t i = 0; i < parsed.size(); ++i) {
        // This needs a pass of its own: whether an option belongs elsewhere depends on the words
        // of all rows, which must exist by now.
        if (!parsed[i].every_option) continue;
        Command& c = *std::find_if(commands_.begin(), commands_.end(), [&](const Command& x) { return x.word == parsed[i].word; });
        std::vector<const Option*> all;
        for (const Option& o : table.options()) {
            if (global(&o)) continue;
            const bool elsewhere = std::any_of(commands_.begin(), commands_.end(), [&](const Command& x) {
                return x.word != c.word && !x.word.empty() && o.help.rfind(x.word + ":", 0) == 0;
            });
            // An option the command's own lines name stays, even if its help begins with another
            // command's word.
            if (!elsewhere || c.takes(o.name)) all.push_back(&o);
        }
        // Replaced only after the loop, because takes() above still asks for the options the lines
        // named. The row now follows the option table's order.
        c.options = all;
    }
}

bool CommandTable::global(const Option* option) const { return option->name == "--help" || option->name == "--version"; }

const Command* CommandTable::find(std::string_view word) const {
    for (const Command& c : commands_)
        if (c.word == word) return &c;
    return nullptr;
}

// A first word that is no command is left for the default run, which reads it as the module. The
// usage text must have a line without a word, as the default row is used here without a test.
const Command& CommandTable::for_words(const std::vector<std::string>& positional) const {
    if (!positional.empty() && !positional[0].empty())
        if (const Command* c = find(positional[0])) return *c;
    return *find("");
}

std::string options_in_words(const std::vector<const Option*>& options) {
    std::string s;
    for (size_t i = 0; i < options.size(); ++i) {
        s += i == 0 ? "" : i + 1 == options.size() ? " and " : ", ";
        s += options[i]->name + (options[i]->metavar.empty() ? "" : " " + options[i]->metavar);
    }
    return s;
}

std::string option_lines(std::string_view usage_text, const Option& option) {
    std::string out;
    bool in = false;
    for (std::string_view line : lines_of(usage_text)) {
        // An option's line sets the flag anew, so the next option ends the one before. At the
        // start of the line a name counts only when whole or followed by a space: --live does not
        // pick up --live-columns. Other lines continue the option only if indented by 22 columns
        // or more.
        if (line.rfind("  -", 0) == 0) {
            // "  --name ..." or "  -x, --name ...": the option named first or second.
            const std::string_view names = line.substr(2, line.find("  ", 2) - 2);
            in = names == option.name || names.rfind(option.name + " ", 0) == 0 || names.find(", " + option.name) != std::string_view::npos;
        } else if (line.rfind("  ", 0) != 0 || line.find_first_not_of(' ') < 22) {
            in = false;
        }
        if (in) out += std::string(line) + "\n";
    }
    return out;
}

std::string usage_block(std::string_view usage_text, std::string_view heading) {
    std::string out;
    bool in = false;
    for (std::string_view line : lines_of(usage_text)) {
        // Tested before the heading, so the heading's own unindented line does not end the block
        // it opens. Without such a heading the result is "".
        if (in && (line.empty() || line[0] != ' ')) break;
        if (line.rfind(heading, 0) == 0) in = true;
        if (in) out += std::string(line) + "\n";
    }
    return out;
}

std::string command_help(std::string_view usage_text, const Command& command) {
    std::string out;
    for (size_t i = 0; i < command.usage.size(); ++i) {
        const UsageLine& u = command.usage[i];
        std::string line = (i == 0 ? "usage: " : "       ") + u.synopsis;
        // At least one space must part synopsis and summary. A line of 49 characters gets one
        // space and its summary at column 50; one of 50 characters has its summary put on the next
        // line, at the same column.
        line += line.size() + 1 > summary_column ? "\n" + std::string(summary_column, ' ') : std::string(summary_column - line.size(), ' ');
        out += line + u.summary + "\n";
    }
    if (!command.options.empty()) out += "options (--opt VALUE or --opt=VALUE):\n";
    for (const Option* o : command.options) out += option_lines(usage_text, *o);
    return out;
}

namespace {

// An option that works on another, given without it.
struct WorksOn {
    const char* option;
    const char* verb;  // "maps the columns of"
    const char* other;
    bool with_value;  // the message names the value given
    const char* or_other = nullptr;  // another it may work on instead
};
// With --map cols.txt but neither --csv nor --live, the first row gives "--map cols.txt maps the
// columns of --csv, which is not given".
constexpr WorksOn works_on[] = {
    {"--map", "maps the columns of", "--csv", true, "--live"},
    {"--window", "picks a window of", "--panel", false},
    {"--live-columns", "names the values of", "--live", false},
    {"--record", "keeps the stream of", "--live", false},
};

}  // namespace

// Returns the first misfit only, so the order of the tests decides which message the user sees.
std::string CommandTable::check(const Command& command, const CommandLine& cl) const {
    for (const GivenOption& g : cl.options) {
        const std::string& name = g.option->name;
        if (global(g.option) || command.takes(name)) continue;
        if (command.options.empty()) return command.word + " takes no options: " + command.synopsis();
        // The default run has no word to begin a message with, so the first command that takes the
        // option is named instead.
        if (command.word.empty()) {
            for (const Command& other : commands_)
                if (other.takes(name)) return name + " is an option of " + other.word + ": " + other.synopsis();
        }
        return command.word + " takes " + options_in_words(command.options) + ", not " + name;
    }
    // An empty value would read as the option left out (every window, no
    // log); a file option given so names no file.
    for (const Option* o : command.options)
        if (auto v = cl.value(o->name); v && v->empty() && (o->metavar == "FILE" || o->metavar == "DIR" || o->metavar == "PATH"))
            return o->name + " needs a " + (o->metavar == "DIR" ? "folder's name" : "file name") + ": " + o->name + " " + o->metavar;
    // Tested apart from the loop above, which looks only at options whose metavar is FILE, DIR or
    // PATH.
    if (auto v = cl.value("--window"); v && v->empty()) return "--window needs a window's name, e.g. --window Window00";
    for (const WorksOn& w : works_on)
        if (auto v = cl.value(w.option); v && !cl.given(w.other) && !(w.or_other && cl.given(w.or_other)))
            return std::string(w.option) + (w.with_value ? " " + *v : "") + " " + w.verb + " " + w.other + ", which is not given";
    return "";
}

}  // namespace preview
