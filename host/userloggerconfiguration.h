// The user's own logger configuration, as the filters will find it when they are loaded: none, one
// they can use, or one they cannot use (and why). Only read, never changed, and read once: what is
// said of it all comes from that one reading.
#pragma once

#include <map>
#include <string>
#include <vector>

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
    // When usable, the configuration string that a filter's logger going by each component name
    // asked for is configured with: its component's own, else the default one.
    std::map<std::u16string, std::u16string> configurationStrings;
};

// Reads the configuration with the filters' own checks and reader, so that what it says of the
// file is what each filter will find, and keeps the configuration string of each of `components`
// ("" for a filter whose component has no entry of its own).
UserLoggerConfiguration FindUserLoggerConfiguration(const std::vector<std::u16string>& components);

// The configuration string kept for `component`; empty when there is none (or the configuration
// is not usable, or the component was not asked for).
std::u16string ConfigurationStringFor(const UserLoggerConfiguration& configuration, const std::u16string& component);

}  // namespace host
