// gauge-preview on a Windows desktop: its console, and
// its start without arguments, as a double-click in Explorer starts it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace preview {

// The program's messages are UTF-8 (paths as typed, names outside ASCII): a
// console window shows them so while the program runs, and goes back to its
// own code page when it ends.
void console_in_utf8();

// Started with no arguments: serves the live panel of the Pelkad.gau beside
// the program, opens the default browser at the page (unless the environment
// sets GAUGE_PREVIEW_NO_BROWSER) and says in the console how to stop. With no
// module beside it, says what it needs. Either way, when the console window
// is the program's own and would close with it, waits for a key before a
// failure closes it, so that the message can be read. `serve` runs
// "gauge-preview serve" with the arguments given and calls its `listening`
// with the page's address once the server listens; returns the exit status.
using Listening = std::function<void(const std::string& page)>;
using Serve = std::function<int(const std::vector<std::string>& args, const Listening& listening)>;
int start_without_arguments(const Serve& serve);

}  // namespace preview
