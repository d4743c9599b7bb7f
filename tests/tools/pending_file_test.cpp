// The tools' output file: what each kind of name is left as once written, the temporary name
// taken when another process holds the first, a run that never commits, the signals that end a
// tool on the way, and the names Windows keeps for its devices.
#include "tools/pending_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "tools/windows_device_name.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#endif

namespace talvero {
namespace {

namespace fs = std::filesystem;
using tools::PendingFile;

int processId() {
#if defined(_WIN32)
    return ::_getpid();
#else
    return int(::getpid());
#endif
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeAll(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

class PendingFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    // Writes contents to target through a PendingFile; the reason when it fails.
    std::optional<std::string> write(const fs::path& target, const std::string& contents) {
        PendingFile file;
        std::string error;
        if (!file.create(target.string(), error)) return error;
        std::fputs(contents.c_str(), file.stream());
        if (!file.commit(error)) return error;
        return std::nullopt;
    }

    // The names in the directory: nothing beside what a test made.
    std::set<std::string> names(const fs::path& where) const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(where))
            found.insert(entry.path().filename().string());
        return found;
    }
    std::set<std::string> names() const { return names(directory); }

    fs::path directory =
        fs::temp_directory_path() / ("talvero-pending-" + std::to_string(processId()));
};

TEST_F(PendingFileTest, ANewFileOrAReplacedOneHoldsExactlyTheNewContents) {
    const fs::path target = directory / "out.png";
    ASSERT_EQ(write(target, "first"), std::nullopt);
    EXPECT_EQ(readAll(target), "first");
    ASSERT_EQ(write(target, "second, longer"), std::nullopt);
    EXPECT_EQ(readAll(target), "second, longer");
    ASSERT_EQ(write(target, "3"), std::nullopt);
    EXPECT_EQ(readAll(target), "3");
    EXPECT_EQ(names(), (std::set<std::string>{"out.png"}));
}

TEST_F(PendingFileTest, WithoutACommitTheTargetStaysAsItWasAndNothingIsLeft) {
    const fs::path target = directory / "out.png";
    writeAll(target, "old");
    {
        PendingFile file;
        std::string error;
        ASSERT_TRUE(file.create(target.string(), error)) << error;
        std::fputs("half of the new", file.stream());
    }
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(names(), (std::set<std::string>{"out.png"}));
}

// Another process's temporary file under the first name is left alone: the next name is taken.
TEST_F(PendingFileTest, ATemporaryNameThatIsTakenIsPassedOver) {
    const fs::path target = directory / "out.png";
    const std::string first = "out.png." + std::to_string(processId()) + "-0.tmp";
    writeAll(directory / first, "theirs");
    PendingFile file;
    std::string error;
    ASSERT_TRUE(file.create(target.string(), error)) << error;
    EXPECT_EQ(fs::path(file.temporaryPath()).filename().string(),
              "out.png." + std::to_string(processId()) + "-1.tmp");
    std::fputs("ours", file.stream());
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_EQ(readAll(directory / first), "theirs");
    EXPECT_EQ(readAll(target), "ours");
    EXPECT_EQ(names(), (std::set<std::string>{first, "out.png"}));
}

TEST(WindowsDeviceName, TheLastComponentBeforeItsFirstDotInAnyCase) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"NUL", "NUL"},
        {"nul", "NUL"},
        {"nul.png", "NUL"},
        {"frames\\con.png", "CON"},
        {"C:\\out\\Com3.gif", "COM3"},
        {"c:aux", "AUX"},
        {"out/lpt9 .tar.gz", "LPT9"},
        {"prn.", "PRN"},
        {"CONOUT$", "CONOUT$"},
        {"COM0", std::nullopt},
        {"COM10", std::nullopt},
        {"LPT", std::nullopt},
        {"console.png", std::nullopt},
        {"nullify.png", std::nullopt},
        {"frame.nul", std::nullopt},
        {"nul/frame.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [path, device] : cases)
        EXPECT_EQ(tools::windowsDeviceName(path), device) << path;
}

#if defined(_WIN32)

TEST_F(PendingFileTest, NulIsTheNullDeviceAndOtherDeviceNamesAreRefused) {
    const fs::path here = fs::current_path();
    fs::current_path(directory);
    EXPECT_EQ(write("NUL", "gone"), std::nullopt);
    EXPECT_EQ(write("nul.png", "gone"), std::nullopt);
    const std::optional<std::string> refused = write("con.png", "to the console");
    fs::current_path(here);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("CON is a device on Windows"), std::string::npos) << *refused;
    EXPECT_EQ(names(), std::set<std::string>{});
}

#else

// A new file has the permissions the umask leaves; a replaced one keeps its own, less set-user-ID
// and the like, which were given to other contents.
TEST_F(PendingFileTest, PermissionsFollowTheUmaskOrTheReplacedFile) {
    struct Case {
        std::optional<mode_t> before;  // the old file's mode; none for a new file
        mode_t umask, after;
    };
    const Case cases[] = {
        {std::nullopt, 022, 0644}, {std::nullopt, 077, 0600}, {0600, 022, 0600},
        {0640, 077, 0640},         {0755, 022, 0755},         {04755, 022, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before.value_or(0)) + " " + std::to_string(c.umask));
        const fs::path target = directory / "out.png";
        fs::remove(target);
        if (c.before) {
            writeAll(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), *c.before), 0);
        }
        const mode_t saved = ::umask(c.umask);
        const std::optional<std::string> error = write(target, "new");
        ::umask(saved);
        ASSERT_EQ(error, std::nullopt);
        struct stat status;
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.after);
        EXPECT_EQ(readAll(target), "new");
        EXPECT_EQ(names(), (std::set<std::string>{"out.png"}));
    }
}

