#include "host/package/xps/packagewriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_set>

#include "host/package/hresulttext.h"
#include "host/package/systemerrortext.h"
#include "host/package/xps/contentspool.h"
#include "host/package/opc/entrynames.h"
#include "host/package/opc/opcmarkup.h"
#include "host/package/opc/partkeys.h"
#include "host/package/opc/partnames.h"
#include "host/package/opc/partreference.h"
#include "host/package/xps/referencelist.h"
#include "host/package/zip/stagedfile.h"
#include "host/package/xps/xpsvocabulary.h"
#include "host/package/zip/zipwriter.h"
#include "platform/pipeline/documentparts.h"
#include "platform/pipeline/fixedpagepart.h"
#include "platform/pipeline/partname.h"
#include "platform/text/wide.h"

namespace host {

namespace {

using package::ContentSpool;
using package::EntryNames;
using package::ReferenceList;
using package::SpoolRange;
using package::XpsRelationshipTypes;
using platform::pipeline::FixedDocumentPart;
using platform::pipeline::FixedDocumentSequencePart;
using platform::pipeline::FixedPagePart;
using platform::pipeline::Part;
using platform::pipeline::PartKind;
using platform::pipeline::PartNameKey;
using platform::pipeline::RelatedPart;
using platform::pipeline::Relationship;
using platform::pipeline::SentPart;
using platform::pipeline::XpsDocumentPart;
using platform::text::ToUtf8;

// The fixed document sequence and the fixed documents: their markup waits in the spool until the
// end, when their lists are fitted to what was sent.
struct StructureRecord {
    std::uint32_t name = 0;  // in the writer's entry names
    SpoolRange markup;
    std::size_t contentType = 0;
    EXpsCompressionOptions compression = Compression_Normal;
};

struct SequenceRecord : StructureRecord {
    std::vector<std::size_t> documents;  // into the writer's documents, in the order sent
};

struct DocumentRecord : StructureRecord {
    std::vector<std::uint32_t> pages;  // entry names, in the order sent
};

// The relationships of a part (or of the package, "/"), and the entry they go to.
struct HeldRelationships {
    std::uint32_t name = 0;  // in the writer's entry names
    std::u16string source;
    std::vector<Relationship> relationships;
};

// The ZIP entry of a part: its name without the leading "/".
std::string EntryName(std::u16string_view partName)
{
    if (!partName.empty() && partName.front() == u'/') partName.remove_prefix(1);
    return ToUtf8(partName);
}

package::ZipCompression ZipCompressionOf(EXpsCompressionOptions compression)
{
    switch (compression) {
    case Compression_NotCompressed: return package::ZipCompression::Store;
    case Compression_Fast: return package::ZipCompression::Fast;
    case Compression_Small: return package::ZipCompression::Best;
    default: return package::ZipCompression::Normal;
    }
}

constexpr std::size_t kBlockSize = 64 * 1024;
constexpr std::string_view kPackageRelationshipsEntry = "_rels/.rels";
constexpr std::string_view kContentTypesEntry = "[Content_Types].xml";

// GCC 12 takes the strings built here from short literals for overlapping copies: a false -Wrestrict.
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)  // Clang has no such warning, and warns of the name
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
// Gives every relationship an id of its own: an id it came with stays (the first use of one that
// repeats), the others get "R1", "R2"... that none of them uses.
void GiveDistinctIds(std::vector<Relationship>& relationships)
{
    std::set<std::u16string> used;
    for (Relationship& relationship : relationships) {
        if (!relationship.id.empty() && !used.insert(relationship.id).second) relationship.id.clear();
    }
    unsigned next = 1;
    for (Relationship& relationship : relationships) {
        while (relationship.id.empty()) {
            std::u16string id = u"R" + platform::text::FromUtf8(std::to_string(next++));
            if (used.insert(id).second) relationship.id = std::move(id);
        }
    }
}
#pragma GCC diagnostic pop

// The part's markup when a document structure part arrives without any (a job assembled in
// memory): an empty list of the format family's namespace.
std::string EmptyListMarkup(ReferenceList list, bool openXps)
{
    const char* ns = openXps ? "http://schemas.openxps.org/oxps/v1.0" : "http://schemas.microsoft.com/xps/2005/06";
    const char* root = list == ReferenceList::Documents ? "FixedDocumentSequence" : "FixedDocument";
    return std::string("<") + root + " xmlns=\"" + ns + "\"/>";
}

class XpsPackageWriter final : public PackageWriter {
public:
    XpsPackageWriter(std::string outputPath, std::unique_ptr<package::StagedFile> file, std::unique_ptr<package::ZipWriter> archive,
                     std::unique_ptr<ContentSpool> spool)
        : _outputPath(std::move(outputPath)),
          _file(std::move(file)),
          _archive(std::move(archive)),
          _spool(std::move(spool)),
          _names(*_archive),
          _block(kBlockSize)
    {
        // The package's own entries: no part may take their names.
        _packageRelationshipsName = _names.Add(kPackageRelationshipsEntry, EntryNames::Role::Bookkeeping);
        _contentTypesName = _names.Add(kContentTypesEntry, EntryNames::Role::Bookkeeping);
    }

