#include "app/arguments.h"

#include "common/command_line.h"

namespace talvero {

std::optional<int> answerCommandLine(int argc, char** argv) {
    static constexpr tools::ToolText demo = {
        "talvero", "[--help | --version]",
        "A small 2D physics demonstration: 231 balls fall under gravity into an open\n"
        "container, bounce and settle, drawn as glowing light in a 1000 x 700 window. The\n"
        "simulation has no clock and no randomness: every run unfolds the same. Escape quits;\n"
        "the pointer is hidden while the window has the focus.\n"
        "\n"
        "  --help     show this help and exit\n"
        "  --version  show the version and exit\n"};
    if (argc <= 1) return std::nullopt;
    return tools::readValueOptions(demo, argc, argv, {});
}

}  // namespace talvero
