/*
 * Builds an XPS or OpenXPS ZIP package from the parts a pipeline sends. Receive spools each part's
 * bytes once per name into a ContentSpool and records which documents each sequence lists and
 * which pages each document lists, in arrival order; AddPackageOnlyParts adds the input's other
 * parts and package relationships. Commit then rewrites the sequence and document markup to list
 * what was actually sent, builds the package relationships and content types, and writes every
 * entry from the spool into the archive. Public calls take one mutex, and the first failure is
 * kept and returned by later calls.
 */
#include "host/packagewriter.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

#include "host/hresulttext.h"
#include "host/package/contentspool.h"
#include "host/package/opcmarkup.h"
#include "host/package/partreference.h"
#include "host/package/referencelist.h"
#include "host/package/xpsvocabulary.h"
#include "platform/pipeline/documentparts.h"
#include "platform/pipeline/fixedpagepart.h"
#include "platform/pipeline/partname.h"
#include "platform/text/wide.h"

namespace host {

namespace {

using package::ContentSpool;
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

// One part of the package to be: its bytes in the spool, and its relationships part if it has one.
struct PackagePart {
    std::u16string name;
    std::size_t contentType = 0;  // index into the writer's content types
    EXpsCompressionOptions compression = Compression_Normal;
    // Where the part's bytes sit in the spool; FitList may repoint it at rewritten markup.
    SpoolRange content;
    bool hasRelationships = false;
    // Meaningful only when hasRelationships is set; locates the relationships markup in the spool.
    SpoolRange relationships;
};

// A fixed document sequence as received: part indexes the writer's parts, and documents holds
// DocumentRecord indices, each at most once.
struct SequenceRecord {
    std::size_t part = 0;
    std::vector<std::size_t> documents;  // into the writer's documents, in the order sent
};

// A fixed document as received: part indexes the writer's parts, and pages gains a name on every
// page arrival, so a page sent twice appears twice.
struct DocumentRecord {
    std::size_t part = 0;
    std::vector<std::u16string> pages;  // in the order sent
};

// The folder that holds the output, where the spool is created: "out.xps" gives ".", "/out.xps"
// gives "/", "jobs/out.xps" gives "jobs".
std::string FolderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The ZIP entry of a part: its name without the leading "/".
std::string EntryName(std::u16string_view partName)
{
    // "/Documents/1/Pages/1.fpage" becomes "Documents/1/Pages/1.fpage"; an empty name stays empty.
    if (!partName.empty() && partName.front() == u'/') partName.remove_prefix(1);
    return ToUtf8(partName);
}

// True when no byte has its high bit set; decides whether a ZIP entry name is flagged as UTF-8.
bool IsAscii(std::string_view text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Gives every relationship an id of its own: an id it came with stays (the first use of one that
// repeats), the others get "R1", "R2"... that none of them uses.
void GiveDistinctIds(std::vector<Relationship>& relationships)
{
    // The first pass keeps only the first use of each id and empties the repeats, so the second
    // pass can renumber them.
    std::set<std::u16string> used;
    for (Relationship& relationship : relationships) {
        if (!relationship.id.empty() && !used.insert(relationship.id).second) relationship.id.clear();
    }
    // Example: ids "R2", "", "R2": the first pass keeps the first R2 and empties the third; the
    // second pass gives the second one R1 and the third R3, skipping R2 because it is taken.
    unsigned next = 1;
    for (Relationship& relationship : relationships) {
        while (relationship.id.empty()) {
            std::u16string id = u"R" + platform::text::FromUtf8(std::to_string(next++));
            if (used.insert(id).second) relationship.id = std::move(id);
        }
    }
}

// The part's markup when a document structure part arrives without any (a job assembled in
// memory): an empty list of the format family's namespace.
std::string EmptyListMarkup(ReferenceList list, bool openXps)
{
    const char* ns = openXps ? "http://schemas.openxps.org/oxps/v1.0" : "http://schemas.microsoft.com/xps/2005/06";
    const char* root = list == ReferenceList::Documents ? "FixedDocumentSequence" : "FixedDocument";
    return std::string("<") + root + " xmlns=\"" + ns + "\"/>";
}

// Public calls lock _lock and the private helpers assume it is held; parts are referred to by
// their index into _parts, which never shrinks.
class XpsPackageWriter final : public PackageWriter {
public:
    // _time is taken once, so every entry in the archive carries the same modification time.
    XpsPackageWriter(std::string outputPath, std::unique_ptr<ContentSpool> spool)
        : _outputPath(std::move(outputPath)), _spool(std::move(spool)), _time(std::time(nullptr))
    {
    }

    void AddPackageOnlyParts(std::vector<CComPtr<Part>> parts, std::vector<Relationship> packageRelationships) override
    {
        std::lock_guard guard(_lock);
        for (const Relationship& relationship : packageRelationships) {
            // OpenXPS is recognised only here, from the input's package relationship types; parts
            // received before this call get the XPS vocabulary from Types().
            if (relationship.type.starts_with(package::kOpenXpsTypePrefix)) _openXps = true;
        }
        // Held until Commit, where they are spooled after the pipeline parts, so a pipeline part
        // keeps its content when names clash.
        _packageOnlyParts.insert(_packageOnlyParts.end(), parts.begin(), parts.end());
        _packageRelationships.insert(_packageRelationships.end(), packageRelationships.begin(), packageRelationships.end());
    }

    HRESULT Receive(const SentPart& sent) override
    {
        std::lock_guard guard(_lock);
        // Errors stick: after the first failure every part is refused with that error.
        if (FAILED(_error.code)) return _error.code;
        if (_committed) return Fail(E_UNEXPECTED, "a part arrived after the package was written");
        // Discard-control parts and other objects that are no part of this pipeline have no place
        // in the package.
        Part* part = Part::FromUnknown(sent.part);
        if (part == nullptr) return S_OK;
        switch (part->Kind()) {
        case PartKind::XpsDocument: return ReceiveXpsDocument(*part);
        case PartKind::FixedDocumentSequence: return ReceiveSequence(*part);
        case PartKind::FixedDocument: return ReceiveDocument(*part);
        case PartKind::FixedPage: return ReceivePage(*part);
        default: {
            std::size_t index = 0;
            // Any other kind is stored as it came, with its own relationships; AddPart merges
            // repeats of a name.
            return AddPart(*part, part->Relationships(), index);
        }
        }
    }

    PackageError Error() const override
    {
        std::lock_guard guard(_lock);
        return _error;
    }

    HRESULT Commit(PackageError& error) override
    {
        std::lock_guard guard(_lock);
        // A second Commit is refused, and a failure recorded during Receive stops Commit before
        // anything is written.
        HRESULT hr = _committed ? E_UNEXPECTED : _error.code;
        if (SUCCEEDED(hr)) hr = WritePackage();
        if (SUCCEEDED(hr)) _committed = true;
        // error carries the first failure recorded, or the empty error when there was none.
        error = _error;
        return hr;
    }

    WriteSummary Summary() const override
    {
        std::lock_guard guard(_lock);
        return _summary;
    }

private:
    const XpsRelationshipTypes& Types() const
    {
        return _openXps ? package::kOpenXpsRelationshipTypes : package::kXpsRelationshipTypes;
    }

    HRESULT Fail(HRESULT hr, const std::string& message)
    {
        // Only the first failure is recorded; a success code passed in becomes E_FAIL so the
        // recorded error always fails.
        if (SUCCEEDED(_error.code)) {
            _error.code = FAILED(hr) ? hr : E_FAIL;
            _error.message = _outputPath + ": " + message;
        }
        return _error.code;
    }

    std::size_t ContentTypeIndex(const std::u16string& type)
    {
        // Interns types: the first "application/xml" gets index 0 and is pushed, and later
        // requests for it return 0 without growing the list.
        auto [found, added] = _contentTypeIndex.try_emplace(type, _contentTypes.size());
        if (added) _contentTypes.push_back(type);
        return found->second;
    }

    // The relationships of a part: the ones that its interfaces express first, then the others as
    // they came (unless they repeat one already there).
    static std::vector<Relationship> Relate(const Part& source, std::vector<Relationship> expressed, const std::vector<Relationship>& others)
    {
        // Keys are type plus normalised target, so an incoming relationship that only restates an
        // expressed one is dropped.
        std::set<std::pair<std::u16string, std::u16string>> present;
        for (const Relationship& relationship : expressed) present.emplace(relationship.type, PartNameKey(relationship.target));
        for (const Relationship& other : others) {
            // External targets are never dropped; an internal target may be relative to the source
            // part, so it is compared in its resolved, absolute form while the kept relationship
            // retains its target as written.
            std::u16string target = other.external ? other.target : package::ResolvePartReference(source.Name(), other.target);
            if (!other.external && present.count({other.type, PartNameKey(target)})) continue;
            expressed.push_back(other);
        }
        GiveDistinctIds(expressed);
        return expressed;
    }

    // Spools the part (once per name) with its relationships; `index` is its place in the package.
    HRESULT AddPart(Part& part, const std::vector<Relationship>& relationships, std::size_t& index)
    {
        std::u16string key = PartNameKey(part.Name());
        // A name already spooled keeps its first content and relationships; a later arrival only
        // reports its index.
        if (auto found = _partIndex.find(key); found != _partIndex.end()) {
            index = found->second;
            // Any stage that asked for a part to be stored gets it stored.
            if (part.Compression() == Compression_NotCompressed) _parts[index].compression = Compression_NotCompressed;
            return S_OK;
        }
        PackagePart entry;
        entry.name = part.Name();
        entry.contentType = ContentTypeIndex(part.ContentType());
        entry.compression = part.Compression();
        HRESULT hr = _spool->Append(*part.Content(), entry.content);
        if (FAILED(hr)) {
            return Fail(hr, "cannot take the content of " + ToUtf8(part.Name()) + ": " + DescribeHresult(hr));
        }
        // The relationships part is spooled only when there is at least one relationship;
        // hasRelationships then tells WritePackage to write it and give it a content type.
        if (!relationships.empty()) {
            hr = _spool->Append(package::RelationshipsMarkup(relationships), entry.relationships);
            if (FAILED(hr)) return Fail(hr, "cannot keep the relationships of " + ToUtf8(part.Name()) + ": " + DescribeHresult(hr));
            entry.hasRelationships = true;
        }
        // index and _partIndex are set only after a successful spool, so a failure leaves no entry
        // pointing past _parts.
        index = _parts.size();
        _parts.push_back(std::move(entry));
        _partIndex.emplace(std::move(key), index);
        return S_OK;
    }

    HRESULT AddRelated(Part* part)
    {
        std::size_t index = 0;
        return part ? AddPart(*part, part->Relationships(), index) : S_OK;
    }

    HRESULT ReceiveXpsDocument(Part& part)
    {
        auto* document = dynamic_cast<XpsDocumentPart*>(&part);
        if (document == nullptr) return S_OK;
        // The XPS document part is not stored itself; its relationships join the package
        // relationships and are merged in PackageRelationships.
        for (Relationship& relationship : part.Relationships()) _packageRelationships.push_back(std::move(relationship));
        CComPtr<Part> thumbnail = document->Thumbnail();
        if (!thumbnail) return S_OK;
        // _thumbnail keeps the last thumbnail sent and later becomes the target of the package's
        // thumbnail relationship.
        _thumbnail = thumbnail->Name();
        return AddRelated(thumbnail);
    }

    HRESULT ReceiveSequence(Part& part)
    {
        auto* sequence = dynamic_cast<FixedDocumentSequencePart*>(&part);
        if (sequence == nullptr) return S_OK;
        CComPtr<Part> ticket = sequence->Ticket();
        std::vector<Relationship> expressed;
        // The ticket relationship goes first so that Relate drops an incoming copy of it.
        if (ticket) expressed.push_back(Relationship{std::u16string(Types().printTicket), ticket->Name()});
        std::size_t index = 0;
        HRESULT hr = AddPart(part, Relate(part, std::move(expressed), part.Relationships()), index);
        // The ticket is spooled after its owner, and a ticket shared between parts is stored once,
        // at its first owner's place.
        if (SUCCEEDED(hr)) hr = AddRelated(ticket);
        if (FAILED(hr)) return hr;
        // A repeated sequence reuses its record; clearing the current document means pages must
        // follow a document received under this sequence.
        _currentSequence = FindOrAdd(_sequences, index);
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
        CComPtr<Part> ticket = document->Ticket();
        std::vector<Relationship> expressed;
        if (ticket) expressed.push_back(Relationship{std::u16string(Types().printTicket), ticket->Name()});
        std::size_t index = 0;
        HRESULT hr = AddPart(part, Relate(part, std::move(expressed), part.Relationships()), index);
        if (SUCCEEDED(hr)) hr = AddRelated(ticket);
        if (FAILED(hr)) return hr;
        // A document received again under the same name reuses its record and is listed once per
        // sequence, at the position of its first arrival.
        std::size_t record = FindOrAdd(_documents, index);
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
        CComPtr<Part> ticket = page->Ticket();
        std::vector<RelatedPart> resources = page->Resources();
        std::vector<Relationship> expressed;
        if (ticket) expressed.push_back(Relationship{std::u16string(Types().printTicket), ticket->Name()});
        for (const RelatedPart& resource : resources) {
            // A thumbnail resource gets the thumbnail relationship type; every other resource is a
            // required resource of the current vocabulary.
            std::u16string_view type = resource.part->Kind() == PartKind::Thumbnail ? package::kThumbnailRelationshipType
                                                                                     : Types().requiredResource;
            expressed.push_back(Relationship{std::u16string(type), resource.part->Name()});
        }
        std::size_t index = 0;
        HRESULT hr = AddPart(part, Relate(part, std::move(expressed), part.Relationships()), index);
        if (SUCCEEDED(hr)) hr = AddRelated(ticket);
        // Resources are spooled in the page's order, stopping at the first failure.
        for (std::size_t i = 0; i < resources.size() && SUCCEEDED(hr); ++i) hr = AddRelated(resources[i].part);
        if (FAILED(hr)) return hr;
        // The page is listed only when it, its ticket and its resources were all spooled.
        _documents[*_currentDocument].pages.push_back(part.Name());
        return S_OK;
    }

    template <typename Record>
    static std::size_t FindOrAdd(std::vector<Record>& records, std::size_t part)
    {
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].part == part) return i;
        }
        records.push_back(Record{part, {}});
        return records.size() - 1;
    }

