/*
 * Turns a package file into pipeline parts. Load runs its steps in order: it opens the ZIP,
 * assembles and indexes the stored parts, marks the content-types and relationships parts, parses
 * content types and every relationships part, then walks from the package relationships to the
 * fixed document sequence, its documents and their pages, attaching tickets, thumbnails and
 * resources. `_states` runs parallel to the directory's parts, and each entry makes its pipeline
 * part at most once through PartFor, so the first kind asked for wins. Parts never reached become
 * package-only parts, and relationships not turned into pipeline links are kept as plain
 * relationships.
 */
#include "host/package/packageloader.h"

#include <functional>
#include <optional>

#include "host/package/contenttypes.h"
#include "host/package/fixedrepresentation.h"
#include "host/package/packagedirectory.h"
#include "host/package/packageerror.h"
#include "host/package/partnames.h"
#include "host/package/relationships.h"
#include "host/package/relationshiptypes.h"
#include "host/package/resourcekind.h"
#include "platform/pipeline/contenttypes.h"
#include "platform/pipeline/documentparts.h"
#include "platform/pipeline/fixedpagepart.h"
#include "platform/text/wide.h"

namespace host::package::reading {

namespace {

using platform::pipeline::Part;
using platform::pipeline::PartKind;
using platform::pipeline::Relationship;
using platform::pipeline::SendKind;
using platform::text::FromUtf8;
using platform::text::ToUtf8;

// Written without a leading "/", which Find accepts either way.
constexpr std::string_view kContentTypesName = "[Content_Types].xml";

enum class Role {
    Part,           // a part of the package
    ContentTypes,   // [Content_Types].xml
    Relationships,  // the relationships of the package or of a part
};

// `target` is filled only for internal relationships; `expressed` keeps a relationship that became
// a pipeline link from being added again as a plain one.
struct StoredRelationship {
    Relationship written;
    std::optional<std::size_t> target;  // the stored part an internal relationship names
    bool expressed = false;             // stood for by the pipeline's parts (a ticket, a resource...)
};

// `part` stays empty until PartFor makes the pipeline part; `relationshipsPart` is the index of
// the part holding this part's relationships.
struct StoredState {
    Role role = Role::Part;
    std::shared_ptr<const StoredPart> stored;
    std::optional<std::size_t> relationshipsPart;
    std::vector<StoredRelationship> relationships;
    CComPtr<Part> part;
};

// Unknown is included so that a required resource whose content type maps to no known kind is
// still related to its page.
bool IsResourceKind(PartKind kind)
{
    return kind == PartKind::Image || kind == PartKind::Font || kind == PartKind::ColorProfile ||
           kind == PartKind::ResourceDictionary || kind == PartKind::Unknown;
}

class PackageLoader {
public:
    // `error` is held by reference, so the loader must not outlive it.
    PackageLoader(platform::pipeline::PartFactoryPtr factory, PackageError& error) : _factory(std::move(factory)), _error(error) {}

    HRESULT Load(const std::string& path, LoadedPackage& package);

private:
    HRESULT OpenStorage(const std::string& path);
    HRESULT AssignRoles();
    HRESULT ReadContentTypes();
    HRESULT ReadRelationships(std::size_t relsIndex, const std::string& sourceName, std::vector<StoredRelationship>& out);
    HRESULT ReadAllRelationships();
    HRESULT BuildXpsDocument(LoadedPackage& package);
    // Fails when the stored part `index`, named as a `role` of the job, is a part already.
    HRESULT CheckUnused(std::size_t index, const char* role, const std::u16string& name, PartKind kind);
    HRESULT BuildSequence(std::size_t index, const std::u16string& name, LoadedPackage& package);
    HRESULT BuildDocument(std::size_t index, const std::u16string& name, LoadedPackage& package);
    HRESULT BuildPage(std::size_t index, const std::u16string& name, LoadedPackage& package);
    HRESULT RelateTicket(std::vector<StoredRelationship>& relationships, const std::u16string& sourceName,
                         const std::function<HRESULT(Part*)>& setTicket);
    HRESULT CollectPackageOnlyParts(LoadedPackage& package);
    void KeepUnexpressedRelationships(LoadedPackage& package);

