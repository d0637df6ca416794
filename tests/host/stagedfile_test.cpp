// The staged output file where it has a temporary name (file systems without unnamed files): the
// name goes with a failure, a commit, or a signal that ends the process.
#include <gtest/gtest.h>
#include <signal.h>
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

}  // namespace
}  // namespace host::pipetest
