// The user's own logger configuration, as the filters will find it when they are loaded: none, one
// they can use, or one they cannot use (and why). Only read, never changed.
#pragma once

#include <string>

namespace host {

struct UserLoggerConfiguration {
    enum class State { None, Usable, Unusable };
    State state = State::None;
    std::string path;       // where the filters look for it ("%ALLUSERSPROFILE%\loggerconfig.xml")
    std::string problem;    // why the filters cannot use it ("it is a FIFO")
    // When usable, as written there: the logger library it names (its dllpath), and the class and
    // interface the filters ask that library for.
    std::u16string dllPath;
    std::u16string classId;
    std::u16string interfaceId;
    std::u16string expandedPath;  // `path` as the filters give it to their reader
};

// Reads the configuration with the filters' own checks and reader, so that what it says of the
// file is what each filter will find.
UserLoggerConfiguration FindUserLoggerConfiguration();

// The configuration string that a filter whose logger goes by `component` configures its logger
// with: its component's own, else the default one. Empty when there is none (or the file is gone).
std::u16string ConfigurationStringFor(const UserLoggerConfiguration& configuration, const std::u16string& component);

}  // namespace host