    void AddPackageOnlyParts(std::vector<CComPtr<Part>> parts, std::vector<Relationship> packageRelationships) override
    {
        std::lock_guard guard(_lock);
        for (const Relationship& relationship : packageRelationships) {
            if (relationship.type.starts_with(package::kOpenXpsTypePrefix)) _openXps = true;
        }
        for (const CComPtr<Part>& part : parts) {
            if (!part) continue;
            _packageOnlyKeys.Add(ToUtf8(part->Name()), static_cast<std::uint32_t>(_packageOnlyParts.size()));
            _packageOnlyParts.push_back(part);
        }
        _packageRelationships.insert(_packageRelationships.end(), packageRelationships.begin(), packageRelationships.end());
    }

    void SetUnsentParts(UnsentPartLookup lookup) override
    {
        std::lock_guard guard(_lock);
        _unsentParts = std::move(lookup);
    }

    HRESULT Receive(const SentPart& sent) override
    {
        std::lock_guard guard(_lock);
        if (FAILED(_error.code)) return _error.code;
        if (_finished || _committed) return Fail(E_UNEXPECTED, "a part arrived after the package was written");
        // Discard-control parts and other objects that are no part of this pipeline have no place
        // in the package.
        Part* part = Part::FromUnknown(sent.part);
        if (part == nullptr) return S_OK;
        try {
            switch (part->Kind()) {
            case PartKind::XpsDocument: return ReceiveXpsDocument(*part);
            case PartKind::FixedDocumentSequence: return ReceiveSequence(*part);
            case PartKind::FixedDocument: return ReceiveDocument(*part);
            case PartKind::FixedPage: return ReceivePage(*part);
            default: {
                std::uint32_t name = 0;
                return AddPart(*part, part->Relationships(), name);
            }
            }
        } catch (const std::bad_alloc&) {
            return Fail(E_OUTOFMEMORY, "out of memory");
        }
    }

    PackageError Error() const override
    {
        std::lock_guard guard(_lock);
        return _error;
    }

    HRESULT Finish(PackageError& error) override
    {
        std::lock_guard guard(_lock);
        HRESULT hr = FinishLocked();
        error = _error;
        return hr;
    }

    HRESULT Commit(PackageError& error) override
    {
        std::lock_guard guard(_lock);
        HRESULT hr = FinishLocked();
        if (SUCCEEDED(hr)) {
            hr = _file->Commit();
            if (FAILED(hr)) hr = WriteFailed(hr);
        }
        if (SUCCEEDED(hr)) _committed = true;
        error = _error;
        if (hr == package::kPlacedFolderNotFlushed) {
            error = PackageError{hr, _outputPath + ": is in place, but its folder cannot be flushed to the disk: " +
                                         SystemErrorWords(_file->FolderFlushError())};
        }
        return hr;
    }

    WriteSummary Summary() const override
    {
        std::lock_guard guard(_lock);
        return _summary;
    }

private:
    package::PartKeys PackageOnlyKeys()
    {
        return package::PartKeys([this](std::uint32_t index, std::string& name) {
            name = ToUtf8(_packageOnlyParts[index]->Name());
            return S_OK;
        });
    }

    const XpsRelationshipTypes& Types() const
    {
        return _openXps ? package::kOpenXpsRelationshipTypes : package::kXpsRelationshipTypes;
    }

    HRESULT Fail(HRESULT hr, const std::string& message)
    {
        if (SUCCEEDED(_error.code)) {
            _error.code = FAILED(hr) ? hr : E_FAIL;
            _error.message = _outputPath + ": " + message;
        }
        return _error.code;
    }

    HRESULT WriteFailed(HRESULT hr) { return Fail(hr, "cannot write the package: " + FileErrorWords(hr)); }
    HRESULT ReadFailed(const Part& part, HRESULT hr)
    {
        return Fail(hr, "cannot read the content of " + ToUtf8(part.Name()) + ": " + FileErrorWords(hr));
    }

    // Writes what waited for the end; once.
    HRESULT FinishLocked()
    {
        if (_committed) return E_UNEXPECTED;
        if (FAILED(_error.code) || _finished) return _error.code;
        HRESULT hr = S_OK;
        try {
            hr = WritePackage();
        } catch (const std::bad_alloc&) {
            hr = Fail(E_OUTOFMEMORY, "out of memory");
        }
        if (SUCCEEDED(hr)) _finished = true;
        return hr;
    }

    std::size_t ContentTypeIndex(const std::u16string& type)
    {
        auto [found, added] = _contentTypeIndex.try_emplace(type, _contentTypes.size());
        if (added) _contentTypes.push_back(type);
        return found->second;
    }

