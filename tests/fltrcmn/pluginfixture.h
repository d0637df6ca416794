// Test plug-ins copied into a folder of their own, with the logger library and configuration beside
// them, so that each test loads fresh module instances.
#pragma once

#include <gtest/gtest.h>

#include <objbase.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

using DllGetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
using DllCanUnloadNowFunction = HRESULT (*)();

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A logger configuration file's text: the logger library at `scribixPath` with the logger's own
// class and interface ids, `defaultConfig` for every component, then `more` elements.
inline std::string ScribixConfigXml(const std::string& scribixPath, const std::string& defaultConfig, const std::string& more = "")
{
    return "<logger_config><logger_id dllpath=\"" + scribixPath +
           "\" classid=\"{88DBE143-67E5-4973-8A42-E32DC70B7371}\" intid=\"{CCEB3BF5-2AD9-4EEF-8556-374337DE3190}\"/>"
           "<default_config><config_str>" + defaultConfig + "</config_str></default_config>" + more + "</logger_config>";
}

// A temporary all-users folder with the debugger output captured; restored afterwards.
class LoggingEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::temp_directory_path()
                 / ("xpsdrv-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "allusers");
        std::filesystem::create_directories(folder / "plugins");
        savedAllUsers = Save("ALLUSERSPROFILE");
        savedDebug = Save(kDebugOutputVariable);
        setenv("ALLUSERSPROFILE", (folder / "allusers").c_str(), 1);
        setenv(kDebugOutputVariable, (folder / "debug.txt").c_str(), 1);
    }
    void TearDown() override
    {
        Restore("ALLUSERSPROFILE", savedAllUsers);
        Restore(kDebugOutputVariable, savedDebug);
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path ConfigPath() const { return folder / "allusers" / "loggerconfig.xml"; }
    std::string DebugOutput() const { return ReadFile(folder / "debug.txt"); }
    std::string LogFile(const std::string& name = "XPS.log") const { return ReadFile(folder / "allusers" / name); }

    void WriteConfig(const std::string& xml)
    {
        WriteFile(ConfigPath(), xml);
        std::filesystem::permissions(ConfigPath(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }

    // Copies a built plug-in into the plug-in folder under a new name.
    std::filesystem::path InstallPlugin(const std::string& builtPath, const std::string& name)
    {
        std::filesystem::path target = folder / "plugins" / name;
        std::filesystem::copy_file(builtPath, target, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(target, std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                                                 | std::filesystem::perms::group_exec | std::filesystem::perms::others_read
                                                 | std::filesystem::perms::others_exec);
        return target;
    }

    std::filesystem::path folder;

private:
    struct Saved {
        bool set = false;
        std::string value;
    };
    static Saved Save(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? Saved{true, value} : Saved{};
    }
    static void Restore(const char* name, const Saved& saved)
    {
        if (saved.set) setenv(name, saved.value.c_str(), 1); else unsetenv(name);
    }
    Saved savedAllUsers;
    Saved savedDebug;
};

}  // namespace testsupport
