// The tools' command lines in the usual GNU form: --help and --version answer on stdout with
// exit code 0; a mistake is named on stderr with the usage line, exit code 2.
#pragma once

#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace talvero {

inline constexpr int usageExit = 2;

struct ToolText {
    const char* name;   // as the program is called
    const char* usage;  // the command line after the name
    const char* help;   // what --help prints after the usage line
};

// An argument as a message shows it: every control character (C0, DEL, C1) and every byte that
// is not part of valid UTF-8 escaped ("\e", "\x9b", "\u0085"), so that a terminal shows it
// rather than acts on it, and anything past the first shownLength characters cut to "...".
inline constexpr std::size_t shownLength = 80;
std::string shownArgument(std::string_view argument);

// "NAME: PROBLEM", the usage line and a pointer to --help on stderr; returns usageExit.
int usageError(const ToolText& tool, std::string_view problem);

// "NAME: PROBLEM" on stderr, for a run that has failed; returns 1.
int runError(const ToolText& tool, std::string_view problem);

// The usage line and the help on stdout; 0, or 1 when stdout cannot be written.
int printHelp(const ToolText& tool);

// "NAME (Talvero) VERSION" and the copyright and licence, in the GNU form, on stdout; 0, or 1
// when stdout cannot be written.
int printVersion(const ToolText& tool);

// An option of the form --name VALUE, which may be given once.
struct ValueOption {
    std::string_view name;
    std::optional<std::string_view> value;
};

// Reads every argument into options, in any order. Returns the exit code when the tool is to
// stop now (0 after --help or --version, usageExit after a reported mistake: an unknown
// argument, a missing value, an option given twice), or nothing when it is to go on.
std::optional<int> readValueOptions(const ToolText& tool, int argc, char** argv,
                                    std::span<ValueOption> options);

// A whole decimal number that fills the text: no spaces, no '+', no trailing characters, and
// no '-' for an unsigned type.
template <typename T>
bool parseWhole(std::string_view text, T& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc{} && stop == end;
}

}  // namespace talvero
