// The filters' log as the stop line tells of it, when the user has no logger configuration: the
// log of the job's own is turned on only where the filters will write it, and the line tells a
// log that is off, a log never written and a log without a line of the stopping filter apart.
// And what is read of a configuration of the user's.
#include "host/filterlog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "host/userloggerconfiguration.h"
#include "platform/text/wide.h"
#include "xpspipe_support.h"

namespace host::pipetest {
namespace {

namespace fs = std::filesystem;

class FilterLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"ALLUSERSPROFILE", "TMPDIR"}) {
            if (const char* value = std::getenv(name)) saved[name] = value;
        }
        fs::create_directory(folder.File("allusers"));  // no configuration of the user's
        fs::create_directory(folder.File("tmp"));
        setenv("ALLUSERSPROFILE", folder.File("allusers").c_str(), 1);
        setenv("TMPDIR", folder.File("tmp").c_str(), 1);
        WriteFile(library, "a logger");
        chmod(library.c_str(), 0755);
    }
    void TearDown() override
    {
        for (const char* name : {"ALLUSERSPROFILE", "TMPDIR"}) {
            if (saved.count(name)) setenv(name, saved[name].c_str(), 1); else unsetenv(name);
        }
    }

    // The stop line's end for the first filter of a job that stopped, the log as `write` leaves it.
    std::string WhyFirstStopped(const std::function<void(const std::string& log)>& write = nullptr)
    {
        FilterLog log(library);
        log.BeforeLoading(0);
        log.AfterLoading();
        std::vector<fs::path> made;
        for (const auto& entry : fs::directory_iterator(folder.File("tmp"))) made.push_back(entry.path());
        if (write) {
            EXPECT_EQ(made.size(), 1u);
            if (made.size() == 1) write((made[0] / "filters.log").string());
        }
        return log.WhyStopped(0, filters);
    }

    ScratchFolder folder;
    const std::string library = folder.File("Scribix.so");
    const std::vector<LoadedFilter> filters{LoadedFilter{"Tickwise.so", nullptr, nullptr}};

private:
    std::map<std::string, std::string> saved;
};

// The filters refuse a logger plug-in that others can write to, or that is missing: the job's own
// log is then never made, and the line says why.
TEST_F(FilterLogTest, ALoggerPlugInThatTheFiltersRefuseLeavesTheLogOff)
{
    chmod(library.c_str(), 0775);
    EXPECT_EQ(WhyFirstStopped(), " (the filters' log is off: the logger plug-in " + library +
                                     " cannot be used: writable by users other than its owner)");
    EXPECT_TRUE(fs::is_empty(folder.File("tmp")));
    fs::remove(library);
    EXPECT_EQ(WhyFirstStopped(), " (the filters' log is off: the logger plug-in " + library + " cannot be used: No such file or directory)");
    EXPECT_TRUE(fs::is_empty(folder.File("tmp")));
}

TEST_F(FilterLogTest, ALogThatWasNeverWrittenIsToldFromOneWithoutTheFiltersLines)
{
    EXPECT_EQ(WhyFirstStopped([](const std::string&) {}), " (no filter wrote to the log)");
    EXPECT_EQ(WhyFirstStopped([](const std::string& log) { WriteFile(log, "         2 Other::Run: not this one\r\n"); }),
              " (it logged no error or warning)");
    EXPECT_EQ(WhyFirstStopped([](const std::string& log) {
                  WriteFile(log, "         2 Other::Run: not this one\r\n         1 Schema::Validate: the reason\r\n");
              }),
              ": the reason");
    EXPECT_TRUE(fs::is_empty(folder.File("tmp")));
}

// The configuration of the job's own names the logger's class and interface as the filters read
// ids, braces once around them, so that they need not fall back on the built-in ones.
TEST_F(FilterLogTest, TheJobsOwnConfigurationNamesTheLoggerByIdsTheFiltersRead)
{
    FilterLog log(library);
    log.BeforeLoading(0);
    const char* allUsers = std::getenv("ALLUSERSPROFILE");
    ASSERT_NE(allUsers, nullptr);
    const std::string configuration = ReadFile(std::string(allUsers) + "/loggerconfig.xml");
    log.AfterLoading();
    EXPECT_NE(configuration.find(" classid=\"{88DBE143-67E5-4973-8A42-E32DC70B7371}\""), std::string::npos) << configuration;
    EXPECT_NE(configuration.find(" intid=\"{CCEB3BF5-2AD9-4EEF-8556-374337DE3190}\""), std::string::npos) << configuration;
}