    // The relationships of a part: the ones that its interfaces express first, then the others as
    // they came (unless they repeat one already there).
    static std::vector<Relationship> Relate(const Part& source, std::vector<Relationship> expressed, const std::vector<Relationship>& others)
    {
        std::set<std::pair<std::u16string, std::u16string>> present;
        for (const Relationship& relationship : expressed) present.emplace(relationship.type, PartNameKey(relationship.target));
        for (const Relationship& other : others) {
            std::u16string target = other.external ? other.target : package::ResolvePartReference(source.Name(), other.target);
            if (!other.external && present.count({other.type, PartNameKey(target)})) continue;
            expressed.push_back(other);
        }
        GiveDistinctIds(expressed);
        return expressed;
    }

    // The failure for the part `entry`, which a reader would take for the relationships of the
    // part `owner` (both stored names).
    HRESULT TakesRelationshipsPlace(const std::string& entry, const std::string& owner)
    {
        return Fail(E_UNEXPECTED, "the part /" + entry + " takes the place of the relationships of /" + owner);
    }

    // The failure for the part `entry`, whose name the entry `holder` has, or whose relationships
    // part's name it has.
    HRESULT NameTaken(const std::string& entry, std::uint32_t holder)
    {
        std::string other;
        if (FAILED(_names.Name(holder, other))) other = entry;
        switch (_names.RoleOf(holder)) {
        case EntryNames::Role::Bookkeeping:
            if (other == kPackageRelationshipsEntry) return Fail(E_UNEXPECTED, "a part takes the place of the package relationships (/_rels/.rels)");
            return Fail(E_UNEXPECTED, "a part takes the place of the content types (/" + other + ")");
        case EntryNames::Role::Relationships:
            return TakesRelationshipsPlace(entry, package::reading::RelationshipsSource(other).value_or(std::string()));
        case EntryNames::Role::Part: break;
        }
        return TakesRelationshipsPlace(other, entry);
    }

    // Whether the part `entry` (with relationships or not) leaves the relationships of parts
    // alone: a reader takes an entry named like the relationships part of a part for that part's
    // relationships, whether or not either has any, unless the part is named like a relationships
    // part itself; and it takes two names of one key for one name.
    HRESULT CheckRelationshipsNames(const std::string& entry, const std::string& relationshipsEntry, bool hasRelationships)
    {
        const std::optional<std::string> owner = package::reading::RelationshipsSource(entry);
        std::optional<std::uint32_t> found;
        HRESULT hr = _names.Find(relationshipsEntry, found);
        if (FAILED(hr)) return WriteFailed(hr);
        if (found) {
            std::string holder;
            hr = _names.Name(*found, holder);
            if (FAILED(hr)) return WriteFailed(hr);
            const bool adopted = !owner && package::reading::RelationshipsSource(holder).has_value();
            if (_names.RoleOf(*found) != EntryNames::Role::Part || hasRelationships || adopted) return NameTaken(entry, *found);
        }
        if (!owner || owner->empty()) return S_OK;
        hr = _names.Find(*owner, found);
        if (FAILED(hr)) return WriteFailed(hr);
        if (!found || _names.RoleOf(*found) != EntryNames::Role::Part) return S_OK;
        std::string spelled;
        hr = _names.Name(*found, spelled);
        if (FAILED(hr)) return WriteFailed(hr);
        // A part named like a relationships part has none of its own.
        if (package::reading::RelationshipsSource(spelled)) return S_OK;
        return TakesRelationshipsPlace(entry, spelled);
    }

    // Writes an entry with the bytes of `content`, as they are now.
    HRESULT WriteContent(const std::string& entry, const Part& part)
    {
        platform::pipeline::ContentPtr content = part.Content();
        std::optional<std::uint64_t> size;
        ULONGLONG known = 0;
        if (SUCCEEDED(content->GetSize(&known))) size = known;
        CComPtr<IPrintReadStream> stream;
        HRESULT hr = content->OpenReadStream(&stream);
        if (FAILED(hr)) return ReadFailed(part, hr);
        hr = _archive->BeginEntry(entry, ZipCompressionOf(part.Compression()), size);
        if (FAILED(hr)) return WriteFailed(hr);
        for (;;) {
            ULONG read = 0;
            BOOL endOfFile = FALSE;
            hr = stream->ReadBytes(_block.data(), static_cast<ULONG>(_block.size()), &read, &endOfFile);
            if (FAILED(hr)) return ReadFailed(part, hr);
            if (read > 0) {
                hr = _archive->Write(_block.data(), read);
                if (FAILED(hr)) return WriteFailed(hr);
            }
            if (endOfFile || read == 0) break;
        }
        hr = _archive->EndEntry();
        return FAILED(hr) ? WriteFailed(hr) : S_OK;
    }

    // Writes the entry of a name entered before; it counts for the content types.
    HRESULT WriteEntry(std::uint32_t name, const std::string& entry, EXpsCompressionOptions compression, std::string_view bytes,
                       std::u16string_view contentType)
    {
        HRESULT hr = _archive->AddEntry(entry, ZipCompressionOf(compression), bytes);
        if (FAILED(hr)) return WriteFailed(hr);
        Written(name, entry, contentType);
        return S_OK;
    }

