/*
 * Builds a PackagePlan from an XPS file in a fixed order. It opens the ZIP and indexes its parts,
 * then gives the content types and relationships parts their roles and parses the content types.
 * Next it reads every relationships part into flat facts and walks the fixed document sequence
 * through its documents and pages. PackagePlanner holds the parsed content types and all
 * relationship facts, sliced per part by _factRanges, so later checks and per-part relationship
 * plans reuse them without parsing again. Each stored part takes its kind once, from whichever
 * step reaches it first, and parts nothing refers to are carried as package-only. Any failure
 * fills the PackageError, and the public entry point then clears the plan.
 */
#include "host/package/xps/packageloader.h"

#include <algorithm>
#include <map>
#include <optional>

#include "host/package/opc/contenttypes.h"
#include "host/package/xps/fixedrepresentation.h"
#include "host/package/packageerror.h"
#include "host/package/opc/partnames.h"
#include "host/package/opc/partreference.h"
#include "host/package/opc/relationships.h"
#include "host/package/xps/relationshiptypes.h"
#include "host/package/xps/relationshipuse.h"
#include "host/package/xps/resourcekind.h"
#include "platform/pipeline/contenttypes.h"
#include "platform/text/wide.h"

namespace host::package::reading {

namespace {

using platform::pipeline::PartKind;
using platform::pipeline::Relationship;
using platform::text::FromUtf8;
using platform::text::ToUtf8;

// Looked up by exact name in the directory; a package without it fails as not XPS.
constexpr std::string_view kContentTypesName = "[Content_Types].xml";

// A reference that names no part of the package: the name it resolves to (as written when it is
// no path in the package), and whether that name could not name a part at all.
struct Unresolved {
    std::u16string name;
    // True only when the reference resolved to a path that is no valid part name; a reference that
    // resolved to no path keeps false and is reported as missing.
    bool invalidName = false;

    // "... is missing" or "... is not a valid part name".
    std::string Said() const { return ToUtf8(name) + (invalidName ? " is not a valid part name" : " is missing"); }
};

// The parts that a list of references (a sequence's documents, a document's pages) names, found
// while the list is read and checked once it was read whole: the first reference to a missing
// part is the one to report.
struct ReferencedParts {
    std::vector<std::uint32_t> parts;  // kNoPart for a missing one
    std::map<std::size_t, std::u16string> spellings;  // by position: names spelled unlike the stored one
    // Set by the first unresolved reference alone; later misses leave it as it is.
    Unresolved firstMissing;
    bool anyMissing = false;
};

// How the relationships of each class are read, for the messages that name a use.
const char* UseOf(RelationshipClass kind)
{
    switch (kind) {
    case RelationshipClass::PrintTicket: return "print ticket";
    case RelationshipClass::Resource: return "required resource";
    case RelationshipClass::Thumbnail: return "thumbnail";
    case RelationshipClass::Other: break;
    }
    // Other, and any value outside the enum, reads as a related part.
    return "related part";
}

// Whose relationships are read by their type: the package's thumbnail, the ticket of the
// sequence and of a document, a page's ticket, resources and thumbnails.
enum class UseScope { Package, SequenceOrDocument, Page };

// At page scope every class but Other is read by type: e.g. a Resource relationship from a page is
// checked against the structure, while the same relationship from a document is not.
bool ReadsByType(RelationshipClass kind, UseScope scope)
{
    switch (scope) {
    case UseScope::Package: return kind == RelationshipClass::Thumbnail;
    case UseScope::SequenceOrDocument: return kind == RelationshipClass::PrintTicket;
    case UseScope::Page: return kind != RelationshipClass::Other;
    }
    // Reached only for a scope value outside the enum.
    return false;
}

// The word for a part of the fixed document sequence's structure, as the messages use it.
const char* StructureRole(PartKind kind)
{
    switch (kind) {
    case PartKind::FixedDocumentSequence: return "fixed document sequence";
    case PartKind::FixedDocument: return "fixed document";
    case PartKind::FixedPage: return "page";
    // Null for every other kind, which CheckUses takes to mean the target is not part of the
    // structure.
    default: return nullptr;
    }
}

// Makes one planning pass over one package, writing the plan and error it was given; its own
// fields carry what one step hands to the next, so the steps only work in the order Plan runs
// them.
class PackagePlanner {
public:
    PackagePlanner(PackagePlan& plan, PackageError& error) : _plan(plan), _error(error) {}

