// Checks the promise that discard-control parts make: once the sentinel page has gone by, no later
// page relates to the discarded part or names it in its markup or in that of its dictionaries. Fed with what a stage sent, in order (the package writer
// does so with everything it receives; filter tests with what they recorded).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/pipeline/sentpart.h"

namespace platform::pipeline {

class DiscardCheck {
public:
    struct Violation {
        std::u16string page;      // the page that still relates to the part
        std::u16string part;      // the part it was told could be discarded
        std::u16string sentinel;  // the page after which it could be
        // When not empty: while some part could be discarded, the markup of `part` (the page, or
        // a dictionary it uses) could not be read for the parts it names, and this is why.
        // `sentinel` is then empty.
        std::string unreadable;
    };

    // Takes note of one part in the order sent. Answers true for a discard-control part (which
    // never belongs in the output).
    bool Observe(const SentPart& sent);
    // Takes note of an announcement that no part sent carries (a package's own discard-control
    // part), in its place in the order: `part` may be discarded once `sentinel` has gone by.
    void Announce(const std::u16string& sentinel, const std::u16string& part);

    const std::vector<Violation>& Violations() const { return _violations; }

private:
    std::set<std::u16string> _pagesSeen;                                      // name keys
    std::map<std::u16string, std::vector<std::u16string>> _waitingForSentinel;  // sentinel key -> parts
    std::map<std::u16string, std::u16string> _discarded;                      // part key -> its sentinel
    std::vector<Violation> _violations;
};

}  // namespace platform::pipeline
