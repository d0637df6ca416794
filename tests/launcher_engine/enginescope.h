// A whole machine of its own for one test: drives C: and D: (a CD-ROM), a fresh registry store,
// an OS-facts profile, the running program placed on the media (XPSDRV_PROGRAM), and the debug log
// captured in C:\BxProxy.log. Earlier settings come back at the end.
#pragma once

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "debuglog.h"
#include "platform/win32/programpath.h"
#include "scopeddrives.h"
#include "scopedprofile.h"
#include "scopedregistry.h"

class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (old_) setenv(name_.c_str(), old_->c_str(), 1);
        else unsetenv(name_.c_str());
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// The profile every engine test starts from; a test adds its own lines after these.
inline const std::string kTestProfile =
    "username=tester\ncomputername=Build-PC7\ntempfolder=C:\\Temp\nlocale=1033\n";

class EngineScope {
public:
    explicit EngineScope(const std::string& profileLines = "", const std::string& program = "D:\\Setup\\Bin\\setup.exe")
        : profile_(kTestProfile + profileLines),
          program_(platform::win32::kProgramVariable, program),
          allUsers_("ALLUSERSPROFILE", "C:\\ProgramData"),
          systemRoot_("SystemRoot", "C:\\Windows")
    {
        GetDebugLog().SetLogFile("C:\\BxProxy.log");
    }
    ~EngineScope() { GetDebugLog().SetLogFile(""); }

    std::string Log() const { return ScopedDrives::ReadFile(drives_.C() / "BxProxy.log"); }
    const ScopedDrives& Drives() const { return drives_; }

private:
    ScopedDrives drives_;
    ScopedRegistry registry_;
    ScopedProfile profile_;
    ScopedVariable program_;
    ScopedVariable allUsers_;
    ScopedVariable systemRoot_;
};