    // Stops at the first failing step; the last two steps cannot fail and run only on a structure
    // that passed every check.
    HRESULT Plan(const std::string& path);

private:
    HRESULT OpenStorage(const std::string& path);
    HRESULT AssignRoles();
    HRESULT ReadContentTypes();
    // A non-null `written` marks the package relationships: their facts and spellings go to the
    // package fields, and the parsed list is handed out.
    HRESULT ReadRelationships(std::uint32_t relationshipsPart, const std::u16string& sourceName,
                              std::vector<Relationship>* written);
    HRESULT ReadAllRelationships();
    // The failure for a relationship of `sourceName` whose target is no part.
    HRESULT MissingTarget(const std::u16string& sourceName, const Unresolved& target);
    // Finds the single start part among the package relationships and plans the sequence,
    // documents and pages under it.
    HRESULT PlanXpsDocument();
    // Fails when the stored part `index`, named as a `role` of the job, is a part already.
    HRESULT CheckUnused(std::uint32_t index, const char* role, const std::u16string& name, PartKind kind);
    // Fails when the content types give the stored part `index` a type other than the kind's
    // ("...fixedpage+xml"); a part they give no type is taken for what refers to it.
    HRESULT CheckContentType(std::uint32_t index, const std::u16string& name, std::string_view typeEnding, const char* kind);
    // The sequence, its documents and their pages, their kinds given before any relationship
    // gives a part a kind: whichever comes first, a page stays a page.
    HRESULT PlanSequence(std::uint32_t index, const std::u16string& name);
    // Gives a document its kind and appends its pages to the plan's page list, one contiguous run
    // per document.
    HRESULT PlanDocument(std::uint32_t index, const std::u16string& name);
    // Fails when a relationship that the job reads by its type (a ticket, a resource, a
    // thumbnail) names the sequence, a document or a page, whatever their order: the part
    // cannot be both.
    HRESULT CheckUsesOfStructure();
    // Fails at the first fact, read by type in `scope`, whose target already has a structure kind.
    HRESULT CheckUses(const std::u16string& sourceName, const RelationshipFacts* facts, std::size_t count, UseScope scope);
    // The tickets and resources of the sequence, the documents and the pages, in document order.
    void PlanStructureRelationships();
    // The ticket and (for a page) resources of a sequence, document or page.
    void PlanRelationships(std::uint32_t index, bool page, PlannedStructure& planned);
    // Parses a sequence when `documents` is true, otherwise a fixed document, resolving each
    // reference against `name`.
    HRESULT ReadReferences(std::uint32_t index, const std::u16string& name, bool documents, ReferencedParts& referenced);
    // Gives every part no earlier step reached the Unknown kind.
    void CollectPackageOnlyParts();
    // Numbers the distinct content types of the made parts.
    void AssignContentTypes();

    // The kind of the stored part `index` in the job: `kind`, named `name`, unless it has one.
    PartKind Assign(std::uint32_t index, PartKind kind, const std::u16string& name);
    // The stored part that `written` names from `sourceName`, if there is one; `name` is the
    // absolute name it resolves to, and what it names when it names no part is in `unresolved`.
    std::optional<std::uint32_t> Resolve(const std::u16string& sourceName, const std::u16string& written, std::u16string& name,
                                         Unresolved& unresolved) const;
    // Feeds the stored part to `parse` in pieces capped at kMaxXmlBytes; a failure recorded by the
    // pieces takes the place of the parser's own error.
    template <typename Parse>
    HRESULT ScanStored(std::uint32_t index, const Parse& parse);
    // Stored names lack the leading slash of a part name; this adds it for messages.
    std::string StoredNameUtf8(std::uint32_t index) const { return "/" + std::string(_plan.directory.Parts().Name(index)); }

