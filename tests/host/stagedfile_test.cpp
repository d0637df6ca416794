// The staged output file where it has a temporary name (file systems without unnamed files): the
// name goes with a failure, a commit, or a signal that ends the process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>

#include "endingsignals.h"
#include "host/package/zip/stagedfile.h"
#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

using package::StagedFile;

// Starts a child process that stages `path` under a temporary name, writes part of it and waits
// for a signal; `child` is its id, once the temporary name is there.
void StartStagingChild(const std::string& path, pid_t& child)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    child = fork();
    if (child == 0) {
        DumpNoCore();
        std::unique_ptr<StagedFile> file;
        if (FAILED(StagedFile::Create(path, file, StagedFile::Naming::Named)) || FAILED(file->Append("partial", 7))) _exit(2);
        (void)!write(ready[1], "r", 1);
        pause();
        _exit(3);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
}

// Sends the child `signalNumber` and reaps it: the signal is what ended it.
void EndBySignal(pid_t child, int signalNumber)
{
    ASSERT_EQ(kill(child, signalNumber), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
}

TEST(StagedFileTest, ANamedStagingFileLeavesOnlyTheCommittedOutput)
{
    ScratchFolder folder;
    const std::string path = folder.File("out.bin");
    {
        std::unique_ptr<StagedFile> abandoned;
        ASSERT_EQ(StagedFile::Create(path, abandoned, StagedFile::Naming::Named), S_OK);
        ASSERT_EQ(abandoned->Append("lost", 4), S_OK);
        EXPECT_EQ(folder.Files().size(), 1u);  // the temporary name
    }
    EXPECT_EQ(folder.Files(), std::vector<std::string>{});

    std::unique_ptr<StagedFile> file;
    ASSERT_EQ(StagedFile::Create(path, file, StagedFile::Naming::Named), S_OK);
    ASSERT_EQ(file->Append("kept", 4), S_OK);
    ASSERT_EQ(file->Commit(), S_OK);
    file.reset();
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"out.bin"});
    EXPECT_EQ(ReadFile(path), "kept");
}

TEST(StagedFileTest, ASignalThatEndsTheProcessRemovesTheTemporaryName)
{
    for (int signalNumber : kEndingSignals) {
        SCOPED_TRACE(strsignal(signalNumber));
        ScratchFolder folder;
        pid_t child = -1;
        ASSERT_NO_FATAL_FAILURE(StartStagingChild(folder.File("out.bin"), child));
        EXPECT_EQ(folder.Files().size(), 1u);
        ASSERT_NO_FATAL_FAILURE(EndBySignal(child, signalNumber));
        EXPECT_EQ(folder.Files(), std::vector<std::string>{});
    }
}

// Whether `text` is whole UTF-8: no character cut.
bool WholeUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// A folder below `folder` whose path is `length` bytes long.
std::string DeepFolder(const std::string& folder, std::size_t length)
{
    std::string path = folder;
    while (path.size() < length) path += "/" + std::string(std::min<std::size_t>(200, length - path.size() - 1), 'd');
    std::filesystem::create_directories(path);
    return path;
}

// Any name that the folder takes can be staged: the temporary name is cut to what the file system
// takes (between two characters), and it is made in the open folder, so that it needs no longer a
// path than the output's own.
TEST(StagedFileTest, TheTemporaryNameFitsWhereverTheOutputsNameDoes)
{
    ScratchFolder folder;
    std::string accented;
    for (int i = 0; i < 127; ++i) accented += "\xC3\xA9";
    std::string japanese;
    for (int i = 0; i < 85; ++i) japanese += "\xE6\x97\xA5";
    const std::string deep = DeepFolder(folder.Path().string(), PATH_MAX - 1 - 9);
    const struct {
        std::string folder;
        std::string name;
    } cases[] = {
        {folder.Path().string(), std::string(255, 'a')},
        {folder.Path().string(), std::string(249, 'b')},
        {folder.Path().string(), japanese},
        {folder.Path().string(), accented + "x"},
        {folder.Path().string(), "x" + accented},
        {deep, "out.xps"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name.size());
        ASSERT_LE(test.name.size(), 255u);
        const std::string path = test.folder + "/" + test.name;
        for (StagedFile::Naming naming : {StagedFile::Naming::UnnamedWherePossible, StagedFile::Naming::Named}) {
            std::unique_ptr<StagedFile> file;
            ASSERT_EQ(StagedFile::Create(path, file, naming), S_OK);
            ASSERT_EQ(file->Append("whole", 5), S_OK);
            for (const auto& entry : std::filesystem::directory_iterator(test.folder)) {
                const std::string name = entry.path().filename().string();
                if (entry.is_directory()) continue;
                EXPECT_LE(name.size(), 255u);
                EXPECT_TRUE(WholeUtf8(name)) << name;
                EXPECT_EQ(test.name.compare(0, name.size() - 7, name, 0, name.size() - 7), 0) << name;
            }
            ASSERT_EQ(file->Commit(), S_OK);
            file.reset();
            EXPECT_EQ(ReadFile(path), "whole");
            std::vector<std::string> left;
            for (const auto& entry : std::filesystem::directory_iterator(test.folder)) {
                if (!entry.is_directory()) left.push_back(entry.path().filename().string());
            }
            EXPECT_EQ(left, std::vector<std::string>{test.name});
            std::filesystem::remove(path);
        }
    }
}

