// Writes what the last stage of the pipeline sends as an XPS package (ZIP/OPC): every part that
// arrives and every part it relates to (print tickets, resources, resource dictionaries,
// thumbnails), their relationships and the content types. Discard-control parts are not written.
// The package is written to a temporary file beside the output and moved into place only by
// Commit, so a failed job never leaves a file that looks complete.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/packagereader.h"
#include "platform/pipeline/sentpart.h"

namespace host {

class PackageWriter {
public:
    // Creates the temporary file next to `outputPath`.
    static HRESULT Create(const std::string& outputPath, std::unique_ptr<PackageWriter>& writer, PackageError& error);
    // Removes the temporary file unless Commit succeeded.
    virtual ~PackageWriter() = default;

    // Parts and relationships of the input that never travel through the pipeline, carried over.
    virtual void AddPackageOnlyParts(std::vector<CComPtr<platform::pipeline::Part>> parts,
                                     std::vector<platform::pipeline::Relationship> packageRelationships) = 0;
    // Takes one part as the last stage sent it (the pipeline's sink). Thread: the sink's.
    virtual HRESULT Receive(const platform::pipeline::SentPart& part) = 0;
    // Finishes the package and renames it to the output path.
    virtual HRESULT Commit(PackageError& error) = 0;
};

}  // namespace host
