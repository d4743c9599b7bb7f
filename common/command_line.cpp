#include "common/command_line.h"

#include <cstdio>
#include <string>

namespace talvero::tools {
namespace {

int flushed(std::FILE* stream) {
    return std::fflush(stream) == 0 && !std::ferror(stream) ? 0 : 1;
}

}  // namespace

int usageError(const ToolText& tool, std::string_view problem) {
    std::fprintf(stderr,
                 "%s: %.*s\n"
                 "usage: %s %s\n"
                 "Try '%s --help' for more information.\n",
                 tool.name, int(problem.size()), problem.data(), tool.name, tool.usage, tool.name);
    return usageExit;
}

int runError(const ToolText& tool, std::string_view problem) {
    std::fprintf(stderr, "%s: %.*s\n", tool.name, int(problem.size()), problem.data());
    return 1;
}

int printHelp(const ToolText& tool) {
    std::printf("Usage: %s %s\n%s", tool.name, tool.usage, tool.help);
    return flushed(stdout);
}

int printVersion(const ToolText& tool) {
    std::printf(
        "%s (Talvero) %s\n"
        "Copyright (c) 2026 the Talvero authors\n"
        "License MIT: <https://opensource.org/licenses/MIT>\n"
        "This is free software: you are free to change and redistribute it.\n"
        "There is NO WARRANTY, to the extent permitted by law.\n",
        tool.name, TALVERO_VERSION);
    return flushed(stdout);
}

std::optional<int> readValueOptions(const ToolText& tool, int argc, char** argv,
                                    std::span<ValueOption> options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help") return printHelp(tool);
        if (argument == "--version") return printVersion(tool);
        ValueOption* option = nullptr;
        for (ValueOption& candidate : options) {
            if (candidate.name == argument) option = &candidate;
        }
        if (option == nullptr) {
            return usageError(tool, "unknown argument '" + std::string(argument) + "'");
        }
        if (i + 1 == argc) return usageError(tool, std::string(argument) + " needs a value");
        if (option->value) return usageError(tool, std::string(argument) + " is given twice");
        option->value = argv[++i];
    }
    return std::nullopt;
}

}  // namespace talvero::tools
