/*
 * Runs the snapshot tool as a separate process and checks its exit code, its messages and the PNG
 * it writes. Each test passes an argument string through a shell pipe and gets back the exit code
 * with the collected output; the platform branches supply the same few helpers, so the tests
 * themselves are common to both. The frame test then repeats the simulation and drawing in this
 * process and compares the result with the decoded file. That drawing relies on program-wide
 * state, the scene, the frame rate state and the tick source, so it has to be set up before the
 * passes run.
 */
#if defined(_WIN32)
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <process.h>
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/scene.h"
#include "physics/step.h"
#include "platform/timing.h"
#include "render/frame.h"
#include "render/frame_rate.h"
#include "testing/render_fixture.h"

namespace talvero {
namespace {

// An exitCode of -1 means that the pipe could not be opened or, outside Windows, that the command
// did not exit normally.
struct ToolRun {
    int exitCode;
    std::string output;  // stdout and stderr together
};

#if defined(_WIN32)
// The tool is built beside this program. The command line goes through cmd.exe, which drops
// the outer pair of quotes; its pipe closes with the exit code itself.
std::string snapshotProgram() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const std::filesystem::path self(std::string(path, length));
    return "\"" + (self.parent_path() / TALVERO_SNAPSHOT).string() + "\"";
}
FILE* openCommand(const std::string& command) {
    return ::_popen(("\"" + command + "\"").c_str(), "r");
}
int closeCommand(FILE* pipe) {
    return ::_pclose(pipe);
}
int processId() {
    return ::_getpid();
}
#else
FILE* openCommand(const std::string& command) {
    return ::popen(command.c_str(), "r");
}
int closeCommand(FILE* pipe) {
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not the exit code: on Linux an exit with 2 arrives as 512, which
    // WEXITSTATUS turns back into 2.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
int processId() {
    return static_cast<int>(::getpid());
}
std::string snapshotProgram() {
    return TALVERO_SNAPSHOT;
}
#endif

ToolRun snapshot(const std::string& arguments) {
    const std::string command = snapshotProgram() + " " + arguments + " 2>&1";
    FILE* pipe = openCommand(command);
    if (pipe == nullptr) return {-1, "popen failed"};
    std::string output;
    char buffer[256];
    // Read to the end before closing, so that the tool can't stall on a full pipe or lose its
    // reader while still writing. Lines longer than the buffer arrive in pieces and are joined
    // again.
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    return {closeCommand(pipe), output};
}

class SnapshotTest : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        std::filesystem::create_directories(directory);
    }
    void TearDown() override {
        std::filesystem::remove_all(directory);
        // Undoes the fixed tick source of the frame test, which would otherwise stay in place for
        // later tests in this process.
        setTickSource(platform::tickCount);
        RenderTest::TearDown();
    }
    std::string file(const char* name) { return (directory / name).string(); }

    // The process id keeps test programs running at the same time out of each other's directory.
    std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                      ("talvero-snapshot-" + std::to_string(processId()));
};

TEST_F(SnapshotTest, BadArgumentsExitWithTwoAndSayWhat) {
    const std::string out = "--out " + file("x.png");
    const std::pair<std::string, const char*> cases[] = {
        {"", "--steps is missing"},
        {"--steps 3 --fps 60", "--out is missing"},
        {"--steps 3 " + out, "--fps is missing"},
        {"--fps 60 " + out, "--steps is missing"},
        {"--steps -1 --fps 60 " + out, "--steps wants"},
        {"--steps 12x --fps 60 " + out, "--steps wants"},
        {"--steps 3 --fps 99999999999 " + out, "--fps wants"},
        {"--steps 3 --fps 60 --out", "--out needs a value"},
        {"--steps 3 --fps 60 --size 4 " + out, "unknown argument '--size'"},
    };
    for (const auto& [arguments, message] : cases) {
        SCOPED_TRACE(arguments);
        const ToolRun run = snapshot(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("usage:"), std::string::npos) << run.output;
    }
    // One check after the loop covers all the cases, as those that name an output file share
    // x.png.
    EXPECT_FALSE(std::filesystem::exists(file("x.png")));
}

TEST_F(SnapshotTest, AnUnwritableFileIsAnError) {
    // SetUp doesn't make no/such, so opening the file fails although the arguments are good: hence
    // 1, not the 2 of a usage error.
    const ToolRun run = snapshot("--steps 0 --fps 60 --out " + file("no/such/dir.png"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("No such file or directory"), std::string::npos) << run.output;
}

// The file holds exactly the frame the program's own drawing makes of the scene after K steps.
TEST_F(SnapshotTest, WritesTheFrameAfterTheSteps) {
    const ToolRun run = snapshot("--steps 40 --fps 1234 --out " + file("frame.png"));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::ifstream in(file("frame.png"), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    platform::Image written;
    std::string error;
    ASSERT_TRUE(platform::decodePng(bytes, written, error)) << error;

    buildInitialScene();
    for (int k = 0; k < 40; ++k)
        stepWorld();
    prepareGlowSprite(*surface);
    // The same 1234 as passed to --fps; with the ticks held at 0, real time can't make the two
    // frames differ.
    frameRateState = {0, 0, 1234};
    setTickSource([] { return std::uint32_t{0}; });
    platform::clearSurface(*surface, 0);
    drawPrimitivePass(*surface);
    drawGlowPass(*surface);
    EXPECT_TRUE(sameFrame(written, frame()));
    // A known pixel, so that two equally blank frames can't pass.
    EXPECT_EQ(pixelAt(written, 980, 100), (Rgb{255, 255, 255}));  // the right wall
}

}  // namespace
}  // namespace talvero
