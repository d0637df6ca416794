// The space the desktop theme keeps between a push button's outer edge and its content.
#pragma once

struct ButtonMargins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The theme's border plus padding of a push button.
ButtonMargins ThemeButtonMargins();
