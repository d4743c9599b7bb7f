// How the tools show an argument in a message: what a terminal would act on is escaped, what
// it shows as text is kept, and a long argument is cut.
#include <gtest/gtest.h>

#include <string>

#include "common/command_line.h"

namespace talvero {
namespace {

TEST(ShownArgument, ControlCharactersAndBrokenUtf8AreEscapedTextIsKept) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"--steps", "--steps"},
        {"C:\\frames\\out.png", "C:\\frames\\out.png"},
        // A terminal's title set by an operating-system command.
        {"\x1b]0;pwned\x07", "\\e]0;pwned\\a"},
        {"a\tb\nc\rd\be\vf\fg", "a\\tb\\nc\\rd\\be\\vf\\fg"},
        {std::string("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1f\\x7f"},
        {"caf\xc3\xa9 \xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88 \xf0\x9f\x8e\xb1",
         "caf\xc3\xa9 \xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88 \xf0\x9f\x8e\xb1"},
        // C1 controls: U+009B is a control sequence introducer, as is the byte 0x9b alone.
        {"\xc2\x9b"
         "31m",
         "\\u009b31m"},
        {"\xc2\x85", "\\u0085"},
        {"\xc2\xa0", "\xc2\xa0"},
        {"\x9b"
         "31m",
         "\\x9b31m"},
        {"\xff", "\\xff"},
        {"\xc0\xaf", "\\xc0\\xaf"},                    // an overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
        {"\xe3\x83", "\\xe3\\x83"},                    // cut short
    };
    for (const auto& [argument, shown] : cases)
        EXPECT_EQ(shownArgument(argument), shown) << argument;
}

TEST(ShownArgument, PastTheLimitOfCharactersItIsCut) {
    const std::string limit(shownLength, 'a');
    EXPECT_EQ(shownArgument(limit), limit);
    EXPECT_EQ(shownArgument(limit + "b"), limit + "...");
    EXPECT_EQ(shownArgument(std::string(130000, 'a')), limit + "...");
    // Characters, not bytes: a three-byte character and an escape each count once, and the cut
    // never splits either.
    const std::string wide = std::string(shownLength - 1, 'a') + "\xe3\x83\x86";
    EXPECT_EQ(shownArgument(wide), wide);
    EXPECT_EQ(shownArgument(wide + "x"), wide + "...");
    const std::string escaped = std::string(shownLength - 1, 'a') + "\x1b";
    EXPECT_EQ(shownArgument(escaped + "x"), std::string(shownLength - 1, 'a') + "\\e...");
}

}  // namespace
}  // namespace talvero
