// Keeps the graphics API started for as long as the filter lives.
#pragma once

#include <gdiplus.h>

class GDIPlus {
public:
    GDIPlus();
    GDIPlus(const GDIPlus&) = delete;
    GDIPlus& operator=(const GDIPlus&) = delete;
    virtual ~GDIPlus();

private:
    ULONG_PTR m_token = 0;
    Gdiplus::Status m_status = Gdiplus::GdiplusNotInitialized;
};