// The logger writes no file at all where the path of the log passes its limit: a temporary folder
// that long leaves the job's own log off.
TEST_F(FilterLogTest, ATemporaryFolderTooLongForTheLoggersPathLeavesTheLogOff)
{
    // "<folder>/xpspipe-log.XXXXXX" and "\filters.log" after it: 31 characters.
    std::string longest = folder.File("tmp");
    while (longest.size() < 223) longest += longest.size() % 50 == 0 ? "/" : "d";
    longest.resize(223);
    if (longest.back() == '/') longest.back() = 'd';
    fs::create_directories(longest);
    setenv("TMPDIR", longest.c_str(), 1);
    {
        FilterLog log(library);
        log.BeforeLoading(0);
        EXPECT_FALSE(fs::is_empty(longest));
    }
    const std::string tooLong = longest + "e";
    fs::create_directories(tooLong);
    setenv("TMPDIR", tooLong.c_str(), 1);
    FilterLog log(library);
    log.BeforeLoading(0);
    EXPECT_TRUE(fs::is_empty(tooLong));
    EXPECT_EQ(log.WhyStopped(0, filters), " (the filters' log is off: a log in the temporary folder " + tooLong +
                                              " would pass the logger's limit of 254 characters to its path)");
}

// A stop that names no filter is the host's own finding (a page that its discard check caught), of
// which no filter's log tells: the line sends no one to a log of the user's, and says only why a
// configuration of the user's cannot be used.
TEST_F(FilterLogTest, AStopThatNamesNoFilterSendsNoOneToTheUsersLog)
{
    const std::string configuration = folder.File("allusers") + "/loggerconfig.xml";
    const struct {
        const char* what;
        std::function<void()> make;
        std::string line;
    } cases[] = {
        {"usable",
         [&] {
             WriteFile(configuration, "<logger_config><logger_id dllpath=\"" + library +
                                          "\" classid=\"{88DBE143-67E5-4973-8A42-E32DC70B7371}\" intid=\"{CCEB3BF5-2AD9-4EEF-8556-374337DE3190}\"/>"
                                          "<default_config><config_str>Error=\"on\"</config_str></default_config></logger_config>");
         },
         ""},
        {"a folder", [&] { fs::create_directory(configuration); },
         " (the filters' log is off: " + configuration + " cannot be used: it is a folder)"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        fs::remove_all(configuration);
        test.make();
        FilterLog log(library);
        log.BeforeLoading(0);
        log.AfterLoading();
        EXPECT_EQ(log.WhyStopped(std::nullopt, filters), test.line);
        EXPECT_TRUE(fs::is_empty(folder.File("tmp")));
    }
}

// A configuration of the user's is read once, and each component's configuration string comes from
// that reading as its filter reads it: its own entry, else the default string followed by the other
// components' strings. A file changed or gone after the reading changes nothing.
TEST_F(FilterLogTest, TheUsersConfigurationIsReadOnceForEveryComponent)
{
    const std::string configuration = folder.File("allusers") + "/loggerconfig.xml";
    WriteFile(configuration,
              "<logger_config><logger_id dllpath=\"" + library +
                  "\" classid=\"{88DBE143-67E5-4973-8A42-E32DC70B7371}\" intid=\"{CCEB3BF5-2AD9-4EEF-8556-374337DE3190}\"/>"
                  "<default_config><config_str>Error=\"on\"</config_str></default_config>"
                  "<component_config component_name=\"PosterDLL\"><config_str>OutputLocation=\"poster.log\"</config_str></component_config>"
                  "</logger_config>");
    const UserLoggerConfiguration found = FindUserLoggerConfiguration({u"", u"PosterDLL", u"PageOrderDLL"});
    ASSERT_EQ(found.state, UserLoggerConfiguration::State::Usable) << found.problem;
    fs::remove(configuration);
    EXPECT_EQ(found.dllPath, platform::text::FromUtf8(library));
    const struct {
        const char16_t* component;
        const char16_t* configurationString;
    } cases[] = {
        {u"PosterDLL", u"OutputLocation=\"poster.log\""},
        {u"PageOrderDLL", u"Error=\"on\"OutputLocation=\"poster.log\""},
        {u"", u"Error=\"on\"OutputLocation=\"poster.log\""},
        {u"PrintTicketValidation", u""},  // not asked for
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(platform::text::ToUtf8(test.component));
        EXPECT_EQ(ConfigurationStringFor(found, test.component), test.configurationString);
    }
}

}  // namespace
}  // namespace host::pipetest
