// Where there is no display the program can show a window on, it says why and ends at once.

// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/x_session.h"

namespace talvero::e2e {
namespace {

struct Headless {
    const char* name;
    std::vector<std::string> environment;  // on top of no DISPLAY at all
};

void PrintTo(const Headless& headless, std::ostream* out) {
    *out << headless.name;
}

// Ended at once, with an exit code of 1 and one line on stderr saying why, as its last line;
// with alone, nothing else on stderr either.
void expectOneErrorLine(ChildProcess& program, bool alone = false) {
    const std::optional<int> status = program.waitForExit(5s);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << describeStatus(*status);
    // Libraries that SDL tries on its way may print diagnostics of their own before it.
    const std::string message = program.capturedStderr();
    const std::string line = "\ntalvero: needs a graphical display and found none (";
    const std::size_t start = ("\n" + message).rfind(line);
    ASSERT_NE(start, std::string::npos) << message;
    EXPECT_EQ(("\n" + message).find("\ntalvero:"), start) << "more than one line: " << message;
    EXPECT_EQ(message.find('\n', start), message.size() - 1) << "not the last line: " << message;
    if (alone) {
        EXPECT_EQ(start, 0u) << "more on stderr than the program's line: " << message;
    }
}

class HeadlessTest : public ::testing::TestWithParam<Headless> {};

// No XDG_RUNTIME_DIR either, as in a bare login: libwayland would complain of that on its own.
TEST_P(HeadlessTest, ExitsAtOnceWithOneErrorLine) {
    ChildProcess program({TALVERO_PROGRAM}, GetParam().environment, true);
    expectOneErrorLine(program, true);
}

INSTANTIATE_TEST_SUITE_P(NoDisplay, HeadlessTest,
                         ::testing::Values(Headless{"Unset", {}},
                                           Headless{"Offscreen", {"SDL_VIDEODRIVER=offscreen"}},
                                           Headless{"Dummy", {"SDL_VIDEODRIVER=dummy"}},
                                           Headless{"Unreachable", {"DISPLAY=:65535"}}),
                         [](const ::testing::TestParamInfo<Headless>& info) {
                             return info.param.name;
                         });

// A Wayland compositor with no input devices at all, and so no seat: a headless one.
class SeatlessWaylandTest : public ::testing::TestWithParam<Headless> {
  protected:
    void SetUp() override {
        char path[] = "/tmp/talvero-e2e-runtime-XXXXXX";
        ASSERT_TRUE(mkdtemp(path));
        runtime = path;
        compositor.emplace(
            std::vector<std::string>{"weston", "--backend=headless-backend.so",
                                     "--socket=talvero-e2e", "--no-config", "--idle-time=0"},
            std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtime}, true);
        ASSERT_TRUE(
            waitUntil([&] { return std::filesystem::exists(runtime + "/talvero-e2e.lock"); }, 10s))
            << "weston did not start: " << compositor->capturedStderr();
        // The lock comes just before the socket listens.
        ASSERT_TRUE(
            waitUntil([&] { return std::filesystem::exists(runtime + "/talvero-e2e"); }, 10s));
    }
    void TearDown() override {
        compositor.reset();
        if (!runtime.empty()) std::filesystem::remove_all(runtime);
    }

    std::string runtime;
    std::optional<ChildProcess> compositor;
};

TEST_P(SeatlessWaylandTest, ExitsAtOnceWithOneErrorLine) {
    std::vector<std::string> environment = {"XDG_RUNTIME_DIR=" + runtime,
                                            "WAYLAND_DISPLAY=talvero-e2e"};
    environment.insert(environment.end(), GetParam().environment.begin(),
                       GetParam().environment.end());
    ChildProcess program({TALVERO_PROGRAM}, environment, true);
    expectOneErrorLine(program);
}

INSTANTIATE_TEST_SUITE_P(
    NoX11, SeatlessWaylandTest,
    ::testing::Values(Headless{"Default", {}}, Headless{"Asked", {"SDL_VIDEODRIVER=wayland"}},
                      Headless{"AskedAfterX11", {"SDL_VIDEODRIVER=x11,wayland"}}),
    [](const ::testing::TestParamInfo<Headless>& info) { return info.param.name; });

}  // namespace
}  // namespace talvero::e2e
