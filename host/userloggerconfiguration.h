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
    std::u16string dllPath;  // the logger library it names (its dllpath, as written), when usable
};

// Reads the configuration with the filters' own checks and reader, so that what it says of the
// file is what each filter will find.
UserLoggerConfiguration FindUserLoggerConfiguration();

}  // namespace host