// The link stays a link, to the same name, and the file it points to, in a folder of its own,
// gets the new contents.
TEST_F(PendingFileTest, ASymbolicLinkIsFollowed) {
    fs::create_directories(directory / "files");
    fs::create_directories(directory / "links");
    const fs::path file = directory / "files" / "frame.png";
    const std::pair<const char*, fs::path> links[] = {
        {"relative", "../files/frame.png"},
        {"absolute", file},
    };
    for (const auto& [what, pointee] : links) {
        SCOPED_TRACE(what);
        writeAll(file, "old");
        const fs::path link = directory / "links" / what;
        fs::create_symlink(pointee, link);
        ASSERT_EQ(write(link, std::string("through ") + what), std::nullopt);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), pointee);
        EXPECT_EQ(readAll(file), std::string("through ") + what);
        EXPECT_EQ(names(directory / "files"), (std::set<std::string>{"frame.png"}));
    }
    EXPECT_EQ(names(directory / "links"), (std::set<std::string>{"absolute", "relative"}));
}

TEST_F(PendingFileTest, ASymbolicLinkToNothingIsRefusedAndKept) {
    const fs::path link = directory / "out.png";
    fs::create_symlink("missing.png", link);
    const std::optional<std::string> error = write(link, "new");
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("symbolic link"), std::string::npos) << *error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(names(), (std::set<std::string>{"out.png"}));
}

// Every name of a file with several still shows the one file, with the new contents and its
// permissions.
TEST_F(PendingFileTest, HardLinksStayOneFile) {
    const fs::path first = directory / "a.png", second = directory / "b.png";
    writeAll(first, "old contents, longer than the new");
    ASSERT_EQ(::chmod(first.c_str(), 0640), 0);
    fs::create_hard_link(first, second);
    ASSERT_EQ(write(second, "new"), std::nullopt);
    EXPECT_EQ(readAll(first), "new");
    EXPECT_EQ(readAll(second), "new");
    EXPECT_TRUE(fs::equivalent(first, second));
    EXPECT_EQ(fs::hard_link_count(first), 2u);
    struct stat status;
    ASSERT_EQ(::stat(first.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(names(), (std::set<std::string>{"a.png", "b.png"}));
}

TEST_F(PendingFileTest, AFifoIsWrittenToDirectly) {
    const fs::path fifo = directory / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readAll(fifo); });
    const std::optional<std::string> error = write(fifo, "through the pipe");
    reader.join();
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(names(), (std::set<std::string>{"pipe"}));
}

// A device node of the test's own where it may make one, so that a fault cannot replace the
// system's; else the system's, which a process that may not make nodes cannot replace either.
std::optional<fs::path> nodeOf(const fs::path& directory, const char* name, unsigned minor) {
    const fs::path own = directory / name;
    if (::mknod(own.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) return own;
    if (::geteuid() == 0) return std::nullopt;
    return fs::path("/dev") / name;
}

TEST_F(PendingFileTest, ADeviceIsWrittenToDirectlyAndStaysADevice) {
    const std::optional<fs::path> null = nodeOf(directory, "null", 3);
    const std::optional<fs::path> full = nodeOf(directory, "full", 7);
    if (!null || !full) GTEST_SKIP() << "may not make device nodes, and must not risk the system's";
    EXPECT_EQ(write(*null, "discarded"), std::nullopt);
    const std::optional<std::string> error = write(*full, std::string(100000, 'x'));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "cannot write " + full->string() + ": No space left on device");
    for (const fs::path& device : {*null, *full}) {
        SCOPED_TRACE(device);
        struct stat status;
        ASSERT_EQ(::stat(device.c_str(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));
        EXPECT_EQ(major(status.st_rdev), 1u);
        EXPECT_FALSE(fs::exists(device.string() + "." + std::to_string(processId()) + "-0.tmp"));
    }
    const bool own = null->parent_path() == directory;
    const std::set<std::string> made = {"full", "null"};
    EXPECT_EQ(names(), own ? made : std::set<std::string>{});
}

// A child process writes half its output and is ended by a signal: it ends as the signal ends a
// process, and the old file is all that is left. A signal it ignores (nohup) stays ignored, and
// the output then completes.
TEST_F(PendingFileTest, AnEndingSignalRemovesTheTemporaryFile) {
    const fs::path target = directory / "out.png";
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, -SIGHUP}) {
        const bool ignored = signal < 0;
        const int sent = ignored ? -signal : signal;
        SCOPED_TRACE(std::string(ignored ? "ignored " : "") + strsignal(sent));
        writeAll(target, "old");
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (ignored) ::signal(sent, SIG_IGN);
            PendingFile file;
            std::string error;
            if (!file.create(target.string(), error)) ::_exit(3);
            std::fputs("half", file.stream());
            std::fflush(file.stream());
            char byte = 0;
            if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(4);
            std::fputs(" and the rest", file.stream());
            ::_exit(file.commit(error) ? 0 : 5);
        }
        // No assertion until the child is reaped, so that a failure leaves no process behind.
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        EXPECT_EQ(names().size(), 2u) << "no temporary file while writing";
        ::kill(child, sent);
        if (ignored) {
            EXPECT_EQ(::write(go[1], &byte, 1), 1);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        for (int descriptor : {ready[0], ready[1], go[0], go[1]})
            ::close(descriptor);
        if (ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(readAll(target), "half and the rest");
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sent) << status;
            EXPECT_EQ(readAll(target), "old");
        }
        EXPECT_EQ(names(), (std::set<std::string>{"out.png"}));
    }
}

#endif

}  // namespace
}  // namespace talvero