    // Makes the part's markup list `names`; rewrites it into the spool when it did not.
    HRESULT FitList(std::size_t index, ReferenceList list, const std::vector<std::u16string>& names)
    {
        PackagePart& part = _parts[index];
        std::string markup;
        // The markup is read back from the spool, since only the spool holds the part's content.
        HRESULT hr = _spool->Read(part.content, markup);
        if (FAILED(hr)) return Fail(hr, "cannot read back " + ToUtf8(part.name) + ": " + DescribeHresult(hr));
        // An empty part gets a minimal root of the current format family so that the list can be
        // fitted into it.
        if (markup.empty()) markup = EmptyListMarkup(list, _openXps);
        std::string rewritten, problem;
        hr = package::FitReferenceList(markup, part.name, list, names, rewritten, problem);
        if (FAILED(hr)) return Fail(hr, problem);
        // S_FALSE means the markup already lists names, so the spooled bytes are kept as they are.
        if (hr == S_FALSE) return S_OK;
        // The rewritten markup is appended and part.content is repointed to it, so the entry is
        // written from the new range.
        hr = _spool->Append(rewritten, part.content);
        if (FAILED(hr)) return Fail(hr, "cannot keep the markup of " + ToUtf8(part.name) + ": " + DescribeHresult(hr));
        ++_summary.rewrittenLists;
        return S_OK;
    }

