// The boundary of every discard manager operation: the three sets of exception lines, and the
// catch that logs what was thrown (an HRESULT, a CXDException, anything else) and answers its
// HRESULT.
#pragma once

#include "methodlog.h"
#include "xdexception.h"

struct FrameExceptionTexts {
    const WCHAR* hresult;
    const WCHAR* xdException;
    const WCHAR* unexpected;
    bool unexpectedCarriesHResult;
};

inline constexpr FrameExceptionTexts kFrameTextsA{u"EXCEPTION HRESULT = 0x%08X caught at %d of %s",
                                                  u"XD EXCEPTION - HRESULT = 0x%08X caught at %d of %s",
                                                  u"EXCEPTION <***UNEXPECTED***> caught at %d of %s", false};
inline constexpr FrameExceptionTexts kFrameTextsAWithLineFeed{u"EXCEPTION HRESULT = 0x%08X caught at %d of %s",
                                                              u"XD EXCEPTION - HRESULT = 0x%08X caught at %d of %s\n",
                                                              u"EXCEPTION <***UNEXPECTED***> caught at %d of %s", false};
inline constexpr FrameExceptionTexts kFrameTextsB{u" EXCEPTION HRESULT = 0x%08X caught at %d of %s",
                                                  u" XD EXCEPTION - HRESULT = 0x%08X caught at %d of %s",
                                                  u" EXCEPTION <***UNEXPECTED***> caught at %d of %s", false};
inline constexpr FrameExceptionTexts kFrameTextsC{u"EXCEPTION HRESULT = 0x%08X caught at %d of %s",
                                                  u"EXCEPTION (CXDException) HRESULT = 0x%08X caught at %d of %s",
                                                  u"EXCEPTION (UNEXPECTED) HRESULT = 0x%08X caught at %d of %s", true};

// Called inside a catch (...) clause: classifies the exception in flight, logs it and answers its
// HRESULT (E_UNEXPECTED for one that carries none).
inline HRESULT LogFrameException(const FrameExceptionTexts& texts, const WCHAR* name, int line, const WCHAR* file)
{
    try {
        throw;
    } catch (HRESULT hr) {
        ModuleLogger->LogException(name, texts.hresult, hr, line, file);
        return hr;
    } catch (const CXDException& e) {
        ModuleLogger->LogException(name, texts.xdException, e.GetHResult(), line, file);
        return e.GetHResult();
    } catch (...) {
        if (texts.unexpectedCarriesHResult) {
            ModuleLogger->LogException(name, texts.unexpected, E_UNEXPECTED, line, file);
        } else {
            ModuleLogger->LogException(name, texts.unexpected, line, file);
        }
        return E_UNEXPECTED;
    }
}

#define DISCARD_FRAME_CATCH(texts, name, hr) \
    catch (...) { hr = LogFrameException(texts, name, __LINE__, WIDE_FILE); }

inline constexpr const WCHAR* kFrameExitFormat = u"return code 0x%08X";
inline constexpr const WCHAR* kFrameExitIndentedFormat = u"  return code 0x%08X";

inline HRESULT LogFrameExit(const WCHAR* name, HRESULT hr, const WCHAR* format = kFrameExitFormat)
{
    ModuleLogger->LogExit(name, format, hr);
    return hr;
}
