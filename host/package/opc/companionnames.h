// The names that go with a part's name in a package: a reader takes a part named like the
// relationships part of another for that part's relationships, so a new part may take a name only
// when these are free as well.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::package {

// For the absolute part name `partName`: the name of its relationships part ("/a/_rels/b.png.rels"
// for "/a/b.png") and, when `partName` has the form of a relationships part, the part whose
// relationships it would hold ("/a/b.png" for "/a/_rels/b.png.rels").
std::vector<std::u16string> CompanionPartNames(std::u16string_view partName);

}  // namespace host::package
