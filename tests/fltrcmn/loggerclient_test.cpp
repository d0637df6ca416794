/*
 * Runs CreateScribixger against configuration files written into a test folder. The tests check
 * when it loads the plug-in library and returns an active logger, when it falls back to an
 * inactive one, and what it writes to the debug output. LoggerClient installs the library before
 * each test. MakeConfig points the module folder and default path into the test folder, and Create
 * builds a logger, releases it and answers whether it was active. Cases that could block on a FIFO
 * run in a child process with a bound.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "dllentry.h"
#include "loggerconfig.h"
#include "pluginfixture.h"
#include "scribixconfigsaxhandler.h"
#include "scribixfactory.h"
#include "tests/support/boundedchild.h"

// After the platform's headers: the C library's fcntl.h has macros named like its enumerators.
#include <fcntl.h>

namespace {

using testsupport::ReadFile;

// Converts UTF-8 test paths to the UTF-16 text that LoggerConfig fields take.
std::u16string W(const std::string& text) { return platform::text::FromUtf8(text); }

// Class and interface id attributes, added to a logger_id element unless a case passes its own.
constexpr const char* kIds = R"(classid="{88DBE143-67E5-4973-8A42-E32DC70B7371}" intid="{CCEB3BF5-2AD9-4EEF-8556-374337DE3190}")";

class LoggerClient : public testsupport::LoggingEnvironment {
protected:
    void SetUp() override
    {
        LoggingEnvironment::SetUp();
        scribix = InstallPlugin(SCRIBIX_PATH, "Scribix.so");
    }

    // A record as the plug-in would build it, with the logger library beside "the plug-in".
    LoggerConfig MakeConfig()
    {
        LoggerConfig config(GetModuleInstance());
        config.ModuleFolder = W((folder / "plugins").string() + "/").c_str();
        config.DefaultDllPath = W((folder / "plugins" / "TestScribix.dll").string()).c_str();
        return config;
    }

    // Creates the logger; answers whether a real (active) one came back.
    bool Create(const char16_t* component = u"PosterDLL")
    {
        LoggerConfig config = MakeConfig();
        IFilterLogger* logger = nullptr;
        // The factory answers S_OK even when it falls back, so only IsActive shows which logger
        // came back.
        EXPECT_EQ(CreateScribixger(config, component, &logger), S_OK);
        if (logger == nullptr) return false;
        bool active = logger->IsActive();
        logger->Release();
        return active;
    }

    std::string LoggerLine(const std::string& dll, const std::string& extra = kIds)
    {
        // extra replaces the default id attributes, so a case can drop or alter one.
        return "<logger_id dllpath=\"" + dll + "\" " + extra + "/>";
    }

    std::filesystem::path scribix;
};

TEST_F(LoggerClient, WithoutConfigurationNothingIsLoaded)
{
    EXPECT_FALSE(Create());
    EXPECT_EQ(DebugOutput(), "");  // a missing file is the normal case: nothing to report
}

TEST_F(LoggerClient, UnusableConfigurationsLeaveTheSilentLogger)
{
    struct Case {
        const char* name;
        std::string xml;
        const char* debugText;
    } cases[] = {
        {"malformed", "<logger_config><logger_id", "pSaxReader->parseURL() FAILED"},
        {"no class id", "<logger_config>" + LoggerLine(scribix.string(), R"(intid="{CCEB3BF5-2AD9-4EEF-8556-374337DE3190}")") + "</logger_config>",
         "pSaxHandler->GetClassIDStr() FAILED: hr = 0x80004005"},
        {"no interface id", "<logger_config>" + LoggerLine(scribix.string(), R"(classid="{88DBE143-67E5-4973-8A42-E32DC70B7371}")") + "</logger_config>",
         "pSaxHandler->GetInterfaceIDStr() FAILED"},
        {"missing library", "<logger_config>" + LoggerLine((folder / "plugins" / "None.dll").string()) + "</logger_config>", ""},
        {"library without the export", "<logger_config>" + LoggerLine(std::string(PLATFORM_LIBRARY_PATH)) + "</logger_config>", ""},
        {"wrong class id", "<logger_config>" + LoggerLine(scribix.string(), R"(classid="{00000000-67E5-4973-8A42-E32DC70B7371}" intid="{CCEB3BF5-2AD9-4EEF-8556-374337DE3190}")") + "</logger_config>",
         "Failed to create real logger."},
    };
    // An empty expected text matches any output, because find of "" succeeds at position 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig(c.xml);
        // Removing the debug file keeps each case's check to its own output.
        std::filesystem::remove(folder / "debug.txt");
        EXPECT_FALSE(Create());
        EXPECT_NE(DebugOutput().find(c.debugText), std::string::npos) << DebugOutput();
    }
}

TEST_F(LoggerClient, MalformedIdsFallBackToTheBuiltInIds)
{
    // Malformed ids do not stop creation: the built-in ids are used and the real logger still
    // loads.
    WriteConfig("<logger_config>" + LoggerLine(scribix.string(), R"x(classid="88DBE143" intid="{CCEB3BF5-2AD9-4EEF-8556-374337DE3190)")x") + "</logger_config>");
    EXPECT_TRUE(Create());
    EXPECT_NE(DebugOutput().find("String to guid conversion failed."), std::string::npos) << DebugOutput();
}

TEST_F(LoggerClient, LibraryPathRules)
{
    std::filesystem::copy_file(scribix, folder / "plugins" / "TestScribix.so");
    struct Case {
        const char* name;
        std::string loggerId;
        bool real;
    } cases[] = {
        {"absolute path", LoggerLine(scribix.string()), true},
        {"no dllpath: the library beside the plug-in", std::string("<logger_id ") + kIds + "/>", true},
        {"relative: from the plug-in's folder", LoggerLine("Scribix.dll"), true},
        {"environment variable", LoggerLine("%XPSDRV_TEST_PLUGINS%\\Scribix.dll"), true},
    };
    // A dllpath containing %XPSDRV_TEST_PLUGINS% is expanded from the environment, so the variable
    // is set before the cases and removed after them.
    setenv("XPSDRV_TEST_PLUGINS", (folder / "plugins").c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig("<logger_config>" + c.loggerId + R"(<default_config><config_str>Trace="on"</config_str></default_config></logger_config>)");
        EXPECT_EQ(Create(), c.real) << DebugOutput();
    }
    unsetenv("XPSDRV_TEST_PLUGINS");
}

TEST_F(LoggerClient, FilesOthersCanWriteAreRefused)
{
    WriteConfig("<logger_config>" + LoggerLine(scribix.string()) + "</logger_config>");
    // 0664 lets the group write the configuration, which is enough for it to be refused; 0644 is
    // accepted.
    chmod(ConfigPath().c_str(), 0664);
    EXPECT_FALSE(Create());
    EXPECT_NE(DebugOutput().find("Refusing logger configuration"), std::string::npos);

    chmod(ConfigPath().c_str(), 0644);
    // The same rule holds for the library: 0777 is refused and 0755 loads.
    chmod(scribix.c_str(), 0777);
    std::filesystem::remove(folder / "debug.txt");
    EXPECT_FALSE(Create());
    EXPECT_NE(DebugOutput().find("Refusing logger library"), std::string::npos);
    chmod(scribix.c_str(), 0755);
    EXPECT_TRUE(Create());
}

// Whatever stands at the configuration's place, the filter starts at once: with the real logger
// when it is a trusted regular file of at most 1 MB, otherwise with the silent one and one
// debugger line that says why. Each case runs in a child that an alarm would end, so a read
// that waits fails the case rather than holding the test.
TEST_F(LoggerClient, HostileConfigurationsAreRefusedWithoutWaiting)
{
    // 1 << 20 is 1048576 bytes, the size the refusal message names.
    constexpr size_t kLimit = 1 << 20;
    const std::string valid = "<logger_config>" + LoggerLine(scribix.string()) + "</logger_config>";
    // The valid configuration grown to `size` bytes with a comment.
    auto padded = [&](size_t size) {
        const std::string head = "<logger_config>" + LoggerLine(scribix.string()) + "<!--";
        const std::string tail = "--></logger_config>";
        // The padding fills the gap exactly, so the result is size bytes long; size must exceed
        // the head and tail together.
        return head + std::string(size - head.size() - tail.size(), 'x') + tail;
    };
    const std::filesystem::path elsewhere = folder / "elsewhere";
    int heldWriter = -1;  // a writer that keeps a FIFO open and never writes, inherited by the child
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* refusal;  // null: the real logger is made
    } cases[] = {
        {"FIFO that nobody writes to", [&] { ASSERT_EQ(mkfifo(ConfigPath().c_str(), 0600), 0); }, "not a regular file"},
        {"FIFO held open by a writer that never writes",
         [&] {
             ASSERT_EQ(mkfifo(ConfigPath().c_str(), 0600), 0);
             // Opening read-write without blocking returns at once with no reader present. Because
             // a writer stays open, a reader would wait for data rather than see end of file.
             heldWriter = open(ConfigPath().c_str(), O_RDWR | O_NONBLOCK);
             ASSERT_GE(heldWriter, 0);
         },
         "not a regular file"},
        {"symbolic link to a FIFO",
         [&] {
             ASSERT_EQ(mkfifo(elsewhere.c_str(), 0600), 0);
             std::filesystem::create_symlink(elsewhere, ConfigPath());
         },
         "not a regular file"},
        {"folder", [&] { std::filesystem::create_directory(ConfigPath()); }, "not a regular file"},
        {"one byte over 1 MB", [&] { WriteConfig(padded(kLimit + 1)); }, "larger than 1048576 bytes"},
        {"exactly 1 MB", [&] { WriteConfig(padded(kLimit)); }, nullptr},
        {"symbolic link to a trusted file",
         [&] {
             WriteConfig(valid);
             std::filesystem::rename(ConfigPath(), elsewhere);
             std::filesystem::create_symlink(elsewhere, ConfigPath());
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all clears whatever the last case left, including a folder or a symbolic link.
        std::filesystem::remove_all(ConfigPath());
        std::filesystem::remove_all(elsewhere);
        std::filesystem::remove(folder / "debug.txt");
        c.make();
        // The child's exit code carries the result: 1 for an active logger, 0 for the silent one.
        const testsupport::ChildEnd end = testsupport::RunInBoundedChild([&] { return Create() ? 1 : 0; });
        // The writer is closed only after the child has ended, so the FIFO kept a writer for the
        // whole run.
        if (heldWriter >= 0) close(heldWriter);
        heldWriter = -1;
        ASSERT_TRUE(end.exited) << end.Describe();
        EXPECT_EQ(end.code, c.refusal == nullptr ? 1 : 0);
        if (c.refusal != nullptr) {
            // The refusal must be the only debug output, one line with the path, the reason and
            // the HRESULT.
            EXPECT_EQ(DebugOutput(), "ScribixFactory::ParseConfigString: Refusing logger configuration " + ConfigPath().string() +
                                         ": " + c.refusal + ": hr = 0x80070005\n");
        }
    }
}

// A logger library that is not a regular file is refused by its status, never opened: the
// loader's open of a FIFO without a writer would hold the filter for ever. In a child that an
// alarm would end, so a wait fails the case rather than holding the test.
TEST_F(LoggerClient, LoggerLibrariesThatAreNoRegularFilesAreRefusedWithoutWaiting)
{
    const std::filesystem::path fifo = folder / "plugins" / "Fifo.so";
    const std::filesystem::path elsewhere = folder / "elsewhere.so";
    // Each case puts something other than a regular file at fifo's path, either directly or
    // through a link to elsewhere.
    const struct {
        const char* name;
        std::function<void()> make;
        std::filesystem::path library;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0); }, fifo},
        {"symbolic link to a FIFO",
         [&] {
             ASSERT_EQ(mkfifo(elsewhere.c_str(), 0600), 0);
             std::filesystem::create_symlink(elsewhere, fifo);
         },
         fifo},
        {"folder", [&] { std::filesystem::create_directory(fifo); }, fifo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(fifo);
        std::filesystem::remove_all(elsewhere);
        std::filesystem::remove(folder / "debug.txt");
        c.make();
        WriteConfig("<logger_config>" + LoggerLine(c.library.string()) + "</logger_config>");
        const testsupport::ChildEnd end = testsupport::RunInBoundedChild([&] { return Create() ? 1 : 0; }, 20);
        ASSERT_TRUE(end.exited) << end.Describe();
        // Exit code 0 means Create returned, with the silent logger.
        EXPECT_EQ(end.code, 0);
        EXPECT_NE(DebugOutput().find("Refusing logger library " + c.library.string() + ": not a regular file"), std::string::npos)
            << DebugOutput();
    }
}

TEST_F(LoggerClient, ComponentStringsAndTheDefault)
{
    // PosterDLL's text is split over two config_str elements, and PageOrderDLL's starts with a
    // space.
    std::string xml = "<logger_config>" + LoggerLine(scribix.string()) +
                      R"(<default_config><config_str>Trace="on" OutputLocation="default.log"</config_str></default_config>)"
                      R"(<component_config component_name="PosterDLL"><config_str>Trace="on" </config_str><config_str>OutputLocation="poster.log"</config_str></component_config>)"
                      R"(<component_config component_name="PageOrderDLL"><config_str> Error="on" OutputLocation="pageorder.log"</config_str></component_config>)"
                      "</logger_config>";
    WriteConfig(xml);

    LoggerConfig poster = MakeConfig();
    IFilterLogger* logger = nullptr;
    ASSERT_EQ(CreateScribixger(poster, u"PosterDLL", &logger), S_OK);
    logger->Release();
    EXPECT_EQ(std::u16string(poster.MyConfigStr), u"Trace=\"on\" OutputLocation=\"poster.log\"");  // split text joined
    // The component's messages go to the file named by its OutputLocation, with CRLF line ends.
    EXPECT_NE(LogFile("poster.log").find("Logger configured for component PosterDLL.\r\n"), std::string::npos);

    // Without an entry of its own a component gets the default followed by the other components'.
    LoggerConfig other = MakeConfig();
    ASSERT_EQ(CreateScribixger(other, u"StreamOptimizingDLL", &logger), S_OK);
    logger->Release();
    EXPECT_EQ(std::u16string(other.MyConfigStr), u"");
    // Pieces are joined as written with no separator added. The spaces in the result come from
    // "Trace=\"on\" " and " Error".
    EXPECT_EQ(std::u16string(other.DefConfigStr),
              u"Trace=\"on\" OutputLocation=\"default.log\"Trace=\"on\" OutputLocation=\"poster.log\" Error=\"on\" OutputLocation=\"pageorder.log\"");
    EXPECT_NE(LogFile("default.log").find("Logger configured for component StreamOptimizingDLL.\r\n"), std::string::npos);
}

TEST_F(LoggerClient, AttributesInTheWrongPlaceAreReportedAndIgnored)
{
    // The version attribute on the root and x on default_config are both reported by the handler,
    // yet the logger is still created.
    WriteConfig("<logger_config version=\"1\">" + LoggerLine(scribix.string()) +
                R"(<default_config x="y"><config_str>Trace="on"</config_str></default_config></logger_config>)");
    EXPECT_TRUE(Create());
    EXPECT_NE(DebugOutput().find("ScribixConfigSaxHandler::HandleAttribute encountered an HRESULT exception"), std::string::npos);
}

TEST(StringToGuid, Forms)
{
    GUID g;
    // Braces are needed on both sides and the length must be exact, while hexadecimal digits may
    // be lower case. A wrong closing character gives E_FAIL rather than E_INVALIDARG.
    struct Case {
        const char16_t* text;
        HRESULT expected;
    } cases[] = {
        {u"{88DBE143-67E5-4973-8A42-E32DC70B7371}", S_OK},
        {u"{88dbe143-67e5-4973-8a42-e32dc70b7371}", S_OK},
        {u"88DBE143-67E5-4973-8A42-E32DC70B7371", E_INVALIDARG},
        {u"{88DBE143-67E5-4973-8A42-E32DC70B7371", E_INVALIDARG},
        {u"{88DBE143-67E5-4973-8A42-E32DC70B7371)", E_FAIL},
        {u"{88DBE143-67E5-4973-8A42-E32DC70B73710}", E_INVALIDARG},
    };
    for (const Case& c : cases) EXPECT_EQ(StringToGuid(c.text, &g), c.expected) << platform::text::ToUtf8(c.text);
    ASSERT_EQ(StringToGuid(u"{88DBE143-67E5-4973-8A42-E32DC70B7371}", &g), S_OK);
    EXPECT_EQ(g, CLSID_ScribixFile);
    // A character that is not a hexadecimal digit reads as 0.
    ASSERT_EQ(StringToGuid(u"{8XDBE143-67E5-4973-8A42-E32DC70B7371}", &g), S_OK);
    EXPECT_EQ(g.Data1, 0x80DBE143u);
    // Null text is E_INVALIDARG.
    EXPECT_EQ(StringToGuid(nullptr, &g), E_INVALIDARG);
}

}  // namespace