    PackagePlan& _plan;
    PackageError& _error;
    // Filled by ReadContentTypes and looked up by stored name.
    ContentTypeMap _contentTypes;
    // kNoPart until AssignRoles finds these parts; a package without its own relationships part
    // keeps kNoPart in the second.
    std::uint32_t _contentTypesPart = kNoPart;
    std::uint32_t _packageRelationshipsPart = kNoPart;
    // Parallel to _plan.packageRelationships: fact i describes relationship i, which
    // PlanXpsDocument relies on to read a relationship's type by index.
    std::vector<RelationshipFacts> _packageFacts;
    std::unordered_map<std::size_t, std::u16string> _packageSpellings;  // by fact: target names spelled unlike the stored one
    // What every part's relationships say, part after part: the plan's decisions need them, and
    // reading them all again would cost as much as the first time.
    std::vector<RelationshipFacts> _facts;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> _factRanges;  // by part: first fact, count
    std::unordered_map<std::size_t, std::u16string> _factSpellings;    // by fact: target names spelled unlike the stored one
};

HRESULT PackagePlanner::Plan(const std::string& path)
{
    // A fresh log for every plan.
    _plan.readErrors = std::make_shared<ReadErrorLog>();
    HRESULT hr = OpenStorage(path);
    if (SUCCEEDED(hr)) hr = AssignRoles();
    if (SUCCEEDED(hr)) hr = ReadContentTypes();
    if (SUCCEEDED(hr)) hr = ReadAllRelationships();
    if (SUCCEEDED(hr)) hr = PlanXpsDocument();
    if (FAILED(hr)) return hr;
    CollectPackageOnlyParts();
    AssignContentTypes();
    return S_OK;
}

HRESULT PackagePlanner::OpenStorage(const std::string& path)
{
    ZipSourcePtr source;
    std::vector<ZipEntry> entries;
    HRESULT hr = ZipSource::Open(path, source, entries, _error);
    if (FAILED(hr)) return hr;
    auto stored = std::make_shared<StoredParts>(source);
    hr = AssembleParts(source, entries, *stored, _error);
    if (FAILED(hr)) return hr;
    // Swapping with an empty vector frees the entries' memory, which clear would keep, before the
    // directory is built.
    std::vector<ZipEntry>().swap(entries);
    hr = _plan.directory.Build(std::move(stored), _error);
    if (FAILED(hr)) return hr;
    // One default entry per stored part, indexed as the stored parts are.
    _plan.parts.assign(_plan.directory.Parts().Count(), PlannedPart{});
    return S_OK;
}

HRESULT PackagePlanner::AssignRoles()
{
    std::optional<std::size_t> contentTypes = _plan.directory.Find(kContentTypesName);
    if (!contentTypes) return Fail(_error, kBadPackage, "not an XPS package: it has no [Content_Types].xml");
    _contentTypesPart = static_cast<std::uint32_t>(*contentTypes);
    _plan.parts[_contentTypesPart].role = PartRole::ContentTypes;
    const StoredParts& stored = _plan.directory.Parts();
    for (std::uint32_t i = 0; i < _plan.parts.size(); ++i) {
        std::optional<std::string> source = RelationshipsSource(stored.Name(i));
        if (!source) continue;
        // An empty source marks the package's own relationships part; any other source names the
        // part that owns them.
        if (source->empty()) {
            _plan.parts[i].role = PartRole::Relationships;
            _packageRelationshipsPart = i;
            continue;
        }
        // Relationships of a part that is missing, or of a relationships or content types part,
        // relate nothing: such a part is carried as it is.
        std::optional<std::size_t> owner = _plan.directory.Find(*source);
        if (!owner || *owner == _contentTypesPart || RelationshipsSource(stored.Name(*owner))) continue;
        _plan.parts[i].role = PartRole::Relationships;
        // The owner keeps its relationships part's index, which ReadAllRelationships reads to find
        // what to parse.
        _plan.parts[*owner].relationships = i;
    }
    return S_OK;
}

template <typename Parse>
HRESULT PackagePlanner::ScanStored(std::uint32_t index, const Parse& parse)
{
    StoredPartPieces pieces(_plan.Stored(), index, kMaxXmlBytes);
    HRESULT hr = parse(pieces.Reader());
    // The read failure wins only when the pieces recorded one, so an unreadable part is reported
    // as such rather than as bad XML.
    if (FAILED(hr) && FAILED(pieces.Failure().code)) {
        _error = pieces.Failure();
        return _error.code;
    }
    return hr;
}

HRESULT PackagePlanner::ReadContentTypes()
{
    // An empty content types part fails here, before the parser sees it.
    if (_plan.Stored()->Part(_contentTypesPart).size == 0) return Fail(_error, kBadPackage, "not an XPS package: its [Content_Types].xml is empty");
    return ScanStored(_contentTypesPart, [&](const XmlPieceReader& read) { return _contentTypes.Parse(read, _error); });
}

std::optional<std::uint32_t> PackagePlanner::Resolve(const std::u16string& sourceName, const std::u16string& written,
                                                     std::u16string& name, Unresolved& unresolved) const
{
    ResolvedReference resolved = ResolveReference(sourceName, written);
    // A reference that resolves to no path leaves resolved.name empty and is kept as written, so
    // messages show what the XML said.
    const bool isPath = !resolved.name.empty();
    name = isPath ? std::move(resolved.name) : written;
    // An invalid name is never looked up.
    std::optional<std::size_t> index = resolved.validName ? _plan.directory.Find(name) : std::nullopt;
    // A found relationships or content types part also counts as unresolved; MissingTarget tells
    // these cases apart afterwards.
    if (!index || _plan.parts[*index].role != PartRole::Part) {
        unresolved = Unresolved{name, isPath && !resolved.validName};
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*index);
}

HRESULT PackagePlanner::ReadRelationships(std::uint32_t relationshipsPart, const std::u16string& sourceName,
                                          std::vector<Relationship>* written)
{
    std::vector<Relationship> relationships;
    const std::string partName = StoredNameUtf8(relationshipsPart);
    HRESULT hr = ScanStored(relationshipsPart, [&](const XmlPieceReader& read) {
        return ParseRelationships(read, partName, relationships, _error);
    });
    if (FAILED(hr)) return hr;
    // Package relationships keep their facts and spellings apart from the per-part _facts, which
    // stay contiguous part after part.
    std::vector<RelationshipFacts>& facts = written ? _packageFacts : _facts;
    std::unordered_map<std::size_t, std::u16string>& spellings = written ? _packageSpellings : _factSpellings;
    for (const Relationship& relationship : relationships) {
        RelationshipFacts fact;
        fact.kind = ClassOfRelationship(relationship.type);
        fact.external = relationship.external;
        if (!relationship.external) {
            std::u16string name;
            Unresolved unresolved;
            std::optional<std::uint32_t> target = Resolve(sourceName, relationship.target, name, unresolved);
            // One unresolved internal target fails the whole package.
            if (!target) return MissingTarget(sourceName, unresolved);
            fact.target = *target;
            // Keyed by the fact's position in its vector; only names spelled unlike the stored one
            // are kept, so most facts cost no string.
            if (name != _plan.StoredName(*target)) spellings.emplace(facts.size(), std::move(name));
        }
        facts.push_back(fact);
    }
    // Handed out in the same order as _packageFacts.
    if (written) *written = std::move(relationships);
    return S_OK;
}

HRESULT PackagePlanner::MissingTarget(const std::u16string& sourceName, const Unresolved& target)
{
    const std::string from = " (from " + ToUtf8(sourceName) + ")";
    const std::u16string& name = target.name;
    if (target.invalidName) return Fail(_error, kBadPackage, "relationship target " + target.Said() + from);
    // A name found here is one Resolve rejected for its role, so the message names the role that
    // forbids it.
    if (std::optional<std::size_t> found = _plan.directory.Find(name)) {
        if (_plan.parts[*found].role == PartRole::Relationships) {
            return Fail(_error, kBadPackage, "relationship target " + ToUtf8(name) + " is a relationships part, which nothing may relate to" + from);
        }
        if (_plan.parts[*found].role == PartRole::ContentTypes) {
            return Fail(_error, kBadPackage, "relationship target " + ToUtf8(name) + " is the content types, which nothing may relate to" + from);
        }
    }
    // Otherwise the name is missing, or found as a part of neither forbidden role.
    return Fail(_error, kBadPackage, "relationship target " + target.Said() + from);
}

HRESULT PackagePlanner::ReadAllRelationships()
{
    if (_packageRelationshipsPart != kNoPart) {
        // Package relationships resolve against the root.
        HRESULT hr = ReadRelationships(_packageRelationshipsPart, u"/", &_plan.packageRelationships);
        if (FAILED(hr)) return hr;
    }
    // Every part starts with an empty range; relationships and content types parts, and parts
    // without relationships, keep it.
    _factRanges.assign(_plan.parts.size(), {0, 0});
    for (std::uint32_t i = 0; i < _plan.parts.size(); ++i) {
        const PlannedPart& part = _plan.parts[i];
        if (part.role != PartRole::Part || part.relationships == kNoPart) continue;
        const auto first = static_cast<std::uint32_t>(_facts.size());
        HRESULT hr = ReadRelationships(part.relationships, _plan.StoredName(i), nullptr);
        if (FAILED(hr)) return hr;
        // Facts are appended part after part, so each range is contiguous: e.g. a part yielding 2
        // facts after 5 already stored gets {5, 2}.
        _factRanges[i] = {first, static_cast<std::uint32_t>(_facts.size() - first)};
    }
    return S_OK;
}

PartKind PackagePlanner::Assign(std::uint32_t index, PartKind kind, const std::u16string& name)
{
    PlannedPart& part = _plan.parts[index];
    // The first assignment wins: a later call changes neither kind nor name and returns the kind
    // already given, which is how a page stays a page.
    if (!part.made) {
        part.made = true;
        part.kind = static_cast<std::uint8_t>(kind);
        // The spelling of the first reference is recorded only when it differs from the stored
        // name.
        if (name != _plan.StoredName(index)) _plan.spellings.emplace(index, name);
    }
    return part.Kind();
}

HRESULT PackagePlanner::CheckUnused(std::uint32_t index, const char* role, const std::u16string& name, PartKind kind)
{
    const PlannedPart& existing = _plan.parts[index];
    // A part with no kind yet is free for any role.
    if (!existing.made) return S_OK;
    // The same kind means the same structure part named twice; another kind means the part already
    // has a different use.
    if (existing.Kind() == kind) return Fail(_error, kBadPackage, std::string(role) + " " + ToUtf8(name) + " is referenced more than once");
    return Fail(_error, kBadPackage,
                std::string(role) + " " + ToUtf8(name) + " is also used as a part of kind " + platform::pipeline::PartKindName(existing.Kind()));
}

HRESULT PackagePlanner::PlanXpsDocument()
{
    std::optional<std::size_t> sequence, thumbnail;
    // Index i names the same relationship in _packageFacts and _plan.packageRelationships.
    for (std::size_t i = 0; i < _packageFacts.size(); ++i) {
        const RelationshipFacts& fact = _packageFacts[i];
        if (fact.external) continue;
        if (IsFixedRepresentationType(_plan.packageRelationships[i].type)) {
            // Which of two start parts is the document would be a guess.
            if (sequence) {
                return Fail(_error, kBadPackage, "more than one fixed document sequence: the package relationships " +
                                                     ToUtf8(_plan.packageRelationships[*sequence].id) + " and " +
                                                     ToUtf8(_plan.packageRelationships[i].id) + " both name a start part");
            }
            sequence = i;
        } else if (!thumbnail && fact.kind == RelationshipClass::Thumbnail) {
            thumbnail = i;
        }
    }
    if (!sequence) return Fail(_error, kBadPackage, "no fixed document sequence");
    // Discard control targets are gathered, then sorted and deduplicated so
    // CollectPackageOnlyParts can binary search them.
    for (std::size_t i = 0; i < _packageFacts.size(); ++i) {
        if (!_packageFacts[i].external && IsDiscardControlType(_plan.packageRelationships[i].type)) {
            _plan.discardControls.push_back(_packageFacts[i].target);
        }
    }
    std::sort(_plan.discardControls.begin(), _plan.discardControls.end());
    _plan.discardControls.erase(std::unique(_plan.discardControls.begin(), _plan.discardControls.end()), _plan.discardControls.end());
    // The name the package relationship used, falling back to the stored name.
    auto nameOf = [&](std::size_t fact) {
        auto spelled = _packageSpellings.find(fact);
        return spelled != _packageSpellings.end() ? spelled->second : _plan.StoredName(_packageFacts[fact].target);
    };
    // The sequence is planned before the uses are checked, because CheckUses looks for targets
    // that already have a structure kind.
    HRESULT hr = PlanSequence(_packageFacts[*sequence].target, nameOf(*sequence));
    if (SUCCEEDED(hr)) hr = CheckUses(u"/", _packageFacts.data(), _packageFacts.size(), UseScope::Package);
    if (SUCCEEDED(hr)) hr = CheckUsesOfStructure();
    if (FAILED(hr)) return hr;
    // By now CheckUses has failed any thumbnail that is a structure part, so Assign gives it the
    // Thumbnail kind unless it was already made.
    if (thumbnail) {
        _plan.thumbnail = _packageFacts[*thumbnail].target;
        Assign(_plan.thumbnail, PartKind::Thumbnail, nameOf(*thumbnail));
    }
    // Runs after every structure kind is set, so a resource or ticket cannot take a page's or
    // document's place.
    PlanStructureRelationships();
    return S_OK;
}

HRESULT PackagePlanner::CheckUses(const std::u16string& sourceName, const RelationshipFacts* facts, std::size_t count, UseScope scope)
{
    for (std::size_t i = 0; i < count; ++i) {
        const RelationshipFacts& fact = facts[i];
        // Skipped: external targets, classes not read by type in this scope, and targets with no
        // kind yet.
        if (fact.external || !ReadsByType(fact.kind, scope) || !_plan.parts[fact.target].made) continue;
        // Only the structure has a kind yet.
        const char* role = StructureRole(_plan.parts[fact.target].Kind());
        // A target whose kind is outside the structure passes.
        if (role == nullptr) continue;
        return Fail(_error, kBadPackage, std::string(role) + " " + ToUtf8(_plan.NameOf(fact.target)) + " is also used as a " + UseOf(fact.kind) +
                                             " (from " + ToUtf8(sourceName) + ")");
    }
    return S_OK;
}

HRESULT PackagePlanner::CheckUsesOfStructure()
{
    auto check = [&](std::uint32_t part, UseScope scope) {
        // A part without relationships has count 0 and passes.
        const auto [first, count] = _factRanges[part];
        return CheckUses(_plan.NameOf(part), _facts.data() + first, count, scope);
    };
    HRESULT hr = check(_plan.sequence.part, UseScope::SequenceOrDocument);
    for (const PlannedDocument& document : _plan.documents) {
        if (SUCCEEDED(hr)) hr = check(document.part, UseScope::SequenceOrDocument);
        // A document's pages are the run from firstPage to firstPage + pageCount in _plan.pages;
        // the loop stops at the first failure.
        for (std::uint32_t page = document.firstPage; SUCCEEDED(hr) && page < document.firstPage + document.pageCount; ++page) {
            hr = check(_plan.pages[page].part, UseScope::Page);
        }
    }
    return hr;
}

void PackagePlanner::PlanStructureRelationships()
{
    PlanRelationships(_plan.sequence.part, false, _plan.sequence);
    for (PlannedDocument& document : _plan.documents) {
        PlanRelationships(document.part, false, document);
        for (std::uint32_t page = document.firstPage; page < document.firstPage + document.pageCount; ++page) {
            PlanRelationships(_plan.pages[page].part, true, _plan.pages[page]);
        }
    }
}

void PackagePlanner::PlanRelationships(std::uint32_t index, bool page, PlannedStructure& planned)
{
    // The part is set even when it has no relationships, whose range is then {0, 0}.
    planned.part = index;
    // Plain variables: the lambda below captures `first`, which a structured binding cannot be
    // for every compiler yet.
    const std::uint32_t first = _factRanges[index].first;
    const std::uint32_t count = _factRanges[index].second;
    RelationshipUse use;
    // UseRelationships calls back with an index into this part's slice; the callback turns the
    // fact into a kind through Assign and returns the kind the target ends up with.
    UseRelationships(_facts.data() + first, count, page,
                     [&](std::size_t i) {
                         const RelationshipFacts& fact = _facts[first + i];
                         auto spelled = _factSpellings.find(first + i);
                         const std::u16string name = spelled != _factSpellings.end() ? spelled->second : _plan.StoredName(fact.target);
                         // A ticket unless the fact's class says thumbnail or resource; a
                         // resource's kind comes from its declared content type and its name.
                         PartKind wanted = PartKind::PrintTicket;
                         if (fact.kind == RelationshipClass::Thumbnail) wanted = PartKind::Thumbnail;
                         if (fact.kind == RelationshipClass::Resource) {
                             wanted = ResourceKindFor(_contentTypes.Find(_plan.directory.Parts().Name(fact.target)), name);
                         }
                         return Assign(fact.target, wanted, name);
                     },
                     use);
    // kNoPart when no ticket was chosen.
    planned.ticket = use.ticket ? *use.ticket : kNoPart;
    // All structure parts share one flat related list, each keeping its first index and count:
    // e.g. a page planned after 4 related entries, with 2 of its own, gets first 4 and count 2.
    planned.firstRelated = static_cast<std::uint32_t>(_plan.related.size());
    planned.relatedCount = static_cast<std::uint32_t>(use.related.size());
    _plan.related.insert(_plan.related.end(), use.related.begin(), use.related.end());
    // The relationships part is kept when any used relationship is not expressed by the plan.
    for (bool expressed : use.expressed) planned.keepsRelationships = planned.keepsRelationships || !expressed;
}

HRESULT PackagePlanner::ReadReferences(std::uint32_t index, const std::u16string& name, bool documents, ReferencedParts& referenced)
{
    const std::string partName = ToUtf8(name);
    // Called once per reference in document order and never fails, so a missing reference is only
    // noted and the scan reads on to the end.
    auto visit = [&](std::u16string source) -> HRESULT {
        std::u16string resolved;
        Unresolved unresolved;
        std::optional<std::uint32_t> part = Resolve(name, source, resolved, unresolved);
        // Only the first miss is kept; later misses still append kNoPart.
        if (!part && !referenced.anyMissing) {
            referenced.firstMissing = std::move(unresolved);
            referenced.anyMissing = true;
        }
        // Keyed by the reference's position, which is its index in `parts`.
        if (part && resolved != _plan.StoredName(*part)) referenced.spellings.emplace(referenced.parts.size(), resolved);
        referenced.parts.push_back(part ? *part : kNoPart);
        return S_OK;
    };
    return ScanStored(index, [&](const XmlPieceReader& read) {
        return documents ? ParseDocumentSequence(read, partName, visit, _error) : ParseFixedDocument(read, partName, visit, _error);
    });
}

HRESULT PackagePlanner::CheckContentType(std::uint32_t index, const std::u16string& name, std::string_view typeEnding, const char* kind)
{
    const std::string type = ToUtf8(_contentTypes.Find(_plan.directory.Parts().Name(index)));
    // Parameters after ';' are dropped and the type is case-folded before the ending is compared:
    // e.g. "application/vnd.ms-package.xps-FixedPage+xml; x=1" folds to an essence ending in
    // "fixedpage+xml" and passes.
    const std::string essence = FoldAscii(type.substr(0, type.find(';')));
    // A part given no content type passes.
    if (essence.empty() || essence.ends_with(typeEnding)) return S_OK;
    return Fail(_error, kBadPackage, ToUtf8(name) + " is not a " + kind + ": its content type is " + type);
}

HRESULT PackagePlanner::PlanSequence(std::uint32_t index, const std::u16string& name)
{
    // The sequence must have no kind yet and a sequence's content type before it takes its kind.
    HRESULT hr = CheckUnused(index, "fixed document sequence", name, PartKind::FixedDocumentSequence);
    if (SUCCEEDED(hr)) hr = CheckContentType(index, name, "fixeddocumentsequence+xml", "fixed document sequence");
    if (FAILED(hr)) return hr;
    Assign(index, PartKind::FixedDocumentSequence, name);
    _plan.sequence.part = index;

    ReferencedParts documents;
    hr = ReadReferences(index, name, true, documents);
    if (FAILED(hr)) return hr;
    // A sequence naming no document fails the plan.
    if (documents.parts.empty()) return Fail(_error, kBadPackage, "fixed document sequence " + ToUtf8(name) + " has no document");
    for (std::size_t i = 0; i < documents.parts.size(); ++i) {
        const std::uint32_t document = documents.parts[i];
        // The loop stops at the first kNoPart, which is the reference firstMissing recorded.
        if (document == kNoPart) return Fail(_error, kBadPackage, "fixed document " + documents.firstMissing.Said());
        auto spelled = documents.spellings.find(i);
        const std::u16string documentName = spelled != documents.spellings.end() ? spelled->second : _plan.StoredName(document);
        // Each document is checked and planned with all its pages before the next one, so page
        // order follows document order.
        hr = CheckUnused(document, "fixed document", documentName, PartKind::FixedDocument);
        if (SUCCEEDED(hr)) hr = CheckContentType(document, documentName, "fixeddocument+xml", "fixed document");
        if (SUCCEEDED(hr)) hr = PlanDocument(document, documentName);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT PackagePlanner::PlanDocument(std::uint32_t index, const std::u16string& name)
{
    // PlanSequence checked this document just before the call.
    Assign(index, PartKind::FixedDocument, name);
    PlannedDocument document;
    document.part = index;

    ReferencedParts pages;
    HRESULT hr = ReadReferences(index, name, false, pages);
    if (FAILED(hr)) return hr;
    // A document naming no page fails the plan.
    if (pages.parts.empty()) return Fail(_error, kBadPackage, "fixed document " + ToUtf8(name) + " has no page");
    // This document's run of pages begins where the shared list ends now.
    document.firstPage = static_cast<std::uint32_t>(_plan.pages.size());
    for (std::size_t i = 0; i < pages.parts.size(); ++i) {
        const std::uint32_t page = pages.parts[i];
        if (page == kNoPart) {
            return Fail(_error, kBadPackage, "page " + pages.firstMissing.Said() + " (from " + ToUtf8(name) + ")");
        }
        auto spelled = pages.spellings.find(i);
        const std::u16string pageName = spelled != pages.spellings.end() ? spelled->second : _plan.StoredName(page);
        hr = CheckUnused(page, "page", pageName, PartKind::FixedPage);
        if (SUCCEEDED(hr)) hr = CheckContentType(page, pageName, "fixedpage+xml", "fixed page");
        if (FAILED(hr)) return hr;
        // Assigned at once, so a page named twice, in one document or across documents, fails
        // CheckUnused on its second mention.
        Assign(page, PartKind::FixedPage, pageName);
        // Only the part is known yet; its ticket and related parts come from
        // PlanStructureRelationships.
        PlannedStructure planned;
        planned.part = page;
        _plan.pages.push_back(planned);
    }
    document.pageCount = static_cast<std::uint32_t>(_plan.pages.size() - document.firstPage);
    _plan.documents.push_back(document);
    return S_OK;
}

void PackagePlanner::CollectPackageOnlyParts()
{
    for (std::uint32_t i = 0; i < _plan.parts.size(); ++i) {
        // Relationships and content types parts, and parts already made, are left out.
        if (_plan.parts[i].role != PartRole::Part || _plan.parts[i].made) continue;
        // Every remaining part is made with the Unknown kind, discard controls included, so
        // AssignContentTypes numbers them all.
        Assign(i, PartKind::Unknown, _plan.StoredName(i));
        // Discard controls are made but not carried as package-only parts.
        if (std::binary_search(_plan.discardControls.begin(), _plan.discardControls.end(), i)) continue;
        _plan.packageOnly.push_back(i);
    }
}

void PackagePlanner::AssignContentTypes()
{
    std::map<std::u16string, std::uint32_t> known;
    for (std::uint32_t i = 0; i < _plan.parts.size(); ++i) {
        PlannedPart& part = _plan.parts[i];
        if (!part.made) continue;
        // The declared content type wins; a part without one gets the default for its kind and
        // name.
        std::u16string contentType = _contentTypes.Find(_plan.directory.Parts().Name(i));
        if (contentType.empty()) contentType = platform::pipeline::DefaultContentType(part.Kind(), _plan.NameOf(i));
        // Equal types share one index in the order first seen: e.g. three pages of one type and
        // then an image get 0, 0, 0, 1.
        auto [found, added] = known.try_emplace(std::move(contentType), static_cast<std::uint32_t>(_plan.contentTypes.size()));
        if (added) _plan.contentTypes.push_back(found->first);
        part.contentType = found->second;
    }
}

}  // namespace

HRESULT PlanPackage(const std::string& path, PackagePlan& plan, PackageError& error)
{
    // Reset so that a success leaves no earlier error behind.
    error = PackageError{};
    try {
        PackagePlanner planner(plan, error);
        HRESULT hr = planner.Plan(path);
        // A failed plan is cleared, so no half-built plan reaches the caller.
        if (FAILED(hr)) plan = PackagePlan{};
        return hr;
    } catch (const std::bad_alloc&) {
        plan = PackagePlan{};
        return Fail(error, E_OUTOFMEMORY, "out of memory reading the package");
    }
}

}  // namespace host::package::reading
