// The demo runs with no arguments. It answers --help and --version on stdout with exit code 0,
// and refuses anything else with exit code 2, in the usual GNU form; on Windows, where a GUI
// program has no console, in a message box as well.
#pragma once

#include <optional>

namespace talvero {

// The exit code when the arguments ask for something other than running the demo.
std::optional<int> answerCommandLine(int argc, char** argv);

}  // namespace talvero
