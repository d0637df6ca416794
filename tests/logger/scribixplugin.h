// Test support: the real Scribix plug-in, loaded as the filters load it, and a fixture that gives
// each test its own all-users profile folder and debugger output file.
#pragma once

#include <gtest/gtest.h>

#include <objbase.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "filterlogger.h"

namespace scribixtest {

using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFunction = HRESULT (*)();

// Both pointers stay null when the library cannot be loaded, and only one of them is null when
// just its export is missing; SetUp checks only getClassObject.
struct Plugin {
    GetClassObjectFunction getClassObject = nullptr;
    CanUnloadNowFunction canUnloadNow = nullptr;
};

// Loaded once per process and never unloaded, as the configuration client does it.
inline const Plugin& ScribixPlugin()
{
    // A function-local static, so the lambda runs on the first call only and every later call,
    // from any test, gets the same pointers; the module handle is dropped without FreeLibrary,
    // which keeps those pointers valid.
    static const Plugin plugin = [] {
        Plugin loaded;
        HMODULE module = LoadLibraryW(platform::text::FromUtf8(SCRIBIX_PATH).c_str());
        if (module == nullptr) return loaded;
        loaded.getClassObject = reinterpret_cast<GetClassObjectFunction>(GetProcAddress(module, "DllGetClassObject"));
        loaded.canUnloadNow = reinterpret_cast<CanUnloadNowFunction>(GetProcAddress(module, "DllCanUnloadNow"));
        return loaded;
    }();
    return plugin;
}

struct ReleaseLogger {
    // unique_ptr calls this only for a non-null pointer, so when the export leaves the pointer
    // null nothing is released.
    void operator()(IFilterLogger* logger) const { logger->Release(); }
};
using LoggerPtr = std::unique_ptr<IFilterLogger, ReleaseLogger>;

inline std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline std::string Utf8(const std::u16string& text) { return platform::text::ToUtf8(text); }

class ScribixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(ScribixPlugin().getClassObject, nullptr) << "cannot load " << SCRIBIX_PATH;
        // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's own
        // writable buffer; on success pattern names the new folder.
        std::string pattern = (std::filesystem::temp_directory_path() / "scribix-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // Overwrite is 1, so each test replaces the previous test's values; LogFile and
        // DebugOutput read from this same folder.
        setenv("ALLUSERSPROFILE", folder_.c_str(), 1);
        setenv(kDebugOutputVariable, (folder_ / "debug.txt").c_str(), 1);
    }

    void TearDown() override
    {
        unsetenv(kDebugOutputVariable);
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::filesystem::remove_all(folder_, ignored);
    }

    // A configured logger, created through the plug-in's export.
    LoggerPtr CreateLogger(const std::u16string& configuration)
    {
        void* out = nullptr;
        // EXPECT rather than ASSERT because this function returns a value; a failed call is
        // reported and the null check below still guards Configure.
        EXPECT_EQ(ScribixPlugin().getClassObject(CLSID_ScribixFile, IID_IFilterLogger, &out), S_OK);
        LoggerPtr logger(static_cast<IFilterLogger*>(out));
        // Configure runs only on a logger the export returned, and its result is not checked here.
        if (logger) logger->Configure(configuration.c_str());
        return logger;
    }

    std::string LogFile() const { return ReadAll(folder_ / "XPS.log"); }
    std::string DebugOutput() const { return ReadAll(folder_ / "debug.txt"); }

    std::filesystem::path folder_;
};

}  // namespace scribixtest
