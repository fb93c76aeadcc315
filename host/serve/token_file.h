// The token of the live panel of one panel file, kept between runs, so that
// a page the server served goes on editing after the server is restarted
// on the same file (as a notebook server keeps its own).
//
// It lives in the user's own application data, in gauge-preview\tokens,
// one file a panel file (named by a hash of its full path, letters compared
// without case as Windows compares them), made readable and writable by the
// user alone. Whoever can read it could change the panel, as the user can.
#pragma once

#include <string>

namespace preview::serve {

// The token kept for the panel file `panel` (as typed), made and kept when
// there is none yet. "" when none can be kept, with `note` saying why (the
// run then makes one of its own).
std::string kept_token(const std::string& panel, std::string& note);

// Where the token of `panel` is kept (a platform path).
std::wstring token_file(const std::string& panel);

}  // namespace preview::serve
