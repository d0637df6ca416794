/*
 * Builds the pipeline's part objects for a planned package. JobParts makes the XPS document, the
 * structure parts and the shared parts. A StoredMaker, held by shared pointer so that pages
 * holding parts by number can keep it, makes each stored part from the plan with its content type,
 * content and kept relationships, and through LiveParts hands back an object still alive for an
 * index instead of making another. Failures are both returned and recorded in the plan's
 * readErrors. PlannedNames answers, from the plan's directory, whether a name is taken or nests
 * with a planned name.
 */
#include "host/package/xps/jobparts.h"

#include <new>
#include <unordered_set>

#include "host/package/packageerror.h"
#include "host/package/opc/nameindex.h"
#include "host/package/opc/partnames.h"
#include "host/package/opc/partreference.h"
#include "host/package/opc/relationships.h"
#include "host/package/xps/relationshipuse.h"
#include "platform/pipeline/documentparts.h"
#include "platform/pipeline/fixedpagepart.h"
#include "platform/pipeline/partfactory.h"
#include "platform/text/wide.h"

namespace host::package::reading {

namespace {

using platform::pipeline::Part;
using platform::pipeline::PartKind;
using platform::pipeline::Relationship;
using platform::text::ToUtf8;

}  // namespace

JobParts::JobParts(std::shared_ptr<const PackagePlan> plan, platform::pipeline::ContentOptionsPtr options)
    : _stored(std::make_shared<StoredMaker>(std::move(plan), std::move(options)))
{
}

// Returns the code it records, so callers can write "return Failed(...)".
HRESULT JobParts::StoredMaker::Failed(HRESULT hr, const std::string& message)
{
    _plan->readErrors->Record(hr, message);
    return hr;
}

JobParts::StoredMaker::StoredMaker(std::shared_ptr<const PackagePlan> plan, platform::pipeline::ContentOptionsPtr options)
    : _plan(std::move(plan)), _options(std::move(options))
{
    // One shared string per content type, built once; each part points into this list by the
    // plan's index instead of holding its own copy.
    _contentTypes.reserve(_plan->contentTypes.size());
    for (const std::u16string& type : _plan->contentTypes) _contentTypes.push_back(std::make_shared<const std::u16string>(type));
}

HRESULT JobParts::StoredMaker::MakeStored(std::uint32_t index, CComPtr<Part>& part)
{
    // index is a position in _plan->parts, and planned.contentType a position in _contentTypes.
    const PlannedPart& planned = _plan->parts[index];
    const std::u16string name = _plan->NameOf(index);
    HRESULT hr = platform::pipeline::MakePart(planned.Kind(), name, _options, part);
    if (FAILED(hr)) return Failed(hr, "cannot make part " + ToUtf8(name));
    part->SetContentType(_contentTypes[planned.contentType]);
    part->SetContent(MakeStoredPartContent(_plan->Stored(), index, _plan->readErrors));
    return S_OK;
}

HRESULT JobParts::StoredMaker::MakeRelated(std::uint32_t index, CComPtr<Part>& part)
{
    // Also called from the stages' threads, when a page held by number is first asked.
    try {
        // FindOrMake returns the live object for index or runs the lambda to make one. A part made
        // this way keeps every relationship as written (structure is false).
        return _live->FindOrMake(
            index,
            [&](CComPtr<Part>& made) {
                HRESULT hr = MakeStored(index, made);
                if (SUCCEEDED(hr)) hr = KeepRelationships(index, false, false, *made);
                return hr;
            },
            part);
    } catch (const std::bad_alloc&) {
        part.Release();
        return Failed(E_OUTOFMEMORY, "out of memory making part " + ToUtf8(_plan->NameOf(index)));
    }
}

HRESULT JobParts::StoredMaker::KeepRelationships(std::uint32_t index, bool page, bool structure, Part& part)
{
    const std::uint32_t relationshipsPart = _plan->parts[index].relationships;
    // kNoPart means the part has no relationships part, so there is nothing to add.
    if (relationshipsPart == kNoPart) return S_OK;
    const std::string partName = ToUtf8(_plan->StoredName(relationshipsPart));
    std::vector<Relationship> relationships;
    PackageError error;
    // The relationships part is read from the stored package, capped at kMaxXmlBytes. A failure to
    // read it has its own message, which is used ahead of the parser's.
    StoredPartPieces pieces(_plan->Stored(), relationshipsPart, kMaxXmlBytes);
    HRESULT hr = ParseRelationships(pieces.Reader(), partName, relationships, error);
    if (FAILED(hr)) return Failed(hr, FAILED(pieces.Failure().code) ? pieces.Failure().message : error.message);

    // Every relationship is kept by default; only structure parts narrow the set.
    std::vector<bool> kept(relationships.size(), true);
    if (structure) {
        // The same decisions as when the package was planned, on the kinds it gave the parts.
        const std::u16string source = _plan->StoredName(index);
        // External relationships keep their class and are not resolved. An internal one whose
        // target does not resolve to a planned part of role Part becomes Other, so
        // UseRelationships cannot count it as expressed.
        std::vector<RelationshipFacts> facts(relationships.size());
        for (std::size_t i = 0; i < relationships.size(); ++i) {
            facts[i].kind = ClassOfRelationship(relationships[i].type);
            facts[i].external = relationships[i].external;
            if (relationships[i].external) continue;
            const std::u16string resolved = package::ResolvePartReference(source, relationships[i].target);
            std::optional<std::size_t> target = resolved.empty() ? std::nullopt : _plan->directory.Find(resolved);
            if (target && _plan->parts[*target].role == PartRole::Part) {
                facts[i].target = static_cast<std::uint32_t>(*target);
            } else {
                facts[i].kind = RelationshipClass::Other;
            }
        }
        RelationshipUse use;
        // UseRelationships marks the relationships that the interfaces express, and those are
        // dropped. With expressed {true, false, false}, only the second and third are added.
        UseRelationships(facts.data(), facts.size(), page, [&](std::size_t i) { return _plan->parts[facts[i].target].Kind(); }, use);
        for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = !use.expressed[i];
    }
    for (std::size_t i = 0; i < relationships.size(); ++i) {
        if (kept[i]) part.AddRelationship(std::move(relationships[i]));
    }
    return S_OK;
}

HRESULT JobParts::MakeXpsDocument(CComPtr<Part>& part)
{
    // The document part is made anew on each call under the name "/", outside LiveParts.
    HRESULT hr = platform::pipeline::MakePart(PartKind::XpsDocument, u"/", _stored->Options(), part);
    if (FAILED(hr)) return _stored->Failed(hr, "cannot make the XPS document part");
    // The thumbnail comes through Shared, so a live object is reused. It must answer
    // IPartThumbnail, or the failure is recorded under the thumbnail's name.
    if (Plan().thumbnail == kNoPart) return S_OK;
    CComPtr<Part> thumbnail;
    hr = Shared(Plan().thumbnail, thumbnail);
    if (FAILED(hr)) return hr;
    CComPtr<IPartThumbnail> asThumbnail;
    hr = thumbnail->QueryInterface(IID_IPartThumbnail, reinterpret_cast<void**>(&asThumbnail));
    if (SUCCEEDED(hr)) hr = static_cast<platform::pipeline::XpsDocumentPart*>(part.p)->SetThumbnail(asThumbnail);
    if (FAILED(hr)) return _stored->Failed(hr, "cannot attach thumbnail " + ToUtf8(thumbnail->Name()));
    return S_OK;
}

HRESULT JobParts::RelatePage(const PlannedStructure& planned, platform::pipeline::FixedPagePart& page)
{
    // An object alive already is held as it is, as a stage may have changed it; the rest by number.
    auto relate = [&](std::uint32_t index, bool ticket) -> HRESULT {
        CComPtr<Part> alive;
        // FindAlive makes nothing. A null result leaves the page holding the index, and the
        // StoredMaker makes the part when it is first asked for.
        _stored->FindAlive(index, alive);
        if (!alive) {
            page.RelateByNumber(_stored, index, ticket);
            return S_OK;
        }
        HRESULT hr = page.Relate(alive);
        if (FAILED(hr)) return _stored->Failed(hr, "cannot relate " + ToUtf8(alive->Name()) + " to page " + ToUtf8(page.Name()));
        return S_OK;
    };
    // The ticket is related first. The loop stops at the first failure, and an earlier failure
    // skips it.
    HRESULT hr = planned.ticket != kNoPart ? relate(planned.ticket, true) : S_OK;
    // A page's resources are the relatedCount entries of the plan's related array, starting at
    // firstRelated.
    const std::uint32_t* related = Plan().related.data() + planned.firstRelated;
    // A part related twice is related once, in its first place; looked up in a set, as a page
    // may relate tens of thousands of fonts.
    std::unordered_set<std::uint32_t> relatedAlready;
    relatedAlready.reserve(planned.relatedCount);
    for (std::uint32_t i = 0; i < planned.relatedCount && SUCCEEDED(hr); ++i) {
        // Repeats are skipped: related {4, 7, 4} relates 4, then 7, once each.
        if (relatedAlready.insert(related[i]).second) hr = relate(related[i], false);
    }
    return hr;
}

HRESULT JobParts::MakeStructure(const PlannedStructure& planned, PartKind kind, CComPtr<Part>& part)
{
    // Structure parts are made through MakeStored directly, not through the live set.
    HRESULT hr = _stored->MakeStored(planned.part, part);
    if (FAILED(hr)) return hr;
    // A page relates its ticket and resources. The sequence and documents only attach their
    // ticket, which is a shared object.
    if (kind == PartKind::FixedPage) {
        hr = RelatePage(planned, *static_cast<platform::pipeline::FixedPagePart*>(part.p));
    } else if (planned.ticket != kNoPart) {
        CComPtr<Part> ticket;
        hr = Shared(planned.ticket, ticket);
        if (FAILED(hr)) return hr;
        if (kind == PartKind::FixedDocumentSequence) {
            hr = static_cast<platform::pipeline::FixedDocumentSequencePart*>(part.p)->SetTicket(ticket);
        } else {
            hr = static_cast<platform::pipeline::FixedDocumentPart*>(part.p)->SetTicket(ticket);
        }
        if (FAILED(hr)) return _stored->Failed(hr, "cannot attach print ticket " + ToUtf8(ticket->Name()));
    }
    // Covers a failure from RelatePage, which has already recorded it.
    if (FAILED(hr)) return hr;
    // Relationships are read again only when the plan says so; page tells UseRelationships whether
    // the part is a page.
    return planned.keepsRelationships ? _stored->KeepRelationships(planned.part, kind == PartKind::FixedPage, true, *part) : S_OK;
}

bool PlannedNames::Contains(std::u16string_view absoluteName) const
{
    // "/" is reserved for the XPS document even though the directory has no entry for it.
    if (absoluteName == u"/") return true;  // the XPS document
    // Matched as a reader of the output matches names, percent-escapes decoded: a new part of
    // "/Metadata/Job_PT.xml" beside the package's "/Metadata/Job%5FPT.xml" would be a second part
    // of one name.
    return _plan->directory.Find(absoluteName).has_value();
}

bool PlannedNames::NestsWith(std::u16string_view absoluteName) const
{
    // "/" is the XPS document, whose name is the package's root rather than a folder of names.
    const std::string key = LookupKey(absoluteName);
    // The name is itself a folder of planned names, so a part of that name would have planned
    // parts inside it.
    if (_plan->directory.IsFolder(KeyHash::Of(key))) return true;
    bool inside = false;
    // Walks the key's folders. The callback returns false to stop once one is a planned part's
    // name: a new "/a/b.xml/c" nests with a planned "/a/b.xml".
    ForEachFolderKey(key, [&](std::string_view folder, std::uint64_t hash) {
        inside = _plan->directory.FindKey(folder, hash).has_value();
        return !inside;
    });
    return inside;
}

}  // namespace host::package::reading
