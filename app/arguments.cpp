#include "app/arguments.h"

#include <string>
#include <string_view>

#include "common/command_line.h"
#include "platform/message.h"

namespace talvero {

namespace {

// A program started from Explorer or a shortcut on Windows has no console: the mistake that
// stderr names goes into a box as well. The demo takes no value options, so the mistake is the
// first argument that is neither --help nor --version (either of those before it would have
// been answered).
void showUsageMistake(int argc, char** argv) {
#if defined(_WIN32)
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "--version") continue;
        platform::showErrorMessage("Talvero", "Talvero does not take the argument '" +
                                                  std::string(argument) +
                                                  "'.\n\nIt runs without arguments; it also "
                                                  "answers --help and --version.");
        return;
    }
#else
    (void)argc;
    (void)argv;
#endif
}

}  // namespace

std::optional<int> answerCommandLine(int argc, char** argv) {
    static constexpr ToolText demo = {
        "talvero", "[--help | --version]",
        "A small 2D physics demonstration: 231 balls fall under gravity into an open\n"
        "container, bounce and settle, drawn as glowing light in a 1000 x 700 window. The\n"
        "simulation has no clock and no randomness: every run unfolds the same. Escape quits;\n"
        "the pointer is hidden while the window has the focus.\n"
        "\n"
        "  --help     show this help and exit\n"
        "  --version  show the version and exit\n"};
    if (argc <= 1) return std::nullopt;
    const std::optional<int> exit = readValueOptions(demo, argc, argv, {});
    if (exit == usageExit) showUsageMistake(argc, argv);
    return exit;
}

}  // namespace talvero
