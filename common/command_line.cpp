/*
 * Turns a tool's argument list into option values, or into an exit code once help, the version or
 * a mistake has been printed. readValueOptions goes through argv once, and wherever it stops early
 * the printer it calls supplies the exit code. An unknown argument passes through shownArgument,
 * which decodes it one sequence at a time with utf8Sequence, before it becomes part of a message.
 */
#include "common/command_line.h"

#include <cstdio>
#include <string>

namespace talvero {
namespace {

// printf only fills a buffer, so a full disk or closed pipe may show up no earlier than the flush;
// ferror adds any failure of an earlier write.
int flushed(std::FILE* stream) {
    return std::fflush(stream) == 0 && !std::ferror(stream) ? 0 : 1;
}

// The length of the UTF-8 sequence at the start of text and its code point; 0 when the bytes
// there are not a valid sequence (overlong forms and surrogates included).
std::size_t utf8Sequence(std::string_view text, char32_t& codePoint) {
    // Unsigned, because a plain char may be negative and the range tests on the lead byte would
    // then fail. text must hold at least one byte.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // The smallest code point that needs this length. Anything below it was encoded overlong: e0
    // 80 80 decodes to 0, under 0x800, and is refused.
    char32_t least = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, codePoint = lead & 0x1f, least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, codePoint = lead & 0x0f, least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, codePoint = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
        // Each continuation byte adds six bits: c3 a9 starts as 3 and becomes 3 << 6 | 0x29 =
        // 0xe9.
        codePoint = codePoint << 6 | (byte(i) & 0x3f);
    }
    if (codePoint < least || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return 0;
    return length;
}

}  // namespace

std::string shownArgument(std::string_view argument) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string shown;
    std::size_t characters = 0;
    while (!argument.empty()) {
        // Tested only while input remains, so a text of exactly shownLength characters gets no
        // dots. An escape counts as one character, so the result can have more chars than the
        // limit.
        if (characters == shownLength) {
            shown += "...";
            break;
        }
        ++characters;
        char32_t codePoint = 0;
        const std::size_t length = utf8Sequence(argument, codePoint);
        if (length == 0) {  // a byte that is not UTF-8
            const auto value = static_cast<unsigned char>(argument[0]);
            shown += {'\\', 'x', hex[value >> 4], hex[value & 15]};
            // Only one byte is dropped, so a valid character right after a stray byte is still
            // shown whole.
            argument.remove_prefix(1);
            continue;
        }
        if (codePoint >= 0x80 && codePoint < 0xa0) {
            shown += {'\\', 'u', '0', '0', hex[codePoint >> 4], hex[codePoint & 15]};
        } else if (codePoint < 0x20 || codePoint == 0x7f) {
            if (codePoint >= 7 && codePoint <= 13) {
                // The letters start at code 7: a newline, 10, picks index 3, 'n'.
                shown += {'\\', "abtnvfr"[codePoint - 7]};
            } else if (codePoint == 0x1b) {
                shown += "\\e";
            } else {
                shown += {'\\', 'x', hex[codePoint >> 4], hex[codePoint & 15]};
            }
        } else {
            shown.append(argument.substr(0, length));
        }
        argument.remove_prefix(length);
    }
    return shown;
}

int usageError(const ToolText& tool, std::string_view problem) {
    // A string_view need not end in a null character, so its length is passed along.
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
            return usageError(tool, "unknown argument '" + shownArgument(argument) + "'");
        }
        if (i + 1 == argc) return usageError(tool, std::string(argument) + " needs a value");
        if (option->value) return usageError(tool, std::string(argument) + " is given twice");
        // Whatever follows the option is its value, even "--help". The view points into argv,
        // which must outlive options.
        option->value = argv[++i];
    }
    return std::nullopt;
}

}  // namespace talvero
