// Turns an XPS package into the parts of a print job: opens the ZIP, assembles interleaved parts,
// reads the content types and every relationships part, follows the fixed document sequence to
// its documents and pages, and relates each page to its print ticket and resources. Content is
// left in the package, to be read when a stage reads it.
#pragma once

#include <string>
#include <vector>

#include "host/package/storedcontent.h"
#include "platform/pipeline/partfactory.h"
#include "platform/pipeline/sentpart.h"

namespace host::package::reading {

struct LoadedPackage {
    // The XPS document, the sequence, then each document followed by its pages.
    std::vector<platform::pipeline::SentPart> pipelineParts;
    // Every other part of the package (not the content types or relationships parts), in ZIP order.
    std::vector<CComPtr<platform::pipeline::Part>> packageOnlyParts;
    // The package's relationships as written, in order: also the one to the sequence and the one
    // to the thumbnail that the XPS document part carries, so that the output can keep their ids.
    std::vector<platform::pipeline::Relationship> packageRelationships;
    ReadErrorLogPtr readErrors;
};

HRESULT LoadPackage(const std::string& path, const platform::pipeline::PartFactoryPtr& factory, LoadedPackage& package,
                    PackageError& error);

}  // namespace host::package::reading
