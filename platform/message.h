// A message for the person who started the program, where stderr may be seen by no one (a
// Windows program started from the desktop has none).
#pragma once

#include <string>

namespace talvero::platform {

// Shows a modal error box with the caption and the text, and returns when it is dismissed. Where
// no box can be shown (no display at all) it returns at once.
void showErrorMessage(const char* caption, const std::string& text);

}  // namespace talvero::platform
