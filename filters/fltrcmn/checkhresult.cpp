/*
 * Turns failed HRESULTs into thrown HRESULTs. Construction throws silently, while assignment logs
 * an exit line first.
 */
#include "checkhresult.h"

#include "modulelogger.h"

CheckHRESULT::CheckHRESULT(const HRESULT& hResult) : m_hResult(hResult)
{
    if (FAILED(hResult)) throw hResult;
}

CheckHRESULT& CheckHRESULT::operator=(const HRESULT& hResult)
{
    m_hResult = hResult;
    // The value is stored before the check, so the held value matches the one being thrown.
    if (FAILED(hResult)) {
        ModuleLogger->LogExit(u"CheckHRESULT & CheckHRESULT::operator=(const HRESULT & hResult)", u"Return code 0x%08X\n",
                              hResult);
        throw hResult;
    }
    return *this;
}