    // The package relationships: the input's, with the start part and the thumbnail following
    // what was sent, and those that the input lacked.
    std::vector<Relationship> PackageRelationships() const
    {
        // Requires at least one sequence, which WritePackage checks; the first sequence received
        // is the start part.
        std::u16string startPart = _parts[_sequences.front().part].name;
        std::vector<Relationship> relationships;
        std::set<std::pair<std::u16string, std::u16string>> present;
        bool startWritten = false, thumbnailWritten = false;
        for (Relationship relationship : _packageRelationships) {
            // Start part types of both vocabularies count, so an input of either family yields one
            // start part.
            bool isStart = relationship.type == package::kXpsRelationshipTypes.startPart ||
                           relationship.type == package::kOpenXpsRelationshipTypes.startPart;
            // A thumbnail relationship is retargeted only when a thumbnail was sent; otherwise it
            // passes through unchanged.
            bool isThumbnail = relationship.type == package::kThumbnailRelationshipType && !_thumbnail.empty();
            if (isStart && startWritten) continue;  // one start part
            // Package relationship targets are relative to the package root, hence resolving
            // against "/".
            std::u16string target = relationship.external ? relationship.target : package::ResolvePartReference(u"/", relationship.target);
            const std::u16string* replacement = isStart ? &startPart : isThumbnail ? &_thumbnail : nullptr;
            // Example: if the input's start part pointed at /FixedDocumentSequence.fdseq but the
            // sequence sent was /Doc.fdseq, the target becomes /Doc.fdseq.
            if (replacement && PartNameKey(target) != PartNameKey(*replacement)) {
                relationship.target = *replacement;
                target = *replacement;
            }
            // Internal duplicates by type and target are dropped, such as a thumbnail relationship
            // present both in the input and on the XPS document part; external ones are all kept.
            if (!relationship.external && !present.emplace(relationship.type, PartNameKey(target)).second) continue;
            // The flags are set only for relationships actually kept, so a relationship dropped as
            // a duplicate does not count.
            startWritten = startWritten || isStart;
            thumbnailWritten = thumbnailWritten || isThumbnail;
            relationships.push_back(std::move(relationship));
        }
        // An input with no start part relationship gets one of the current vocabulary, pointing at
        // the first sequence.
        if (!startWritten) relationships.push_back(Relationship{std::u16string(Types().startPart), startPart});
        if (!_thumbnail.empty() && !thumbnailWritten) {
            relationships.push_back(Relationship{std::u16string(package::kThumbnailRelationshipType), _thumbnail});
        }
        GiveDistinctIds(relationships);
        return relationships;
    }

