// The engine's records during a test: the process-wide debug log points at a file on drive C:
// of the test's drives, with a mask of the test's choice; the earlier mask comes back at the end.
#pragma once

#include <string>

#include "debuglog.h"
#include "scopeddrives.h"

class EngineLog {
public:
    EngineLog(const ScopedDrives& drives, int mask = 0) : drives_(drives), savedMask_(GetDebugLogger().GetMask())
    {
        GetDebugLogger().ReloadMask([mask] { return mask; });
        GetDebugLog().SetLogFile("C:\\engine.log");
    }
    ~EngineLog()
    {
        GetDebugLog().SetLogFile("");
        int mask = savedMask_;
        GetDebugLogger().ReloadMask([mask] { return mask; });
    }
    EngineLog(const EngineLog&) = delete;
    EngineLog& operator=(const EngineLog&) = delete;

    std::string Text() const { return ScopedDrives::ReadFile(drives_.C() / "engine.log"); }
    // Whether a record of this source, function and line ends with the message.
    bool Has(const std::string& source, const std::string& function, int line, const std::string& message) const
    {
        return Text().find(": " + source + ":" + function + "(" + std::to_string(line) + "): " + message + "\n") != std::string::npos;
    }
    bool HasMessage(const std::string& message) const { return Text().find(message + "\n") != std::string::npos; }

private:
    const ScopedDrives& drives_;
    int savedMask_;
};