    // The entry just written is the name's; its type counts for the content types.
    void Written(std::uint32_t name, const std::string& entry, std::u16string_view contentType)
    {
        _names.Written(name, _archive->EntryCount() - 1);
        _entryTypes.push_back(static_cast<std::uint32_t>(ContentTypeIndex(std::u16string(contentType))));
        _contentTypeTable.Count(package::reading::PartNameOfStored(entry), contentType);
    }

    // Writes the part (once per name) with its relationships; `name` is its entry name's id. The
    // first `expressed` relationships name parts that are written with this one (its ticket and
    // resources). The markup of a sequence or document (`deferred`) waits in the spool for the end.
    HRESULT AddPart(Part& part, std::vector<Relationship> relationships, std::uint32_t& name, std::size_t expressed = 0,
                    SpoolRange* deferred = nullptr)
    {
        // The job's factory gives no such name; a part made outside it would make a package that
        // a reader refuses.
        if (!package::reading::IsValidPartName(part.Name())) {
            return Fail(E_INVALIDARG, "the part " + ToUtf8(part.Name()) + " cannot be written: its name is not a valid part name");
        }
        const std::string entry = EntryName(part.Name());
        std::optional<std::uint32_t> found;
        HRESULT hr = _names.Find(entry, found);
        if (FAILED(hr)) return WriteFailed(hr);
        if (found) {
            if (_names.RoleOf(*found) != EntryNames::Role::Part) return NameTaken(entry, *found);
            // The part is written as it first came; its bytes and storage stay as they were then.
            name = *found;
            return S_OK;
        }
        const std::string relationshipsEntry = EntryName(package::RelationshipsPartName(part.Name()));
        hr = CheckRelationshipsNames(entry, relationshipsEntry, !relationships.empty());
        if (FAILED(hr)) return hr;
        name = _names.Add(entry, EntryNames::Role::Part);
        _partKeys.Add(entry, name);
        ++_summary.parts;
        if (deferred) {
            bool writeFailed = false;
            hr = _spool->Append(*part.Content(), *deferred, writeFailed);
            if (FAILED(hr)) return writeFailed ? WriteFailed(hr) : ReadFailed(part, hr);
        } else {
            hr = WriteContent(entry, part);
            if (FAILED(hr)) return hr;
            Written(name, entry, part.ContentType());
        }
        if (relationships.empty()) return S_OK;
        std::uint32_t relationshipsName = _names.Add(relationshipsEntry, EntryNames::Role::Relationships);
        return WriteRelationships(HeldRelationships{relationshipsName, part.Name(), std::move(relationships)}, expressed);
    }

    HRESULT AddRelated(Part* part)
    {
        std::uint32_t name = 0;
        return part ? AddPart(*part, part->Relationships(), name) : S_OK;
    }

    // Whether the package holds (or is to hold) a part of the name `partName`.
    HRESULT Holds(const std::u16string& partName, bool& held) const
    {
        HRESULT hr = _partKeys.Contains(partName, held);
        if (SUCCEEDED(hr) && !held) hr = _packageOnlyKeys.Contains(partName, held);
        return hr;
    }

    // Writes the relationships of a part now when each names a part of the package (the first
    // `expressed` name the parts written with it); otherwise they wait for the end.
    HRESULT WriteRelationships(HeldRelationships held, std::size_t expressed)
    {
        // The keys of the parts written with this one, made once: a page may name tens of
        // thousands of fonts, each again in a relationship of its own.
        std::unordered_set<std::u16string> writtenWith;
        if (expressed < held.relationships.size()) {
            writtenWith.reserve(expressed);
            for (std::size_t i = 0; i < expressed; ++i) writtenWith.insert(PartNameKey(held.relationships[i].target));
        }
        for (std::size_t i = expressed; i < held.relationships.size(); ++i) {
            const Relationship& relationship = held.relationships[i];
            if (relationship.external) continue;
            const std::u16string target = package::ResolvePartReference(held.source, relationship.target);
            bool found = writtenWith.count(PartNameKey(target)) != 0;
            HRESULT hr = found ? S_OK : Holds(target, found);
            if (FAILED(hr)) return WriteFailed(hr);
            if (!found) {
                _heldRelationships.push_back(std::move(held));
                return S_OK;
            }
        }
        return WriteHeld(held);
    }

    HRESULT WriteHeld(const HeldRelationships& held)
    {
        std::string entry;
        HRESULT hr = _names.Name(held.name, entry);
        if (FAILED(hr)) return WriteFailed(hr);
        return WriteEntry(held.name, entry, Compression_Normal, package::RelationshipsMarkup(held.relationships),
                          package::kRelationshipsContentType);
    }

