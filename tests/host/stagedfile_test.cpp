// The staged output file where it has a temporary name (file systems without unnamed files): the
// name goes with a failure, a commit, or a signal that ends the process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "host/package/zip/stagedfile.h"
#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

using package::StagedFile;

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
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        ScratchFolder folder;
        const std::string path = folder.File("out.bin");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        if (child == 0) {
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
        EXPECT_EQ(folder.Files().size(), 1u);
        ASSERT_EQ(kill(child, signalNumber), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
        EXPECT_EQ(folder.Files(), std::vector<std::string>{});
    }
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

}  // namespace
}  // namespace host::pipetest
