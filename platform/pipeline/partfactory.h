// Makes the parts of a job: the host's parts from the input package and the parts that stages
// create with GetNewEmptyPart. One factory serves a whole job, so that the names of all its parts
// stay distinct, and it decides where written content goes (ContentOptions).
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/com/comptr.h"
#include "platform/pipeline/contentoptions.h"
#include "platform/pipeline/part.h"
#include "platform/pipeline/partnameregistry.h"

namespace platform::pipeline {

// A part of `kind` named `name` (taken as given), its name entered nowhere.
HRESULT MakePart(PartKind kind, std::u16string name, ContentOptionsPtr options, CComPtr<Part>& part);

// Whether a part may have the absolute name `absoluteName` in the package that the job becomes.
using PartNameRule = std::function<bool(std::u16string_view absoluteName)>;

class PartFactory {
public:
    explicit PartFactory(ContentOptions options = {});

    const ContentOptionsPtr& Options() const { return _options; }
    // The job's names; the host enters names here that no part object stands for.
    PartNameRegistry& Names() { return _names; }

    // From now on a name that `rule` refuses is refused, as an empty one is: the package that the
    // job becomes could not hold it, and its reader would refuse that package. Before the job
    // starts.
    void SetNameRule(PartNameRule rule) { _nameRule = std::move(rule); }

    // Makes a part of `kind`, named `name` made absolute, with `content` (none: empty). Null or
    // empty names: E_POINTER / E_INVALIDARG, and a name that the rule refuses E_INVALIDARG too; a
    // name the job uses already: HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS). A refused name is not
    // entered.
    HRESULT CreatePart(PartKind kind, std::u16string_view name, CComPtr<Part>& part, ContentPtr content = nullptr);

    // What IXpsDocumentConsumer::GetNewEmptyPart does: a page or resource of the kind `riid` names
    // (else E_NOINTERFACE), `part` answering `riid`, and a write stream for its content.
    HRESULT NewEmptyPart(const OLECHAR* uri, REFIID riid, IUnknown** part, IPrintWriteStream** stream);

private:
    const ContentOptionsPtr _options;
    PartNameRegistry _names;
    PartNameRule _nameRule;
};

using PartFactoryPtr = std::shared_ptr<PartFactory>;

}  // namespace platform::pipeline
