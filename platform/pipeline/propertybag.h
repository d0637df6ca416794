// The job's named values, shared by the pipeline and every filter on their own threads.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/pipeline/comobject.h"
#include "platform/pipeline/filterpipeline.h"

namespace platform::pipeline {

class PropertyBag final : public ComObject<IPrintPipelinePropertyBag> {
public:
    PropertyBag() = default;

    HRESULT AddProperty(const OLECHAR* name, const VARIANT* value) override;
    HRESULT GetProperty(const OLECHAR* name, VARIANT* value) override;
    HRESULT DeleteProperty(const OLECHAR* name) override;

private:
    ~PropertyBag() override;

    std::mutex _lock;
    std::map<std::u16string, VARIANT> _values;
};

}  // namespace platform::pipeline