    // The pipeline part for the stored part `index`, made as `kind` named `name` unless it exists.
    HRESULT PartFor(std::size_t index, PartKind kind, const std::u16string& name, CComPtr<Part>& part);
    // The name `written` resolves to from `sourceName`, and its stored part when there is one.
    std::optional<std::size_t> Resolve(const std::u16string& sourceName, const std::u16string& written, std::u16string& name) const;
    HRESULT ReadXml(std::size_t index, std::string& bytes);
    std::u16string StoredName(std::size_t index) const { return u"/" + FromUtf8(_states[index].stored->name); }
    std::vector<StoredRelationship>& RelationshipsOf(std::size_t index) { return _states[index].relationships; }

    platform::pipeline::PartFactoryPtr _factory;
    PackageError& _error;
    ZipSourcePtr _source;
    PackageDirectory _directory;
    ContentTypeMap _contentTypes;
    ReadErrorLogPtr _log = std::make_shared<ReadErrorLog>();
    std::vector<StoredState> _states;
    std::optional<std::size_t> _contentTypesPart;
    std::optional<std::size_t> _packageRelationshipsPart;
    std::vector<StoredRelationship> _packageRelationships;
};

// The package is reset at the start and again on failure, so a caller never sees a half-built
// package.
HRESULT PackageLoader::Load(const std::string& path, LoadedPackage& package)
{
    package = LoadedPackage{};
    HRESULT hr = OpenStorage(path);
    if (SUCCEEDED(hr)) hr = AssignRoles();
    if (SUCCEEDED(hr)) hr = ReadContentTypes();
    if (SUCCEEDED(hr)) hr = ReadAllRelationships();
    if (SUCCEEDED(hr)) hr = BuildXpsDocument(package);
    if (SUCCEEDED(hr)) hr = CollectPackageOnlyParts(package);
    if (FAILED(hr)) {
        package = LoadedPackage{};
        return hr;
    }
    // Runs only after every step succeeded, since it moves the relationships into the parts.
    KeepUnexpressedRelationships(package);
    package.readErrors = _log;
    return S_OK;
}

HRESULT PackageLoader::OpenStorage(const std::string& path)
{
    HRESULT hr = ZipSource::Open(path, _source, _error);
    if (FAILED(hr)) return hr;
    std::vector<StoredPart> stored;
    hr = AssembleParts(_source->Entries(), stored, _error);
    if (FAILED(hr)) return hr;
    hr = _directory.Build(std::move(stored), _error);
    if (FAILED(hr)) return hr;
    _states.resize(_directory.Parts().size());
    // Each StoredPart is copied into a shared pointer so that content made from it can outlive the
    // loader.
    for (std::size_t i = 0; i < _states.size(); ++i) _states[i].stored = std::make_shared<const StoredPart>(_directory.Parts()[i]);
    return S_OK;
}

HRESULT PackageLoader::AssignRoles()
{
    _contentTypesPart = _directory.Find(kContentTypesName);
    if (!_contentTypesPart) return Fail(_error, kBadPackage, "not an XPS package: it has no [Content_Types].xml");
    _states[*_contentTypesPart].role = Role::ContentTypes;
    for (std::size_t i = 0; i < _states.size(); ++i) {
        // A part for which RelationshipsSource gives a value holds relationships; an empty value
        // marks the package's own, and if several match, the last in directory order is the one
        // read.
        std::optional<std::string> source = RelationshipsSource(_states[i].stored->name);
        if (!source) continue;
        if (source->empty()) {
            _states[i].role = Role::Relationships;
            _packageRelationshipsPart = i;
            continue;
        }
        // Relationships of a part that is missing, or of a relationships or content types part,
        // relate nothing: such a part is carried as it is.
        std::optional<std::size_t> owner = _directory.Find(*source);
        // When two relationships parts name the same owner, the later one in directory order is
        // kept.
        if (!owner || *owner == *_contentTypesPart || RelationshipsSource(_states[*owner].stored->name)) continue;
        _states[i].role = Role::Relationships;
        _states[*owner].relationshipsPart = i;
    }
    for (std::size_t i = 0; i < _states.size(); ++i) {
        // Names of content-types and relationships parts are reserved in the factory, so no
        // pipeline part made later can take them.
        if (_states[i].role != Role::Part) _factory->Names().Reserve(StoredName(i));
    }
    return S_OK;
}

HRESULT PackageLoader::ReadXml(std::size_t index, std::string& bytes)
{
    // The whole part is read into memory, refused beyond XmlPart::kMaxBytes.
    return ReadStoredPart(_source, *_states[index].stored, XmlPart::kMaxBytes, bytes, _error);
}

HRESULT PackageLoader::ReadContentTypes()
{
    std::string bytes;
    HRESULT hr = ReadXml(*_contentTypesPart, bytes);
    if (FAILED(hr)) return hr;
    return _contentTypes.Parse(bytes, _error);
}

std::optional<std::size_t> PackageLoader::Resolve(const std::u16string& sourceName, const std::u16string& written,
                                                  std::u16string& name) const
{
    // When the reference does not resolve, `name` still gets the written text so that messages can
    // show it.
    std::optional<std::u16string> resolved = ResolveReference(sourceName, written);
    name = resolved ? *resolved : written;
    if (!resolved) return std::nullopt;
    std::optional<std::size_t> index = _directory.Find(*resolved);
    // A target that is the content-types part or a relationships part counts as missing.
    if (index && _states[*index].role != Role::Part) return std::nullopt;
    return index;
}

HRESULT PackageLoader::ReadRelationships(std::size_t relsIndex, const std::string& sourceName, std::vector<StoredRelationship>& out)
{
    std::string bytes;
    HRESULT hr = ReadXml(relsIndex, bytes);
    if (FAILED(hr)) return hr;
    std::vector<Relationship> relationships;
    hr = ParseRelationships(bytes, ToUtf8(StoredName(relsIndex)), relationships, _error);
    if (FAILED(hr)) return hr;
    const std::u16string source = FromUtf8(sourceName);
    for (Relationship& relationship : relationships) {
        StoredRelationship stored{std::move(relationship), std::nullopt, false};
        // Every internal relationship must resolve to a stored part or the package fails, which is
        // why later code reads `*target` for any internal relationship.
        if (!stored.written.external) {
            std::u16string name;
            stored.target = Resolve(source, stored.written.target, name);
            if (!stored.target) {
                return Fail(_error, kBadPackage, "relationship target " + ToUtf8(name) + " is missing (from " + sourceName + ")");
            }
        }
        out.push_back(std::move(stored));
    }
    return S_OK;
}

HRESULT PackageLoader::ReadAllRelationships()
{
    if (_packageRelationshipsPart) {
        // The package's relationships resolve against "/".
        HRESULT hr = ReadRelationships(*_packageRelationshipsPart, "/", _packageRelationships);
        if (FAILED(hr)) return hr;
    }
    for (std::size_t i = 0; i < _states.size(); ++i) {
        if (_states[i].role != Role::Part || !_states[i].relationshipsPart) continue;
        HRESULT hr = ReadRelationships(*_states[i].relationshipsPart, "/" + _states[i].stored->name, _states[i].relationships);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT PackageLoader::PartFor(std::size_t index, PartKind kind, const std::u16string& name, CComPtr<Part>& part)
{
    StoredState& state = _states[index];
    // An existing part is returned whatever `kind` and `name` are asked for; callers check Kind()
    // when it matters.
    if (state.part) {
        part = state.part;
        return S_OK;
    }
    HRESULT hr = _factory->CreatePart(kind, name, part);
    // ALREADY_EXISTS from the factory means the name is taken, perhaps reserved in AssignRoles.
    if (hr == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)) return Fail(_error, hr, "part name " + ToUtf8(name) + " is already in use");
    if (FAILED(hr)) return Fail(_error, hr, "cannot make part " + ToUtf8(name));
    // The declared content type wins; the pipeline's default for the kind and name is used only
    // when none is declared.
    std::u16string contentType = _contentTypes.Find(state.stored->name);
    if (contentType.empty()) contentType = platform::pipeline::DefaultContentType(kind, name);
    part->SetContentType(std::move(contentType));
    // Content is read from the ZIP only when someone reads it, and failures go to the shared log.
    part->SetContent(MakeStoredPartContent(_source, state.stored, ToUtf8(name), _log));
    state.part = part;
    return S_OK;
}

HRESULT PackageLoader::BuildXpsDocument(LoadedPackage& package)
{
    std::optional<std::size_t> sequence;
    std::u16string sequenceName;
    std::optional<std::size_t> thumbnail;
    std::u16string thumbnailName;
    // Only the first sequence and the first thumbnail relationship are used; any later ones stay
    // unexpressed.
    for (StoredRelationship& relationship : _packageRelationships) {
        if (relationship.written.external) continue;
        if (!sequence && IsFixedRepresentationType(relationship.written.type)) {
            sequence = Resolve(u"/", relationship.written.target, sequenceName);
            relationship.expressed = true;
        } else if (!thumbnail && IsThumbnailType(relationship.written.type)) {
            thumbnail = Resolve(u"/", relationship.written.target, thumbnailName);
            relationship.expressed = true;
        }
    }
    if (!sequence) return Fail(_error, kBadPackage, "no fixed document sequence");

    CComPtr<Part> document;
    // The XPS document part is always named "/".
    HRESULT hr = _factory->CreatePart(PartKind::XpsDocument, u"/", document);
    if (FAILED(hr)) return Fail(_error, hr, "cannot make the XPS document part");
    // The thumbnail is made before the sequence, so if the same stored part is later named as the
    // sequence, a document or a page, CheckUnused fails it.
    if (thumbnail) {
        CComPtr<Part> part;
        hr = PartFor(*thumbnail, PartKind::Thumbnail, thumbnailName, part);
        if (FAILED(hr)) return hr;
        CComPtr<IPartThumbnail> asThumbnail;
        // A stored part that was already made as another kind may not offer IPartThumbnail, which
        // fails the package here.
        hr = part->QueryInterface(IID_IPartThumbnail, reinterpret_cast<void**>(&asThumbnail));
        if (SUCCEEDED(hr)) hr = static_cast<platform::pipeline::XpsDocumentPart*>(document.p)->SetThumbnail(asThumbnail);
        if (FAILED(hr)) return Fail(_error, hr, "cannot attach thumbnail " + ToUtf8(thumbnailName));
    }
    package.pipelineParts.push_back({SendKind::XpsDocument, CComPtr<IUnknown>(document->Unknown())});
    return BuildSequence(*sequence, sequenceName, package);
}

HRESULT PackageLoader::RelateTicket(std::vector<StoredRelationship>& relationships, const std::u16string& sourceName,
                                    const std::function<HRESULT(Part*)>& setTicket)
{
    for (StoredRelationship& relationship : relationships) {
        // External relationships and relationships of other types are left for
        // KeepUnexpressedRelationships.
        if (relationship.written.external || !IsPrintTicketType(relationship.written.type)) continue;
        std::u16string name;
        // Called only for the display name; the target index is already known from
        // ReadRelationships.
        Resolve(sourceName, relationship.written.target, name);
        CComPtr<Part> ticket;
        HRESULT hr = PartFor(*relationship.target, PartKind::PrintTicket, name, ticket);
        if (FAILED(hr)) return hr;
        // A ticket relationship to a part that is something else already stays a plain
        // relationship, as does any after the first.
        if (ticket->Kind() != PartKind::PrintTicket) continue;
        hr = setTicket(ticket);
        if (FAILED(hr)) return Fail(_error, hr, "cannot attach print ticket " + ToUtf8(name));
        relationship.expressed = true;
        // At most one ticket is attached per source.
        return S_OK;
    }
    return S_OK;
}

HRESULT PackageLoader::CheckUnused(std::size_t index, const char* role, const std::u16string& name, PartKind kind)
{
    const CComPtr<Part>& existing = _states[index].part;
    if (!existing) return S_OK;
    // The same kind means the part is listed twice, for example a page named by two documents.
    if (existing->Kind() == kind) return Fail(_error, kBadPackage, std::string(role) + " " + ToUtf8(name) + " is referenced more than once");
    return Fail(_error, kBadPackage,
                std::string(role) + " " + ToUtf8(name) + " is also used as a part of kind " + platform::pipeline::PartKindName(existing->Kind()));
}

HRESULT PackageLoader::BuildSequence(std::size_t index, const std::u16string& name, LoadedPackage& package)
{
    // Fails when the sequence part was already made, for instance as the thumbnail.
    HRESULT hr = CheckUnused(index, "fixed document sequence", name, PartKind::FixedDocumentSequence);
    if (FAILED(hr)) return hr;
    CComPtr<Part> sequence;
    hr = PartFor(index, PartKind::FixedDocumentSequence, name, sequence);
    if (FAILED(hr)) return hr;
    auto* sequencePart = static_cast<platform::pipeline::FixedDocumentSequencePart*>(sequence.p);
    // The ticket is attached before the sequence's markup is read.
    hr = RelateTicket(RelationshipsOf(index), name, [&](Part* ticket) { return sequencePart->SetTicket(ticket); });
    if (FAILED(hr)) return hr;
    package.pipelineParts.push_back({SendKind::FixedDocumentSequence, CComPtr<IUnknown>(sequence->Unknown())});

    std::string bytes;
    hr = ReadXml(index, bytes);
    if (FAILED(hr)) return hr;
    std::vector<std::u16string> documents;
    hr = ParseDocumentSequence(bytes, ToUtf8(name), documents, _error);
    if (FAILED(hr)) return hr;
    // Documents are built in the order the sequence lists them.
    for (const std::u16string& source : documents) {
        std::u16string documentName;
        std::optional<std::size_t> document = Resolve(name, source, documentName);
        if (!document) return Fail(_error, kBadPackage, "fixed document " + ToUtf8(documentName) + " is missing");
        hr = CheckUnused(*document, "fixed document", documentName, PartKind::FixedDocument);
        if (SUCCEEDED(hr)) hr = BuildDocument(*document, documentName, package);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT PackageLoader::BuildDocument(std::size_t index, const std::u16string& name, LoadedPackage& package)
{
    CComPtr<Part> document;
    HRESULT hr = PartFor(index, PartKind::FixedDocument, name, document);
    if (FAILED(hr)) return hr;
    auto* documentPart = static_cast<platform::pipeline::FixedDocumentPart*>(document.p);
    hr = RelateTicket(RelationshipsOf(index), name, [&](Part* ticket) { return documentPart->SetTicket(ticket); });
    if (FAILED(hr)) return hr;
    package.pipelineParts.push_back({SendKind::FixedDocument, CComPtr<IUnknown>(document->Unknown())});

    std::string bytes;
    hr = ReadXml(index, bytes);
    if (FAILED(hr)) return hr;
    std::vector<std::u16string> pages;
    hr = ParseFixedDocument(bytes, ToUtf8(name), pages, _error);
    if (FAILED(hr)) return hr;
    for (const std::u16string& source : pages) {
        std::u16string pageName;
        std::optional<std::size_t> page = Resolve(name, source, pageName);
        if (!page) return Fail(_error, kBadPackage, "page " + ToUtf8(pageName) + " is missing (from " + ToUtf8(name) + ")");
        // A page listed twice fails, even when the two listings come from different documents.
        hr = CheckUnused(*page, "page", pageName, PartKind::FixedPage);
        if (SUCCEEDED(hr)) hr = BuildPage(*page, pageName, package);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT PackageLoader::BuildPage(std::size_t index, const std::u16string& name, LoadedPackage& package)
{
    CComPtr<Part> part;
    HRESULT hr = PartFor(index, PartKind::FixedPage, name, part);
    if (FAILED(hr)) return hr;
    auto* page = static_cast<platform::pipeline::FixedPagePart*>(part.p);
    hr = RelateTicket(RelationshipsOf(index), name, [&](Part* ticket) { return page->SetTicket(ticket); });
    if (FAILED(hr)) return hr;
    // Resources and thumbnails in relationship order; a relationship whose target is a part of
    // another kind already (a page, a ticket) stays a plain relationship.
    for (StoredRelationship& relationship : RelationshipsOf(index)) {
        if (relationship.written.external) continue;
        // A relationship with a type that counts both as a resource and as a thumbnail is treated
        // as a resource.
        const bool resource = IsRequiredResourceType(relationship.written.type);
        const bool thumbnail = IsThumbnailType(relationship.written.type);
        if (!resource && !thumbnail) continue;
        std::u16string targetName;
        Resolve(name, relationship.written.target, targetName);
        const std::size_t target = *relationship.target;
        PartKind kind = PartKind::Thumbnail;
        // A resource's kind comes from its declared content type and name; a thumbnail's is fixed.
        if (resource) kind = ResourceKindFor(_contentTypes.Find(_states[target].stored->name), targetName);
        CComPtr<Part> related;
        hr = PartFor(target, kind, targetName, related);
        if (FAILED(hr)) return hr;
        // When PartFor returned an existing part of another kind, the link is not made and the
        // relationship stays plain.
        if (resource ? !IsResourceKind(related->Kind()) : related->Kind() != PartKind::Thumbnail) continue;
        hr = page->Relate(related);
        if (FAILED(hr)) return Fail(_error, hr, "cannot relate " + ToUtf8(targetName) + " to page " + ToUtf8(name));
        relationship.expressed = true;
    }
    package.pipelineParts.push_back({SendKind::FixedPage, CComPtr<IUnknown>(part->Unknown())});
    return S_OK;
}

HRESULT PackageLoader::CollectPackageOnlyParts(LoadedPackage& package)
{
    for (std::size_t i = 0; i < _states.size(); ++i) {
        // Parts already made, and content-types and relationships parts, are skipped; the rest
        // become Unknown parts under their stored names.
        if (_states[i].role != Role::Part || _states[i].part) continue;
        CComPtr<Part> part;
        HRESULT hr = PartFor(i, PartKind::Unknown, StoredName(i), part);
        if (FAILED(hr)) return hr;
        package.packageOnlyParts.push_back(part);
    }
    return S_OK;
}

void PackageLoader::KeepUnexpressedRelationships(LoadedPackage& package)
{
    for (StoredState& state : _states) {
        if (!state.part) continue;
        for (StoredRelationship& relationship : state.relationships) {
            // Relationships are moved out, so this must run only once, after the build.
            if (!relationship.expressed) state.part->AddRelationship(std::move(relationship.written));
        }
    }
    // Every package relationship is kept, including the sequence and thumbnail ones marked
    // expressed.
    for (StoredRelationship& relationship : _packageRelationships) package.packageRelationships.push_back(std::move(relationship.written));
}

}  // namespace

HRESULT LoadPackage(const std::string& path, const platform::pipeline::PartFactoryPtr& factory, LoadedPackage& package,
                    PackageError& error)
{
    // The error is cleared first, so S_OK always comes with an empty message.
    error = PackageError{};
    if (!factory) return Fail(error, E_POINTER, "no part factory");
    try {
        PackageLoader loader(factory, error);
        return loader.Load(path, package);
    } catch (const std::bad_alloc&) {
        package = LoadedPackage{};
        // Only bad_alloc is caught; the package is reset because the loader may have filled it
        // partly.
        return Fail(error, E_OUTOFMEMORY, "out of memory reading the package");
    }
}

}  // namespace host::package::reading
