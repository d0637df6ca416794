#include "themebuttonmargins.h"

// The desktop's default theme gives a push button a one-pixel border and a padding of 4 pixels
// above and below and 8 pixels left and right.
ButtonMargins ThemeButtonMargins() { return ButtonMargins{9, 5, 9, 5}; }
