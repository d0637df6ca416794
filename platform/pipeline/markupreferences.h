// The parts that fixed page or resource dictionary markup names in its attributes: image sources
// (and the image and profile of a colour converted bitmap), font references without their
// fragment, dictionary sources, and the colour profiles of context colours. What the discard check
// reads besides a page's relationships, since a filter that rewrites markup can name a part that
// the page no longer relates to.
#pragma once

#include <string>
#include <vector>

namespace platform::pipeline {

class Part;

struct MarkupReferenceList {
    // The absolute names of the parts that the markup names, in markup order, resolved against
    // the part's own name. References with a scheme, fragments alone, and names that climb above
    // the package root are left out; content that is not well-formed gives what was read before
    // the fault, as a reader of the markup stops there too.
    std::vector<std::u16string> names;
    // Why the markup was not read, as a clause: it is beyond the markup limits, or declares a
    // document type (whose defaults and entities a reader would apply). What it names is then
    // unknown. Empty when it was read.
    std::string unreadable;
};

// What the markup of `part` names.
MarkupReferenceList MarkupReferences(const Part& part);

}  // namespace platform::pipeline
