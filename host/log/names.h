// Names a user may have mistyped: the nearest of a list, for a "did you
// mean" in a map's or a log's message. Portable.
#pragma once

#include <string>
#include <vector>

namespace preview {

// The one of `names` that `name` most likely meant: the same without case,
// or a few letters off (a letter left out, added, changed or two swapped;
// up to one for every four letters, at least one), or, for a flight
// simulator's property path, the same property spelled as another
// program writes it ("/fdm/jsbsim/propulsion/engine/engine-rpm" for
// "propulsion/engine[0]/engine-rpm"). "" for none.
std::string nearest_name(const std::string& name, const std::vector<std::string>& names);

}  // namespace preview
