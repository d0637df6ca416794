/*
 * Opens an XPS package by planning it once, then serves the whole job from that shared plan. Open
 * builds a PackagePlan, registers the plan's names and the package's name rules with the part
 * factory, and wraps the plan in a reader whose JobParts makes part objects on demand. SendParts
 * walks the plan's sequence, documents and pages in order, and each part is made just before it is
 * sent. The other methods answer the writer from the same plan: which package-only parts and
 * package relationships to carry, what to make for a target the job never sent, what the
 * discard-control parts announce, and which content read failed.
 */
#include "host/package/xps/packagereader.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>

#include "host/package/opc/companionnames.h"
#include "host/package/opc/partnames.h"
#include "host/package/opc/partreference.h"
#include "host/package/xps/fixedrepresentation.h"
#include "host/package/xps/jobparts.h"
#include "host/package/xps/packageloader.h"
#include "host/package/xps/relationshiptypes.h"
#include "platform/pipeline/sentpart.h"
#include "platform/text/wide.h"

namespace host {

namespace {

using platform::pipeline::Part;
using platform::pipeline::PartKind;
using platform::pipeline::SendKind;

class PlannedPackageReader final : public PackageReader {
public:
    PlannedPackageReader(std::shared_ptr<const package::reading::PackagePlan> plan, platform::pipeline::ContentOptionsPtr options)
        : _parts(std::move(plan), std::move(options))
    {
    }

    HRESULT SendParts(IXpsDocumentConsumer* writer) override
    {
        if (writer == nullptr) return E_POINTER;
        // exchange returns the previous value, so only the first call goes on; any later or
        // concurrent call gets E_UNEXPECTED and sends nothing.
        if (_sent.exchange(true)) return E_UNEXPECTED;
        try {
            return Send(writer);
        } catch (const std::bad_alloc&) {
            // Only allocation failure is turned into an HRESULT here; Send reports every other
            // failure as its return code.
            return E_OUTOFMEMORY;
        }
    }

    std::vector<CComPtr<Part>> PackageOnlyParts() const override
    {
        std::vector<CComPtr<Part>> parts;
        for (std::uint32_t index : Plan().packageOnly) {
            CComPtr<Part> part;
            // A package-only part that JobParts cannot make is skipped, so the result may be
            // shorter than Plan().packageOnly.
            if (SUCCEEDED(_parts.Shared(index, part))) parts.push_back(part);
        }
        return parts;
    }

    std::vector<platform::pipeline::Relationship> PackageRelationships() const override
    {
        std::vector<platform::pipeline::Relationship> relationships = Plan().packageRelationships;
        // Internal relationships to discard-control parts are dropped because those parts are
        // never carried over; external ones of such a type stay.
        std::erase_if(relationships, [](const platform::pipeline::Relationship& relationship) {
            return !relationship.external && package::reading::IsDiscardControlType(relationship.type);
        });
        return relationships;
    }

    HRESULT UnsentPart(const std::u16string& name, CComPtr<Part>& part, bool& leftOut) const override
    {
        part.Release();
        leftOut = false;
        std::optional<std::size_t> found = Plan().directory.Find(name);
        // A name the package lacks, or one of its content types or relationships parts, yields
        // neither a part nor leftOut, so the writer treats the target as missing.
        if (!found || Plan().parts[*found].role != package::reading::PartRole::Part) return S_OK;
        const auto index = static_cast<std::uint32_t>(*found);
        const PartKind kind = Plan().parts[index].Kind();
        // Which pages and documents make the job is the filters' to say; the input's discard
        // control speaks of the input's pages.
        leftOut = kind == PartKind::FixedPage || kind == PartKind::FixedDocument || kind == PartKind::FixedDocumentSequence ||
                  std::binary_search(Plan().discardControls.begin(), Plan().discardControls.end(), index);
        if (leftOut) return S_OK;
        return _parts.Shared(index, part);
    }

    HRESULT DiscardAnnouncements(std::vector<DiscardAnnouncement>& announced, PackageError& error) const override
    {
        announced.clear();
        error = PackageError{};
        for (std::uint32_t index : Plan().discardControls) {
            const std::u16string name = Plan().StoredName(index);
            package::reading::StoredPartPieces pieces(Plan().Stored(), index, package::kMaxXmlBytes);
            HRESULT hr = package::reading::ParseDiscardControl(
                pieces.Reader(), platform::text::ToUtf8(name),
                [&](std::u16string sentinel, std::u16string target) -> HRESULT {
                    // Both references are resolved against the discard-control part's own name; an
                    // empty result means the reference reaches no part.
                    std::u16string sentinelName = package::ResolvePartReference(name, sentinel);
                    std::u16string targetName = package::ResolvePartReference(name, target);
                    if (sentinelName.empty() || targetName.empty()) {
                        return package::reading::Fail(error, package::reading::kBadPackage, platform::text::ToUtf8(name) + ": a Discard names no part");
                    }
                    announced.push_back(DiscardAnnouncement{std::move(sentinelName), std::move(targetName)});
                    return S_OK;
                },
                error);
            if (FAILED(hr)) {
                // When the stored part itself could not be read, that read failure replaces
                // whatever the parser put in `error`.
                if (FAILED(pieces.Failure().code)) error = pieces.Failure();
                return hr;
            }
        }
        return S_OK;
    }
    PackageError ReadError() const override { return Plan().readErrors->First(); }

