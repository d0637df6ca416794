/*
 * Wraps a package loaded by LoadPackage as a PackageReader: Open loads everything up front, and
 * SendParts later hands the pipeline parts to a consumer one at a time, at most once per reader.
 */
#include "host/packagereader.h"

#include <atomic>
#include <new>

#include "host/package/packageloader.h"

namespace host {

namespace {

class LoadedPackageReader final : public PackageReader {
public:
    explicit LoadedPackageReader(package::reading::LoadedPackage loaded) : _loaded(std::move(loaded)) {}

    HRESULT SendParts(IXpsDocumentConsumer* writer) override
    {
        if (writer == nullptr) return E_POINTER;
        // The exchange lets only the first call send, even if it fails partway or callers race;
        // every later call gets E_UNEXPECTED.
        if (_sent.exchange(true)) return E_UNEXPECTED;
        // Each part is let go once sent, so that what the stages write into it lives only as long
        // as they hold it, however long the job.
        std::vector<platform::pipeline::SentPart> parts = std::move(_loaded.pipelineParts);
        for (platform::pipeline::SentPart& part : parts) {
            // Moving into a local releases each part at the end of its iteration; on failure the
            // unsent rest are released with the vector.
            platform::pipeline::SentPart sending = std::move(part);
            HRESULT hr = platform::pipeline::SendPart(writer, sending.kind, sending.part);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

    std::vector<CComPtr<platform::pipeline::Part>> PackageOnlyParts() const override { return _loaded.packageOnlyParts; }
    std::vector<platform::pipeline::Relationship> PackageRelationships() const override { return _loaded.packageRelationships; }
    // The first error the loader logged, or an empty PackageError when none was logged or there is
    // no log.
    PackageError ReadError() const override { return _loaded.readErrors ? _loaded.readErrors->First() : PackageError{}; }

private:
    package::reading::LoadedPackage _loaded;
    std::atomic<bool> _sent{false};
};

}  // namespace

HRESULT PackageReader::Open(const std::string& path, platform::pipeline::PartFactoryPtr factory,
                            std::unique_ptr<PackageReader>& reader, PackageError& error)
{
    // Cleared first so that on any failure the caller holds no reader.
    reader.reset();
    package::reading::LoadedPackage loaded;
    HRESULT hr = package::reading::LoadPackage(path, factory, loaded, error);
    if (FAILED(hr)) return hr;
    reader.reset(new (std::nothrow) LoadedPackageReader(std::move(loaded)));
    if (!reader) {
        error = PackageError{E_OUTOFMEMORY, "out of memory reading the package"};
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace host
