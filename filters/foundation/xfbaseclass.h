// The base of every framework object that does work: it keeps the factory that made it and the
// module's logger, which it asks that factory for, and counts itself among the module's live
// objects so that the module is not unloaded under it.
#pragma once

#include "filterlogger.h"
#include "xfunknown.h"

class XFBaseClass : public XFUnknown {
public:
    // A null factory is E_INVALIDARG; a factory that gives no logger fails the construction with
    // its HRESULT. Both are thrown, and no object exists then.
    explicit XFBaseClass(IXFFactory* factory);
    ~XFBaseClass() override;

protected:
    IXFFactory* Factory() const noexcept { return _factory; }
    IFilterLogger* Logger() const noexcept { return _logger; }

private:
    // One of the module's live objects while it exists.
    class LiveObject {
    public:
        LiveObject() noexcept;
        ~LiveObject();
        LiveObject(const LiveObject&) = delete;
        LiveObject& operator=(const LiveObject&) = delete;
    };

    IXFFactory* _factory = nullptr;
    IFilterLogger* _logger = nullptr;
    LiveObject _live;
};