    HRESULT WritePackage()
    {
        if (_sequences.empty()) return Fail(E_UNEXPECTED, "no fixed document sequence was sent, so there is no document to write");

        // Package-only parts are spooled after the pipeline parts, so a name already sent keeps
        // the pipeline's content; null entries are skipped.
        for (const CComPtr<Part>& part : _packageOnlyParts) {
            std::size_t index = 0;
            HRESULT hr = part ? AddPart(*part, part->Relationships(), index) : S_OK;
            if (FAILED(hr)) return hr;
        }
        // The references are released once their content has been spooled.
        _packageOnlyParts.clear();

        // The summary starts afresh: lists, documents and pages are counted below, parts and bytes
        // only once the archive is written.
        _summary = WriteSummary{};
        for (const SequenceRecord& sequence : _sequences) {
            std::vector<std::u16string> documents;
            // Each sequence's list is rebuilt from the names of the documents received under it,
            // in arrival order.
            for (std::size_t record : sequence.documents) documents.push_back(_parts[_documents[record].part].name);
            HRESULT hr = FitList(sequence.part, ReferenceList::Documents, documents);
            if (FAILED(hr)) return hr;
        }
        for (const DocumentRecord& document : _documents) {
            HRESULT hr = FitList(document.part, ReferenceList::Pages, document.pages);
            if (FAILED(hr)) return hr;
            ++_summary.documents;
            _summary.pages += document.pages.size();
        }

        SpoolRange packageRelationships;
        HRESULT hr = _spool->Append(package::RelationshipsMarkup(PackageRelationships()), packageRelationships);
        if (FAILED(hr)) return Fail(hr, "cannot keep the package relationships: " + DescribeHresult(hr));

        // Every name in the package, parts and relationships parts alike, must be distinct.
        for (const PackagePart& part : _parts) {
            // A part whose own name equals another part's relationships part name would produce
            // two entries of one name.
            std::u16string relationships = package::RelationshipsPartName(part.name);
            if (part.hasRelationships && _partIndex.count(PartNameKey(relationships))) {
                return Fail(E_UNEXPECTED, "the part " + ToUtf8(relationships) + " takes the place of the relationships of " +
                                              ToUtf8(part.name));
            }
        }
        // The package relationships take /_rels/.rels, so no part may have that name.
        if (_partIndex.count(PartNameKey(u"/_rels/.rels"))) {
            return Fail(E_UNEXPECTED, "a part takes the place of the package relationships (/_rels/.rels)");
        }
        SpoolRange contentTypesRange;
        {
            package::ContentTypeTable contentTypes;
            for (const PackagePart& part : _parts) {
                contentTypes.Add(part.name, _contentTypes[part.contentType]);
                if (part.hasRelationships) contentTypes.Add(package::RelationshipsPartName(part.name), package::kRelationshipsContentType);
            }
            contentTypes.Add(u"/_rels/.rels", package::kRelationshipsContentType);
            hr = _spool->Append(contentTypes.Markup(), contentTypesRange);
            if (FAILED(hr)) return Fail(hr, "cannot keep the content types: " + DescribeHresult(hr));
        }
        // Nothing is looked up by name any more; the archive needs the memory more.
        std::unordered_map<std::u16string, std::size_t>().swap(_partIndex);

        int zipError = 0;
        // ZIP_TRUNCATE makes an existing output be replaced rather than opened for update.
        zip_t* archive = zip_open(_outputPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zipError);
        if (archive == nullptr) {
            zip_error_t error;
            // zip_open reports only an error code, so it is turned into text through a temporary
            // zip_error_t.
            zip_error_init_with_code(&error, zipError);
            std::string message = zip_error_strerror(&error);
            zip_error_fini(&error);
            return Fail(STG_E_WRITEFAULT, "cannot create the package: " + message);
        }
        // The content types and package relationships lead the archive, then each part followed by
        // its relationships part, in the order parts first arrived.
        hr = AddEntry(archive, "[Content_Types].xml", contentTypesRange, Compression_Normal);
        if (SUCCEEDED(hr)) hr = AddEntry(archive, "_rels/.rels", packageRelationships, Compression_Normal);
        for (std::size_t i = 0; i < _parts.size() && SUCCEEDED(hr); ++i) {
            const PackagePart& part = _parts[i];
            hr = AddEntry(archive, EntryName(part.name), part.content, part.compression);
            if (SUCCEEDED(hr) && part.hasRelationships) {
                hr = AddEntry(archive, EntryName(package::RelationshipsPartName(part.name)), part.relationships, Compression_Normal);
            }
        }
        if (FAILED(hr)) {
            // Discarding frees the archive without writing anything.
            zip_discard(archive);
            return hr;
        }
        // The archive goes to a temporary file beside the output and is renamed over it only once
        // it is complete; on failure the temporary file is removed.
        if (zip_close(archive) != 0) {
            // The message is copied before zip_discard frees the archive that owns it.
            std::string message = zip_strerror(archive);
            zip_discard(archive);
            return Fail(STG_E_WRITEFAULT, "cannot write the package: " + message);
        }
        _summary.parts = _parts.size();
        struct stat status {};
        // bytes stays 0 if the written file cannot be examined.
        if (stat(_outputPath.c_str(), &status) == 0) _summary.bytes = static_cast<unsigned long long>(status.st_size);
        return S_OK;
    }

