// The framework's object factory: a table from class ids to creator functions, with a parent
// factory behind it and, behind a root factory, the system's in-process object creation.
#pragma once

#include <map>
#include <memory>

#include "xfunknown.h"

class XFFactory : public XFUnknown {
public:
    // `parent` may be null (a root factory); the factory keeps a reference to it.
    explicit XFFactory(IXFFactory* parent);
    ~XFFactory() override;

    // IXFFactory, IXFFactoryInitializable, then what XFUnknown answers.
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    // Registers the creator for the class id, replacing one registered before.
    virtual HRESULT AddClass(REFCLSID rclsid, XFCreatorFunction creator);
    // The own table first, then the parent; a root factory asks the system, whose own error is
    // passed on when it cannot create the class either.
    virtual HRESULT CreateInstance(REFCLSID rclsid, REFIID riid, void** ppv);

    // A new root factory, handed out for riid.
    static HRESULT CreateFactory(REFIID riid, void** ppv);

private:
    // Class ids in the order of their bytes as stored; the order only serves lookup.
    struct ClassIdLess {
        bool operator()(REFCLSID a, REFCLSID b) const noexcept;
    };

    IXFFactory* _parent;
    std::map<CLSID, XFCreatorFunction, ClassIdLess> _classes;
    std::unique_ptr<IXFFactoryInitializableProxy<XFFactory>> _initializableProxy;
    std::unique_ptr<IXFFactoryProxy<XFFactory>> _factoryProxy;
};