// The temporary name of a deep folder's output goes on a signal as a short one does.
TEST(StagedFileTest, ASignalRemovesATemporaryNameInADeepFolder)
{
    ScratchFolder folder;
    const std::string deep = DeepFolder(folder.Path().string(), PATH_MAX - 1 - 9);
    pid_t child = -1;
    ASSERT_NO_FATAL_FAILURE(StartStagingChild(deep + "/out.xps", child));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(deep), std::filesystem::directory_iterator()), 1);
    ASSERT_NO_FATAL_FAILURE(EndBySignal(child, SIGTERM));
    EXPECT_TRUE(std::filesystem::is_empty(deep));
}

// The job's scratch files (the content spool, the archive's spool) never have a name in the
// output's folder that a signal could leave behind, yet keep and give back what they are given.
TEST(StagedFileTest, AScratchFileHasNoNameInItsFolder)
{
    ScratchFolder folder;
    std::unique_ptr<platform::pipeline::TemporaryFile> file;
    ASSERT_EQ(package::OpenScratchFile(folder.Path().string(), file), S_OK);
    EXPECT_EQ(folder.Files(), std::vector<std::string>{});
    ASSERT_EQ(file->Append("scratch", 7), S_OK);
    char bytes[8] = {};
    ULONG read = 0;
    ASSERT_EQ(file->ReadAt(0, bytes, 7, &read), S_OK);
    EXPECT_EQ(std::string(bytes, read), "scratch");
    EXPECT_EQ(folder.Files(), std::vector<std::string>{});
    EXPECT_NE(package::OpenScratchFile(folder.File("missing"), file), S_OK);
}

// Links that lead round are no file to replace: both stay links, and nothing is written.
TEST(StagedFileTest, RefusesALoopOfLinks)
{
    ScratchFolder folder;
    std::filesystem::create_symlink("b", folder.File("a"));
    std::filesystem::create_symlink("a", folder.File("b"));
    for (StagedFile::Naming naming : {StagedFile::Naming::UnnamedWherePossible, StagedFile::Naming::Named}) {
        std::unique_ptr<StagedFile> file;
        EXPECT_EQ(StagedFile::Create(folder.File("a"), file, naming), E_INVALIDARG);
        EXPECT_TRUE(std::filesystem::is_symlink(folder.File("a")));
        EXPECT_TRUE(std::filesystem::is_symlink(folder.File("b")));
        EXPECT_EQ(folder.Files(), (std::vector<std::string>{"a", "b"}));
    }
}

// Another user's file is kept from a user who may write in its folder (and so could replace it):
// made by root, and staged by a process that runs as nobody.
TEST(StagedFileTest, KeepsAnotherUsersFileInAFolderThatTheUserMayWrite)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make a file of another user";
    constexpr uid_t kNobody = 65534;
    ScratchFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
    const std::string path = folder.File("theirs.bin");
    WriteFile(path, "theirs");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    pid_t child = fork();
    if (child == 0) {
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        std::unique_ptr<StagedFile> file;
        const HRESULT hr = StagedFile::Create(path, file);
        _exit(hr == package::kFileNotWritable ? 0 : FAILED(hr) ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadFile(path), "theirs");
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"theirs.bin"});
}

// A folder that the user may write but not read (a drop box) takes the output: its entries cannot
// be flushed by that user, which is no failure once the output is in place.
TEST(StagedFileTest, CommitsIntoAFolderThatTheUserMayWriteButNotRead)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the staging as another user";
    constexpr uid_t kNobody = 65534;
    ScratchFolder folder;
    ASSERT_EQ(chmod(folder.Path().c_str(), 0333), 0);
    const std::string path = folder.File("dropped.bin");
    for (StagedFile::Naming naming : {StagedFile::Naming::UnnamedWherePossible, StagedFile::Naming::Named}) {
        pid_t child = fork();
        if (child == 0) {
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
            std::unique_ptr<StagedFile> file;
            if (FAILED(StagedFile::Create(path, file, naming)) || FAILED(file->Append("dropped", 7))) _exit(3);
            _exit(file->Commit() == S_OK ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(ReadFile(path), "dropped");
        EXPECT_EQ(folder.Files(), std::vector<std::string>{"dropped.bin"});
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace host::pipetest
