// The boundary of every discard manager operation: the three sets of exception lines, and the
// catch that logs what was thrown (an HRESULT, a CXDException, anything else) and answers its
// HRESULT.
#pragma once

#include "methodlog.h"

// Sets of texts and a catch macro give each discard manager method the same ending. The try block
// is followed by DISCARD_FRAME_CATCH, which fills hr from whatever was thrown, and the method
// returns through LogFrameExit, which logs hr and hands it back unchanged. Each text set holds the
// formats for a thrown HRESULT, a CXDException and anything else, plus a flag passed to
// CATCH_CLASSIFIED.
inline constexpr CaughtExceptionTexts kFrameTextsA{u"EXCEPTION HRESULT = 0x%08X caught at %d of %s",
                                                   u"XD EXCEPTION - HRESULT = 0x%08X caught at %d of %s",
                                                   u"EXCEPTION <***UNEXPECTED***> caught at %d of %s", false};
// Same as kFrameTextsA, except that the CXDException line ends with a line feed.
inline constexpr CaughtExceptionTexts kFrameTextsAWithLineFeed{u"EXCEPTION HRESULT = 0x%08X caught at %d of %s",
                                                               u"XD EXCEPTION - HRESULT = 0x%08X caught at %d of %s\n",
                                                               u"EXCEPTION <***UNEXPECTED***> caught at %d of %s", false};
// Same wording as kFrameTextsA, with each line indented by one blank.
inline constexpr CaughtExceptionTexts kFrameTextsB{u" EXCEPTION HRESULT = 0x%08X caught at %d of %s",
                                                   u" XD EXCEPTION - HRESULT = 0x%08X caught at %d of %s",
                                                   u" EXCEPTION <***UNEXPECTED***> caught at %d of %s", false};
// Words the exception kinds differently, and is the only set with its flag true.
inline constexpr CaughtExceptionTexts kFrameTextsC{u"EXCEPTION HRESULT = 0x%08X caught at %d of %s",
                                                   u"EXCEPTION (CXDException) HRESULT = 0x%08X caught at %d of %s",
                                                   u"EXCEPTION (UNEXPECTED) HRESULT = 0x%08X caught at %d of %s", true};

#define DISCARD_FRAME_CATCH(texts, name, hr) CATCH_CLASSIFIED(texts, name, hr)

inline constexpr const WCHAR* kFrameExitFormat = u"return code 0x%08X";
inline constexpr const WCHAR* kFrameExitIndentedFormat = u"  return code 0x%08X";

// Returning hr lets a method end with return LogFrameExit(name, hr); format defaults to the
// unindented exit line.
inline HRESULT LogFrameExit(const WCHAR* name, HRESULT hr, const WCHAR* format = kFrameExitFormat)
{
    ModuleLogger->LogExit(name, format, hr);
    return hr;
}
