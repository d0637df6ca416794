/*
 * Loads test filter plug-ins as libraries, calls their DllGetClassObject and DllCanUnloadNow entry
 * points directly, then reads the shared log file. The tests check which class and interface each
 * plug-in serves and that live objects keep it loaded. They also check that each plug-in reads the
 * logger configuration once, even under concurrent first calls. A configuration naming a filter
 * plug-in as the logger, or no configuration at all, must still leave a working filter.
 */
#include <gtest/gtest.h>

#include <filterpipeline.h>

#include <regex>
#include <thread>
#include <vector>

#include "filterlogger.h"
#include "pluginfixture.h"
#include "tests/support/boundedchild.h"

namespace {

using testsupport::DllCanUnloadNowFunction;
using testsupport::DllGetClassObjectFunction;

// Class ids built at compile time from the test plug-ins' text forms.
constexpr CLSID kFilterA = platform::com::MakeGuid(TEST_FILTER_A_CLSID);
constexpr CLSID kFilterB = platform::com::MakeGuid(TEST_FILTER_B_CLSID);

// Entry points stay null when loading fails, so tests check them before calling.
struct LoadedPlugin {
    HMODULE module = nullptr;
    DllGetClassObjectFunction getClassObject = nullptr;
    DllCanUnloadNowFunction canUnloadNow = nullptr;
};

class FilterEntry : public testsupport::LoggingEnvironment {
protected:
    void SetUp() override
    {
        LoggingEnvironment::SetUp();
        std::filesystem::path scribix = InstallPlugin(SCRIBIX_PATH, "Scribix.so");
        // The configuration names the installed logger library and turns tracing, entry and exit
        // logging on for the default and for TestA and TestB, so the log shows which component
        // wrote each line.
        WriteConfig(R"(<logger_config><logger_id dllpath=")" + scribix.string() +
                    R"(" classid="{88DBE143-67E5-4973-8A42-E32DC70B7371}" intid="{CCEB3BF5-2AD9-4EEF-8556-374337DE3190}"/>)"
                    R"(<default_config><config_str>Trace="on" Entry="on" Exit="on" DisplayCompName="on" ComponentName="any"</config_str></default_config>)"
                    R"(<component_config component_name="TestA"><config_str>Trace="on" Entry="on" Exit="on" DisplayCompName="on" ComponentName="TestA"</config_str></component_config>)"
                    R"(<component_config component_name="TestB"><config_str>Trace="on" Entry="on" Exit="on" DisplayCompName="on" ComponentName="TestB"</config_str></component_config>)"
                    "</logger_config>");
    }

    LoadedPlugin Load(const std::string& built, const std::string& name)
    {
        std::filesystem::path path = InstallPlugin(built, name);
        LoadedPlugin plugin;
        plugin.module = LoadLibraryW(platform::text::FromUtf8(path.string()).c_str());
        EXPECT_NE(plugin.module, nullptr);
        // EXPECT rather than ASSERT, as the helper returns a value; a failed load returns with
        // null entry points.
        if (plugin.module == nullptr) return plugin;
        plugin.getClassObject = reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(plugin.module, "DllGetClassObject"));
        plugin.canUnloadNow = reinterpret_cast<DllCanUnloadNowFunction>(GetProcAddress(plugin.module, "DllCanUnloadNow"));
        EXPECT_NE(plugin.getClassObject, nullptr);
        EXPECT_NE(plugin.canUnloadNow, nullptr);
        return plugin;
    }

    // Searching again from at + 1 counts overlapping pieces: "aa" occurs twice in "aaa".
    static std::size_t Count(const std::string& text, const std::string& piece)
    {
        std::size_t count = 0;
        for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
        return count;
    }
};

