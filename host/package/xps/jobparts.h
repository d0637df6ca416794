// Makes the part objects of a planned job as they are sent: the XPS document, the sequence, each
// document and page with its print ticket and resources, and the parts that only the package
// carries. A resource, ticket or thumbnail is one object for as long as any stage holds it; a
// part's relationships that the interfaces do not stand for are read again from the package when
// the part is made. The package's names are kept for the job without a registry entry each.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/package/xps/liveparts.h"
#include "host/package/xps/packageplan.h"
#include "platform/pipeline/contentoptions.h"
#include "platform/pipeline/fixedpagepart.h"
#include "platform/pipeline/partnameregistry.h"

namespace host::package::reading {

class JobParts {
public:
    JobParts(std::shared_ptr<const PackagePlan> plan, platform::pipeline::ContentOptionsPtr options);

    const PackagePlan& Plan() const { return _stored->Plan(); }

    // The XPS document part ("/"), with its thumbnail.
    HRESULT MakeXpsDocument(CComPtr<platform::pipeline::Part>& part);
    // The sequence, a document or a page, as planned. A failure is logged as a read error of the
    // job. A page holds its ticket and resources by number unless their objects are alive already,
    // and has them made when a stage or the writer first asks for them: a page held for long
    // then costs its own object only.
    HRESULT MakeStructure(const PlannedStructure& planned, platform::pipeline::PartKind kind, CComPtr<platform::pipeline::Part>& part);
    // Any other part of the package: the object alive for it, or a new one.
    HRESULT Shared(std::uint32_t index, CComPtr<platform::pipeline::Part>& part) { return _stored->MakeRelated(index, part); }

private:
    // Makes the stored parts; shared with the pages that hold parts by number, which may outlive
    // the reader.
    class StoredMaker final : public platform::pipeline::RelatedPartSource {
    public:
        StoredMaker(std::shared_ptr<const PackagePlan> plan, platform::pipeline::ContentOptionsPtr options);

        const PackagePlan& Plan() const { return *_plan; }
        const platform::pipeline::ContentOptionsPtr& Options() const { return _options; }
        HRESULT MakeRelated(std::uint32_t index, CComPtr<platform::pipeline::Part>& part) override;
        void FindAlive(std::uint32_t index, CComPtr<platform::pipeline::Part>& part) { _live->Find(index, part); }
        HRESULT MakeStored(std::uint32_t index, CComPtr<platform::pipeline::Part>& part);
        // Adds the relationships of the part `index` that stay as written (all of them unless
        // `structure` says which the interfaces stand for).
        HRESULT KeepRelationships(std::uint32_t index, bool page, bool structure, platform::pipeline::Part& part);
        HRESULT Failed(HRESULT hr, const std::string& message);

    private:
        std::shared_ptr<const PackagePlan> _plan;
        platform::pipeline::ContentOptionsPtr _options;
        // The plan's content types, one copy each that the parts made share.
        std::vector<std::shared_ptr<const std::u16string>> _contentTypes;
        std::shared_ptr<LiveParts> _live = std::make_shared<LiveParts>();
    };

    // Relates `page` to its planned ticket and resources.
    HRESULT RelatePage(const PlannedStructure& planned, platform::pipeline::FixedPagePart& page);

    std::shared_ptr<StoredMaker> _stored;
};

// The names of a planned package's parts, reserved for the job: no stage can make a part of one,
// in any spelling that a reader of the package takes for the same name, nor of a name inside one
// or of a folder of one.
class PlannedNames final : public platform::pipeline::ReservedNames {
public:
    explicit PlannedNames(std::shared_ptr<const PackagePlan> plan) : _plan(std::move(plan)) {}
    bool Contains(std::u16string_view absoluteName) const override;
    bool NestsWith(std::u16string_view absoluteName) const override;

private:
    std::shared_ptr<const PackagePlan> _plan;
};

}  // namespace host::package::reading
