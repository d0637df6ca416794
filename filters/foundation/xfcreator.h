// The creator function that a factory registers for a framework class: it builds the object with
// the factory as its only argument and hands it out for the asked interface. The object starts
// without a reference, so it is deleted here when the interface is not answered.
#pragma once

#include <new>

#include "validatehresult.h"
#include "xfclassname.h"
#include "xfdebugtrace.h"
#include "xfinterfaces.h"

template <typename Class>
HRESULT CreateInstance(IXFFactory* factory, REFIID riid, void** ppv)
{
    try {
        ValidateHRESULT check;
        check = factory == nullptr ? E_INVALIDARG : S_OK;
        check = ppv == nullptr ? E_INVALIDARG : S_OK;
        Class* object = new (std::nothrow) Class(factory);
        if (object == nullptr) {
            XFDebugTrace("CreateInstance", "Unable to allocate %s\n", XFClassName(typeid(Class)).c_str());
            return E_OUTOFMEMORY;
        }
        HRESULT hr = object->QueryInterface(riid, ppv);
        if (FAILED(hr)) {
            XFDebugTrace("CreateInstance", "Unable to obtain interface to %s, deleting object\n", XFClassName(typeid(Class)).c_str());
            delete object;
        }
        return hr;
    } catch (HRESULT caught) {
        XFDebugTrace("CreateInstance", "Caught HRESULT exception: %s: hresult == %ld\n", XFClassName(typeid(Class)).c_str(),
                     static_cast<long>(caught));
        return caught;
    } catch (const std::bad_alloc&) {
        XFDebugTrace("CreateInstance", "Unable to allocate %s\n", XFClassName(typeid(Class)).c_str());
        return E_OUTOFMEMORY;
    } catch (...) {
        XFDebugTrace("CreateInstance", "Caught unexpected exception: %s\n", XFClassName(typeid(Class)).c_str());
        return E_UNEXPECTED;
    }
}