TEST_F(FilterEntry, HandsOutTheFilterForItsOwnClassOnly)
{
    LoadedPlugin plugin = Load(TEST_FILTER_A_PATH, "Testfilter.so");
    ASSERT_NE(plugin.getClassObject, nullptr);

    // A non-null value in out shows that a refused request sets it to null.
    void* out = reinterpret_cast<void*>(1);
    // Plug-in A refuses B's class.
    EXPECT_EQ(plugin.getClassObject(kFilterB, IID_IPrintPipelineFilter, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(plugin.canUnloadNow(), S_OK);

    out = reinterpret_cast<void*>(1);
    EXPECT_EQ(plugin.getClassObject(kFilterA, IID_IStream, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(plugin.canUnloadNow(), S_OK);  // the unanswered object was deleted

    IPrintPipelineFilter* filter = nullptr;
    ASSERT_EQ(plugin.getClassObject(kFilterA, IID_IPrintPipelineFilter, reinterpret_cast<void**>(&filter)), S_OK);
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(plugin.canUnloadNow(), S_FALSE);  // a live object keeps the plug-in loaded
    EXPECT_EQ(filter->Release(), 0u);
    EXPECT_EQ(plugin.canUnloadNow(), S_OK);
    EXPECT_EQ(plugin.getClassObject(kFilterA, IID_IPrintPipelineFilter, nullptr), E_POINTER);

    std::string log = LogFile();
    EXPECT_EQ(Count(log, "Logger configured for component TestA."), 1u);  // the configuration is read once
    // The interface ID logged is IStream's, from the refused request above.
    EXPECT_NE(log.find("DllGetClassObject: Client requested interface ID {0000000C-0000-0000-C000-000000000046}"), std::string::npos) << log;
    EXPECT_NE(log.find("DllGetClassObject: and class ID {"), std::string::npos);
    // 0x80040111 is CLASS_E_CLASSNOTAVAILABLE, and 0x00000001 below is S_FALSE, logged while the
    // filter was alive.
    EXPECT_NE(log.find("GetFilterObject: Return code 0x80040111"), std::string::npos);
    EXPECT_NE(log.find("DllCanUnloadNow: Return code 0x00000001"), std::string::npos);
}

TEST_F(FilterEntry, TwoPluginsKeepTheirOwnLoggersAndCounts)
{
    LoadedPlugin a = Load(TEST_FILTER_A_PATH, "Testfilter.so");
    LoadedPlugin b = Load(TEST_FILTER_B_PATH, "Othefilter.so");
    IPrintPipelineFilter* filterA = nullptr;
    ASSERT_EQ(a.getClassObject(kFilterA, IID_IPrintPipelineFilter, reinterpret_cast<void**>(&filterA)), S_OK);
    void* none = nullptr;
    // Plug-in B serves only its own class, and this refusal must not touch A's object count.
    EXPECT_EQ(b.getClassObject(kFilterA, IID_IPrintPipelineFilter, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(a.canUnloadNow(), S_FALSE);
    EXPECT_EQ(b.canUnloadNow(), S_OK);
    filterA->Release();

    std::string log = LogFile();
    EXPECT_EQ(Count(log, "Logger configured for component TestA."), 1u);
    EXPECT_EQ(Count(log, "Logger configured for component TestB."), 1u);
    // TestB in this prefix shows the refusal was logged by B's own logger.
    EXPECT_NE(log.find("     TestB }GetFilterObject: Return code 0x80040111"), std::string::npos) << log;
}

TEST_F(FilterEntry, ConcurrentFirstCallsCreateOneLogger)
{
    LoadedPlugin plugin = Load(TEST_FILTER_A_PATH, "Testfilter.so");
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // Eight threads race the plug-in's first class-object request; all are joined before
        // plugin goes out of scope.
        threads.emplace_back([&] {
            IPrintPipelineFilter* filter = nullptr;
            if (SUCCEEDED(plugin.getClassObject(kFilterA, IID_IPrintPipelineFilter, reinterpret_cast<void**>(&filter))))
                filter->Release();
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(Count(LogFile(), "Logger configured for component TestA."), 1u);
    // Every filter was released, so nothing holds the plug-in.
    EXPECT_EQ(plugin.canUnloadNow(), S_OK);
}

// A filter plug-in named as the logger library hands out no logger: asked for one, it first
// creates its own logger from the same configuration, loading itself again, which asks for its
// class object while its logger is being created. That nested creation fails at once instead of
// waiting for the creation around it, and the filter works on with the silent logger. Each case
// runs in a child that an alarm would end, so a wait fails the case rather than holding the test.
TEST_F(FilterEntry, AFilterPlugInNamedAsTheLoggerLeavesTheSilentLoggerWithoutWaiting)
{
    // The same logger ids that SetUp writes.
    const std::string loggerIds = R"(classid="{88DBE143-67E5-4973-8A42-E32DC70B7371}" intid="{CCEB3BF5-2AD9-4EEF-8556-374337DE3190}")";
    // The other plug-in's own class, asked for as IUnknown: what comes back is a filter.
    const std::string filterIds = "classid=\"{" + std::string(TEST_FILTER_B_CLSID) + "}\" intid=\"{00000000-0000-0000-C000-000000000046}\"";
    const struct {
        const char* name;
        const char* library;
        std::string ids;
    } cases[] = {
        {"the plug-in itself", "Testfilter.so", loggerIds},
        {"another filter plug-in", "Othefilter.so", loggerIds},
        {"another filter plug-in, for its own class", "Othefilter.so", filterIds},
    };
    InstallPlugin(TEST_FILTER_A_PATH, "Testfilter.so");
    InstallPlugin(TEST_FILTER_B_PATH, "Othefilter.so");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder / "debug.txt");
        WriteConfig("<logger_config><logger_id dllpath=\"" + (folder / "plugins" / c.library).string() + "\" " + c.ids +
                    R"(/><default_config><config_str>Trace="on" Entry="on" Exit="on"</config_str></default_config></logger_config>)");
        // The child returns 2 when the entry point is missing and 3 when creating the filter
        // fails, so its exit code tells which step failed.
        const testsupport::ChildEnd end = testsupport::RunInBoundedChild(
            [&] {
                LoadedPlugin plugin = Load(TEST_FILTER_A_PATH, "Testfilter.so");
                if (plugin.getClassObject == nullptr) return 2;
                IPrintPipelineFilter* filter = nullptr;
                if (FAILED(plugin.getClassObject(kFilterA, IID_IPrintPipelineFilter, reinterpret_cast<void**>(&filter)))) return 3;
                filter->Release();
                return 0;
            },
            20);
        // exited is false when the child did not end by returning, as when the alarm ends it.
        ASSERT_TRUE(end.exited) << end.Describe();
        EXPECT_EQ(end.code, 0);
        EXPECT_NE(DebugOutput().find("Failed to create real logger."), std::string::npos) << DebugOutput();
        // With the silent logger nothing is written to the log file.
        EXPECT_FALSE(std::filesystem::exists(folder / "allusers" / "XPS.log")) << LogFile();
    }
}

TEST_F(FilterEntry, WithoutConfigurationTheFilterStillWorks)
{
    // Removing the configuration before loading leaves the logger with nothing to read.
    std::filesystem::remove(ConfigPath());
    LoadedPlugin plugin = Load(TEST_FILTER_A_PATH, "Testfilter.so");
    IPrintPipelineFilter* filter = nullptr;
    ASSERT_EQ(plugin.getClassObject(kFilterA, IID_IPrintPipelineFilter, reinterpret_cast<void**>(&filter)), S_OK);
    filter->Release();
    EXPECT_FALSE(std::filesystem::exists(folder / "allusers" / "XPS.log"));
}

}  // namespace