    // A relationship whose target the job did not send: the input's part of that name is written,
    // one to a part the job left out is dropped (`kept` false), and any other fails the package.
    HRESULT Settle(const std::u16string& source, const Relationship& relationship, bool& kept)
    {
        kept = true;
        if (relationship.external) return S_OK;
        const std::u16string target = package::ResolvePartReference(source, relationship.target);
        bool held = false;
        HRESULT hr = Holds(target, held);
        if (FAILED(hr)) return WriteFailed(hr);
        if (held) return S_OK;
        CComPtr<Part> input;
        bool leftOut = false;
        if (_unsentParts && !target.empty()) {
            hr = _unsentParts(target, input, leftOut);
            if (FAILED(hr)) return Fail(hr, "cannot make the part " + ToUtf8(target) + " of the input: " + DescribeHresult(hr));
        }
        if (leftOut) {
            kept = false;
            return S_OK;
        }
        if (input) {
            std::uint32_t name = 0;
            return AddPart(*input, input->Relationships(), name);
        }
        const std::string of = source == u"/" ? "of the package" : "of " + ToUtf8(source);
        return Fail(E_UNEXPECTED, "relationship " + ToUtf8(relationship.id) + " " + of + " names " +
                                      ToUtf8(target.empty() ? relationship.target : target) + ", which is not in the package");
    }

    // Writes the relationships that waited for the end, each settled; parts written for them may
    // bring relationships of their own.
    HRESULT WriteHeldRelationships()
    {
        while (!_heldRelationships.empty()) {
            std::vector<HeldRelationships> waiting = std::move(_heldRelationships);
            _heldRelationships.clear();
            for (HeldRelationships& held : waiting) {
                std::vector<Relationship> kept;
                for (Relationship& relationship : held.relationships) {
                    bool keep = true;
                    HRESULT hr = Settle(held.source, relationship, keep);
                    if (FAILED(hr)) return hr;
                    if (keep) kept.push_back(std::move(relationship));
                }
                held.relationships = std::move(kept);
                HRESULT hr = WriteHeld(held);
                if (FAILED(hr)) return hr;
            }
        }
        return S_OK;
    }

    HRESULT ReceiveXpsDocument(Part& part)
    {
        auto* document = dynamic_cast<XpsDocumentPart*>(&part);
        if (document == nullptr) return S_OK;
        for (Relationship& relationship : part.Relationships()) _packageRelationships.push_back(std::move(relationship));
        CComPtr<Part> thumbnail = document->Thumbnail();
        if (!thumbnail) return S_OK;
        _thumbnail = thumbnail->Name();
        return AddRelated(thumbnail);
    }

    // A sequence or document: written at the end; its ticket and relationships now.
    template <typename Record>
    HRESULT AddStructure(Part& part, const CComPtr<Part>& ticket, std::vector<Record>& records, std::size_t& record)
    {
        std::vector<Relationship> expressed;
        if (ticket) expressed.push_back(Relationship{std::u16string(Types().printTicket), ticket->Name()});
        std::uint32_t name = 0;
        SpoolRange markup;
        const std::size_t known = _summary.parts;
        const std::size_t written = expressed.size();
        HRESULT hr = AddPart(part, Relate(part, std::move(expressed), part.Relationships()), name, written, &markup);
        if (SUCCEEDED(hr)) hr = AddRelated(ticket);
        if (FAILED(hr)) return hr;
        for (record = 0; record < records.size(); ++record) {
            if (records[record].name == name) return S_OK;
        }
        if (_summary.parts == known) {
            // The name belongs to a part of another kind written before.
            return Fail(E_UNEXPECTED, "the part " + ToUtf8(part.Name()) + " was sent as a part of another kind before");
        }
        Record added;
        added.name = name;
        added.markup = markup;
        added.contentType = ContentTypeIndex(part.ContentType());
        added.compression = part.Compression();
        records.push_back(std::move(added));
        return S_OK;
    }

    HRESULT ReceiveSequence(Part& part)
    {
        auto* sequence = dynamic_cast<FixedDocumentSequencePart*>(&part);
        if (sequence == nullptr) return S_OK;
        std::size_t record = 0;
        HRESULT hr = AddStructure(part, sequence->Ticket(), _sequences, record);
        if (FAILED(hr)) return hr;
        _currentSequence = record;
        _currentDocument.reset();
        return S_OK;
    }

    HRESULT ReceiveDocument(Part& part)
    {
        auto* document = dynamic_cast<FixedDocumentPart*>(&part);
        if (document == nullptr) return S_OK;
        if (!_currentSequence) {
            return Fail(E_UNEXPECTED, "the fixed document " + ToUtf8(part.Name()) + " was sent before any fixed document sequence");
        }
        std::size_t record = 0;
        HRESULT hr = AddStructure(part, document->Ticket(), _documents, record);
        if (FAILED(hr)) return hr;
        std::vector<std::size_t>& listed = _sequences[*_currentSequence].documents;
        if (std::find(listed.begin(), listed.end(), record) == listed.end()) listed.push_back(record);
        _currentDocument = record;
        return S_OK;
    }

