// gauge-preview serve (its usage line and options are in the usage text):
// a web server showing the module's gauges as a live panel that a browser
// can drive, arrange and save back to its panel configuration.
#pragma once

#include <functional>
#include <string>

#include "host/sys/options.h"

namespace preview::serve {

// The command line's first word is "serve", its second the module, and its
// options serve's, checked by the caller. Returns the program's exit status.
int serve_main(const CommandLine& cl);
// The same, calling `listening` with the page's address (the run's token in
// it) once the server listens.
int serve_main(const CommandLine& cl, const std::function<void(const std::string& page)>& listening);

}  // namespace preview::serve