    void FinishBegunReads() override
    {
        // One 64 KiB buffer is reused for every part; the bytes are thrown away, since only the
        // reader's checks at the entry's end matter.
        std::vector<char> buffer(64 * 1024);
        for (std::size_t index : Plan().readErrors->BegunNotEnded()) {
            // Stops once any read error is recorded, as ReadError() reports only the first.
            if (FAILED(ReadError().code)) return;
            package::reading::StoredPartReader reader(Plan().Stored(), index, Plan().readErrors);
            ULONG read = 0;
            while (SUCCEEDED(reader.Read(buffer.data(), static_cast<ULONG>(buffer.size()), &read)) && read > 0) {
            }
        }
    }

private:
    const package::reading::PackagePlan& Plan() const { return _parts.Plan(); }

    // Each part is made just before it is sent and let go once sent, so that it lives only as
    // long as the stages hold it, however long the job.
    HRESULT Send(IXpsDocumentConsumer* writer)
    {
        CComPtr<Part> part;
        HRESULT hr = _parts.MakeXpsDocument(part);
        // Each step runs only if every earlier one succeeded, so the first failure ends the walk
        // and is returned unchanged.
        if (SUCCEEDED(hr)) hr = SendAndRelease(writer, SendKind::XpsDocument, part);
        if (SUCCEEDED(hr)) hr = _parts.MakeStructure(Plan().sequence, PartKind::FixedDocumentSequence, part);
        if (SUCCEEDED(hr)) hr = SendAndRelease(writer, SendKind::FixedDocumentSequence, part);
        for (std::size_t d = 0; d < Plan().documents.size() && SUCCEEDED(hr); ++d) {
            const package::reading::PlannedDocument& document = Plan().documents[d];
            hr = _parts.MakeStructure(document, PartKind::FixedDocument, part);
            if (SUCCEEDED(hr)) hr = SendAndRelease(writer, SendKind::FixedDocument, part);
            // A document's pages are a run of Plan().pages: firstPage 4 with pageCount 3 sends
            // pages[4], pages[5] and pages[6].
            for (std::uint32_t p = 0; p < document.pageCount && SUCCEEDED(hr); ++p) {
                hr = _parts.MakeStructure(Plan().pages[document.firstPage + p], PartKind::FixedPage, part);
                if (SUCCEEDED(hr)) hr = SendAndRelease(writer, SendKind::FixedPage, part);
            }
        }
        return hr;
    }

    static HRESULT SendAndRelease(IXpsDocumentConsumer* writer, SendKind kind, CComPtr<Part>& part)
    {
        // The IUnknown is taken and the caller's reference released before sending, so once the
        // consumer lets the part go nothing here keeps it alive.
        CComPtr<IUnknown> sending(part->Unknown());
        part.Release();
        return platform::pipeline::SendPart(writer, kind, sending);
    }

    // mutable so that the const methods above can call Shared on it.
    mutable package::reading::JobParts _parts;
    std::atomic<bool> _sent{false};
};

}  // namespace

HRESULT PackageReader::Open(const std::string& path, platform::pipeline::PartFactoryPtr factory,
                            std::unique_ptr<PackageReader>& reader, PackageError& error)
{
    reader.reset();
    error = PackageError{};
    if (!factory) {
        error = PackageError{E_POINTER, "no part factory"};
        return E_POINTER;
    }
    try {
        auto plan = std::make_shared<package::reading::PackagePlan>();
        HRESULT hr = package::reading::PlanPackage(path, *plan, error);
        // PlanPackage has already filled `error`, and `reader` stays empty.
        if (FAILED(hr)) return hr;
        // Reserving the plan's names keeps parts that the filters create from taking any name the
        // package already uses.
        factory->Names().AddReserved(std::make_shared<package::reading::PlannedNames>(plan));
        factory->Names().SetCompanions(package::CompanionPartNames);
        // The job's names, and their folders, match as the reader matches the package's.
        factory->Names().SetNameKey([](std::u16string_view name) { return package::reading::LookupKey(name); });
        factory->SetNameRule(package::reading::IsValidPartName);
        reader = std::make_unique<PlannedPackageReader>(plan, factory->Options());
    } catch (const std::bad_alloc&) {
        error = PackageError{E_OUTOFMEMORY, "out of memory reading the package"};
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace host