    HRESULT ReceivePage(Part& part)
    {
        auto* page = dynamic_cast<FixedPagePart*>(&part);
        if (page == nullptr) return S_OK;
        if (!_currentDocument) {
            return Fail(E_UNEXPECTED, "the page " + ToUtf8(part.Name()) + " was sent before any fixed document");
        }
        CComPtr<Part> ticket;
        std::vector<RelatedPart> resources;
        if (HRESULT related = page->Related(ticket, resources); FAILED(related)) {
            return Fail(related, "cannot make the parts that page " + ToUtf8(part.Name()) + " relates to: " + DescribeHresult(related));
        }
        std::vector<Relationship> expressed;
        if (ticket) expressed.push_back(Relationship{std::u16string(Types().printTicket), ticket->Name()});
        for (const RelatedPart& resource : resources) {
            std::u16string_view type = resource.part->Kind() == PartKind::Thumbnail ? package::kThumbnailRelationshipType
                                                                                     : Types().requiredResource;
            expressed.push_back(Relationship{std::u16string(type), resource.part->Name()});
        }
        std::uint32_t name = 0;
        const std::size_t written = expressed.size();
        HRESULT hr = AddPart(part, Relate(part, std::move(expressed), part.Relationships()), name, written);
        if (SUCCEEDED(hr)) hr = AddRelated(ticket);
        for (std::size_t i = 0; i < resources.size() && SUCCEEDED(hr); ++i) hr = AddRelated(resources[i].part);
        if (FAILED(hr)) return hr;
        _documents[*_currentDocument].pages.push_back(name);
        return S_OK;
    }

    HRESULT PartName(std::uint32_t name, std::u16string& partName)
    {
        std::string entry;
        HRESULT hr = _names.Name(name, entry);
        if (FAILED(hr)) return WriteFailed(hr);
        partName = package::reading::PartNameOfStored(entry);
        return S_OK;
    }

    // Writes the markup of a sequence or document, its list made to name `count` parts, the ith
    // being `nameAt(i)`. Markup that lists them already goes from the spool to the package a block
    // at a time; only markup to be rewritten is read whole.
    HRESULT WriteStructure(const StructureRecord& record, ReferenceList list, std::size_t count,
                           const std::function<std::uint32_t(std::size_t)>& nameAt)
    {
        std::u16string partName;
        HRESULT hr = PartName(record.name, partName);
        if (FAILED(hr)) return hr;
        auto readBack = [&](HRESULT failure) { return Fail(failure, "cannot read back " + ToUtf8(partName) + ": " + FileErrorWords(failure)); };
        // Markup that a job assembled in memory left out is an empty list.
        const std::string empty = record.markup.size == 0 ? EmptyListMarkup(list, _openXps) : std::string();
        ULONGLONG at = 0;
        HRESULT readFailure = S_OK;
        package::XmlPieceReader spooled = [&](const char*& data, std::size_t& size) -> HRESULT {
            data = _block.data();
            HRESULT read = _spool->ReadPiece(record.markup, at, _block, size);
            if (FAILED(read)) readFailure = read;
            at += size;
            return read;
        };
        bool given = false;
        package::XmlPieceReader inMemory = [&](const char*& data, std::size_t& size) -> HRESULT {
            data = empty.data();
            size = given ? 0 : empty.size();
            given = true;
            return S_OK;
        };
        auto name = [&](std::size_t index, std::u16string& listed) { return PartName(nameAt(index), listed); };
        const bool fits = package::ListsExactly(empty.empty() ? spooled : inMemory, partName, list, count, name);
        if (FAILED(_error.code)) return _error.code;
        if (FAILED(readFailure)) return readBack(readFailure);
        std::string entry;
        hr = _names.Name(record.name, entry);
        if (FAILED(hr)) return WriteFailed(hr);
        if (fits && empty.empty()) return CopyFromSpool(record, entry);

        std::string markup = empty;
        if (markup.empty()) {
            hr = _spool->Read(record.markup, markup);
            if (FAILED(hr)) return readBack(hr);
        }
        if (!fits) {
            std::string rewritten, problem;
            hr = package::FitReferenceList(markup, partName, list, count, name, rewritten, problem);
            if (FAILED(hr)) return Fail(hr, problem);
            if (hr == S_OK) {
                markup = std::move(rewritten);
                ++_summary.rewrittenLists;
            }
        }
        return WriteEntry(record.name, entry, record.compression, markup, _contentTypes[record.contentType]);
    }

    // Writes the spooled markup of a sequence or document as it came.
    HRESULT CopyFromSpool(const StructureRecord& record, const std::string& entry)
    {
        HRESULT hr = _archive->BeginEntry(entry, ZipCompressionOf(record.compression), record.markup.size);
        for (ULONGLONG at = 0; SUCCEEDED(hr) && at < record.markup.size;) {
            std::size_t read = 0;
            hr = _spool->ReadPiece(record.markup, at, _block, read);
            if (FAILED(hr)) return Fail(hr, "cannot read back /" + entry + ": " + FileErrorWords(hr));
            hr = _archive->Write(_block.data(), read);
            at += read;
        }
        if (SUCCEEDED(hr)) hr = _archive->EndEntry();
        if (FAILED(hr)) return WriteFailed(hr);
        Written(record.name, entry, _contentTypes[record.contentType]);
        return S_OK;
    }

