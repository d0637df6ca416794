// The poster settings of the page at hand.
#pragma once

#include <windows.h>

struct PosterInfo {
    LONG bCropMarks = 0;      // 1: crop marks (and, with an overlap, overlap marks) on each tile
    LONG nPosterSetting = 1;  // grid side 2, 3 or 4; 1: no poster
    LONG nXPageCount = 1;     // tiles across
    LONG nYPageCount = 1;     // tiles down
    LONG nOverlap = 0;        // overlap of neighbouring tiles in page units (1/96 inch)
};