    HRESULT AddEntry(zip_t* archive, const std::string& name, const SpoolRange& range, EXpsCompressionOptions compression)
    {
        zip_source_t* source = _spool->MakeZipSource(archive, range);
        zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, IsAscii(name) ? 0 : ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // zip_file_add takes ownership of the source only on success, so a failed add frees it
            // here.
            if (source) zip_source_free(source);
            return Fail(STG_E_WRITEFAULT, "cannot add " + name + " to the package: " + zip_strerror(archive));
        }
        auto entry = static_cast<zip_uint64_t>(index);
        zip_int32_t method = compression == Compression_NotCompressed ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        // Normal uses level 0, libzip's default; Small maps to 9 and Fast to 1, and stored entries
        // ignore the level.
        zip_uint32_t level = compression == Compression_Small ? 9 : compression == Compression_Fast ? 1 : 0;
        if (zip_set_file_compression(archive, entry, method, level) != 0 || zip_file_set_mtime(archive, entry, _time, 0) != 0) {
            return Fail(STG_E_WRITEFAULT, "cannot add " + name + " to the package: " + zip_strerror(archive));
        }
        return S_OK;
    }

    const std::string _outputPath;
    const std::unique_ptr<ContentSpool> _spool;
    const std::time_t _time;

    // Guards every field below; the three above are set at construction and never change.
    mutable std::mutex _lock;
    PackageError _error;
    bool _committed = false;
    bool _openXps = false;
    WriteSummary _summary;