    // The package relationships: the input's, with the start part and the thumbnail following
    // what was sent, and those that the input lacked.
    std::vector<Relationship> PackageRelationships(const std::u16string& startPart) const
    {
        std::vector<Relationship> relationships;
        std::set<std::pair<std::u16string, std::u16string>> present;
        bool startWritten = false, thumbnailWritten = false;
        for (Relationship relationship : _packageRelationships) {
            bool isStart = relationship.type == package::kXpsRelationshipTypes.startPart ||
                           relationship.type == package::kOpenXpsRelationshipTypes.startPart;
            bool isThumbnail = relationship.type == package::kThumbnailRelationshipType && !_thumbnail.empty();
            if (isStart && startWritten) continue;  // one start part
            std::u16string target = relationship.external ? relationship.target : package::ResolvePartReference(u"/", relationship.target);
            const std::u16string* replacement = isStart ? &startPart : isThumbnail ? &_thumbnail : nullptr;
            if (replacement && PartNameKey(target) != PartNameKey(*replacement)) {
                relationship.target = *replacement;
                target = *replacement;
            }
            if (!relationship.external && !present.emplace(relationship.type, PartNameKey(target)).second) continue;
            startWritten = startWritten || isStart;
            thumbnailWritten = thumbnailWritten || isThumbnail;
            relationships.push_back(std::move(relationship));
        }
        if (!startWritten) relationships.push_back(Relationship{std::u16string(Types().startPart), startPart});
        if (!_thumbnail.empty() && !thumbnailWritten) {
            relationships.push_back(Relationship{std::u16string(package::kThumbnailRelationshipType), _thumbnail});
        }
        GiveDistinctIds(relationships);
        return relationships;
    }

    // Whether every entry written lies in no other's name: a reader refuses a package with a part
    // "/a" beside a part "/a/b", whichever came first, and so would xpspipe.
    HRESULT CheckNoEntryInsideAnother()
    {
        HRESULT failure = S_OK;
        HRESULT hr = _archive->ForEachEntryName([&](std::size_t, std::string_view entry) -> HRESULT {
            std::optional<std::uint32_t> folder;
            package::ForEachFolderKey(package::reading::LookupKey(entry), [&](std::string_view key, std::uint64_t hash) {
                failure = _names.FindKey(key, hash, folder);
                return SUCCEEDED(failure) && !folder;
            });
            if (FAILED(failure)) return failure;
            if (!folder) return S_OK;
            std::string holder;
            failure = _names.Name(*folder, holder);
            if (FAILED(failure)) return failure;
            return Fail(E_UNEXPECTED, "the part /" + std::string(entry) + " cannot be written: it lies inside the part /" + holder);
        });
        if (FAILED(_error.code)) return _error.code;
        return FAILED(hr) ? WriteFailed(hr) : S_OK;
    }

    // "[Content_Types].xml": a default per extension, then an override for each entry that needs
    // one, in the order written, the names read back from the archive's directory.
    HRESULT WriteContentTypes(std::uint32_t name)
    {
        HRESULT hr = _archive->BeginEntry(kContentTypesEntry, package::ZipCompression::Normal, std::nullopt);
        std::string markup = package::ContentTypeTable::MarkupStart() + _contentTypeTable.DefaultsMarkup();
        if (SUCCEEDED(hr)) {
            hr = _archive->ForEachEntryName([&](std::size_t index, std::string_view entry) -> HRESULT {
                markup.append(_contentTypeTable.OverrideMarkup(package::reading::PartNameOfStored(entry),
                                                               _contentTypes[_entryTypes[index]]));
                if (markup.size() < kBlockSize) return S_OK;
                HRESULT written = _archive->Write(markup.data(), markup.size());
                markup.clear();
                return written;
            });
        }
        markup.append(package::ContentTypeTable::MarkupEnd());
        if (SUCCEEDED(hr)) hr = _archive->Write(markup.data(), markup.size());
        if (SUCCEEDED(hr)) hr = _archive->EndEntry();
        if (FAILED(hr)) return WriteFailed(hr);
        _names.Written(name, _archive->EntryCount() - 1);
        return S_OK;
    }

    HRESULT WritePackage()
    {
        if (_sequences.empty()) return Fail(E_UNEXPECTED, "no fixed document sequence was sent, so there is no document to write");

        for (const CComPtr<Part>& part : _packageOnlyParts) {
            std::uint32_t name = 0;
            HRESULT hr = part ? AddPart(*part, part->Relationships(), name) : S_OK;
            if (FAILED(hr)) return hr;
        }
        _packageOnlyParts.clear();
        _packageOnlyKeys = PackageOnlyKeys();  // all of them are among the parts written now

        for (const SequenceRecord& sequence : _sequences) {
            HRESULT hr = WriteStructure(sequence, ReferenceList::Documents, sequence.documents.size(),
                                        [&](std::size_t i) { return _documents[sequence.documents[i]].name; });
            if (FAILED(hr)) return hr;
        }
        for (const DocumentRecord& document : _documents) {
            HRESULT hr = WriteStructure(document, ReferenceList::Pages, document.pages.size(), [&](std::size_t i) { return document.pages[i]; });
            if (FAILED(hr)) return hr;
            ++_summary.documents;
            _summary.pages += document.pages.size();
        }

        std::u16string startPart;
        HRESULT hr = PartName(_sequences.front().name, startPart);
        if (FAILED(hr)) return hr;
        _heldRelationships.push_back(HeldRelationships{_packageRelationshipsName, u"/", PackageRelationships(startPart)});
        hr = WriteHeldRelationships();
        if (SUCCEEDED(hr)) hr = CheckNoEntryInsideAnother();
        if (SUCCEEDED(hr)) hr = WriteContentTypes(_contentTypesName);
        if (FAILED(hr)) return hr;

        hr = _archive->Finish();
        if (FAILED(hr)) return WriteFailed(hr);
        _summary.bytes = _file->Size();
        return S_OK;
    }

