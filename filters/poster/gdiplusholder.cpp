/*
 * Starts GDI+ on construction and shuts it down on destruction only when startup succeeded.
 */
#include "gdiplusholder.h"

GDIPlus::GDIPlus()
{
    Gdiplus::GdiplusStartupInput input;
    m_status = Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
}

GDIPlus::~GDIPlus()
{
    if (m_status == Gdiplus::Ok) Gdiplus::GdiplusShutdown(m_token);
    m_token = 0;
    m_status = Gdiplus::GdiplusNotInitialized;
}