    std::vector<PackagePart> _parts;                            // in the order they first arrived
    std::unordered_map<std::u16string, std::size_t> _partIndex;  // name key -> index
    std::vector<std::u16string> _contentTypes;
    std::map<std::u16string, std::size_t> _contentTypeIndex;

    std::vector<CComPtr<Part>> _packageOnlyParts;
    std::vector<Relationship> _packageRelationships;
    std::u16string _thumbnail;  // the document's thumbnail, as last sent

    std::vector<SequenceRecord> _sequences;
    std::vector<DocumentRecord> _documents;
    // Index into _sequences of the last sequence received; unset until one arrives.
    std::optional<std::size_t> _currentSequence;
    // Index into _documents of the last document received; each sequence resets it so pages attach
    // only to a document of the current sequence.
    std::optional<std::size_t> _currentDocument;
};

}  // namespace

HRESULT PackageWriter::Create(const std::string& outputPath, std::unique_ptr<PackageWriter>& writer, PackageError& error)
{
    // Both outputs are reset first so the caller sees nothing left from an earlier use.
    writer.reset();
    error = PackageError{};
    // A trailing slash names a folder, not a file, as in "out/".
    if (outputPath.empty() || outputPath.back() == '/') {
        error = PackageError{E_INVALIDARG, outputPath + ": not a file name"};
        return error.code;
    }
    struct stat status {};
    if (stat(outputPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        error = PackageError{E_INVALIDARG, outputPath + ": is a folder"};
        return error.code;
    }
    std::unique_ptr<ContentSpool> spool;
    // The spool is created in the output's folder; failing there is reported as that folder not
    // being writable.
    HRESULT hr = ContentSpool::Create(FolderOf(outputPath), spool);
    if (FAILED(hr)) {
        error = PackageError{hr, outputPath + ": cannot write in " + FolderOf(outputPath) + ": " + HresultWords(hr)};
        return hr;
    }
    // An allocation failure becomes E_OUTOFMEMORY instead of leaving as an exception.
    try {
        writer = std::make_unique<XpsPackageWriter>(outputPath, std::move(spool));
    } catch (const std::bad_alloc&) {
        error = PackageError{E_OUTOFMEMORY, outputPath + ": " + HresultWords(E_OUTOFMEMORY)};
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace host