    const std::string _outputPath;
    const std::unique_ptr<package::StagedFile> _file;
    const std::unique_ptr<package::ZipWriter> _archive;  // writes into _file
    const std::unique_ptr<ContentSpool> _spool;

    mutable std::mutex _lock;
    PackageError _error;
    bool _finished = false;  // everything is written; only putting it in place is left
    bool _committed = false;
    bool _openXps = false;
    WriteSummary _summary;

    EntryNames _names;
    // The parts written or to be written, as relationship targets find them.
    package::PartKeys _partKeys{[this](std::uint32_t name, std::string& entry) { return _names.Name(name, entry); }};
    std::uint32_t _packageRelationshipsName = 0;
    std::uint32_t _contentTypesName = 0;
    std::vector<std::uint32_t> _entryTypes;  // each archive entry's content type
    std::vector<std::u16string> _contentTypes;
    std::map<std::u16string, std::size_t> _contentTypeIndex;
    package::ContentTypeTable _contentTypeTable;
    std::vector<char> _block;

    std::vector<CComPtr<Part>> _packageOnlyParts;
    package::PartKeys _packageOnlyKeys = PackageOnlyKeys();  // of _packageOnlyParts, which are written at the end
    std::vector<Relationship> _packageRelationships;
    UnsentPartLookup _unsentParts;
    std::vector<HeldRelationships> _heldRelationships;  // waiting for the end
    std::u16string _thumbnail;  // the document's thumbnail, as last sent

    std::vector<SequenceRecord> _sequences;
    std::vector<DocumentRecord> _documents;
    std::optional<std::size_t> _currentSequence;
    std::optional<std::size_t> _currentDocument;
};

HRESULT MakeWriter(const std::string& outputName, const std::string& folder, std::unique_ptr<package::StagedFile> file, HRESULT hr,
                   std::unique_ptr<PackageWriter>& writer, PackageError& error)
{
    std::unique_ptr<package::ZipWriter> archive;
    std::unique_ptr<ContentSpool> spool;
    if (SUCCEEDED(hr)) hr = package::ZipWriter::Create(*file, folder, package::ZipWriterOptions{std::time(nullptr)}, archive);
    if (SUCCEEDED(hr)) hr = ContentSpool::Create(folder, spool);
    if (FAILED(hr)) {
        error = PackageError{hr, outputName + ": cannot write in " + folder + ": " + FileErrorWords(hr)};
        return hr;
    }
    try {
        writer = std::make_unique<XpsPackageWriter>(outputName, std::move(file), std::move(archive), std::move(spool));
    } catch (const std::bad_alloc&) {
        error = PackageError{E_OUTOFMEMORY, outputName + ": " + FileErrorWords(E_OUTOFMEMORY)};
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace

HRESULT PackageWriter::Create(const std::string& outputPath, std::unique_ptr<PackageWriter>& writer, PackageError& error)
{
    writer.reset();
    error = PackageError{};
    if (outputPath.empty() || outputPath.back() == '/') {
        error = PackageError{E_INVALIDARG, outputPath + ": not a file name"};
        return error.code;
    }
    struct stat status {};
    if (stat(outputPath.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        error = PackageError{E_INVALIDARG, outputPath + (S_ISDIR(status.st_mode) ? ": is a folder" : ": is not a regular file")};
        return error.code;
    }
    // The package file and the spools are made at once, so that a bad output path fails before any
    // work is done. They go beside the file that the output names (through any links).
    const std::string folder = package::FolderOf(package::FileBehindLinks(outputPath));
    std::unique_ptr<package::StagedFile> file;
    HRESULT hr = package::StagedFile::Create(outputPath, file);
    if (hr == package::kFileNotWritable) {
        error = PackageError{hr, outputPath + ": cannot be written: " + FileErrorWords(hr)};
        return hr;
    }
    return MakeWriter(outputPath, folder, std::move(file), hr, writer, error);
}

HRESULT PackageWriter::CreateOnStream(int descriptor, const std::string& streamName, std::unique_ptr<PackageWriter>& writer,
                                      PackageError& error)
{
    writer.reset();
    error = PackageError{};
    // The package is staged in the temporary folder and reaches the stream only when complete.
    const char* temporary = std::getenv("TMPDIR");
    const std::string folder = temporary && *temporary ? temporary : "/tmp";
    std::unique_ptr<package::StagedFile> file;
    HRESULT hr = package::StagedFile::CreateForStream(descriptor, folder, file);
    return MakeWriter(streamName, folder, std::move(file), hr, writer, error);
}

}  // namespace host
