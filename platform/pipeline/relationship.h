// A package relationship of a part, kept for the package writer: the relationships that the part
// interfaces do not express (hyperlinks, story fragments, signatures, a package's core
// properties...) travel with the part so that the output can carry them as they came in.
#pragma once

#include <string>

namespace platform::pipeline {

struct Relationship {
    std::u16string type;    // the relationship type URI
    std::u16string target;  // as written in the relationships part
    std::u16string id;
    bool external = false;  // TargetMode="External"

    bool operator==(const Relationship&) const = default;
};

}  // namespace platform::pipeline
