// gauge-preview serve MODULE [--panel FILE] [--port N] [--listen ADDR]:
// a web server showing the module's gauges as a live panel that a browser
// can drive, arrange and save back to its panel configuration.
#pragma once

#include "host/options.h"

namespace preview::serve {

// The command line's first word is "serve". Returns the program's exit status.
int serve_main(const CommandLine& cl);

}  // namespace preview::serve
