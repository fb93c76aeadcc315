// gauge-preview serve's pieces that work without a browser. The panel file
// it edits and the picture it shows are the panel model's and the
// compositor's, tested in tests/preview/panel_test.cpp.
#include <gtest/gtest.h>
