// The tags of an HTML text as the toolkit's own parser nests them, to check that what the screens
// hand it nests only as deep as was counted. Only for texts that nest shallowly: the toolkit's
// parser recurses along the nesting.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ToolkitTree {
  int depth = 0;          // the deepest nesting of tags that hold others (what the parser recurses along)
  int listDepth = 0;      // the deepest nesting of lists (UL, OL)
  std::size_t tags = 0;
  // Tags that the parser found no end tag for, by their upper-case names.
  std::vector<std::string> withoutEnd;
};

ToolkitTree ReadToolkitTree(const std::string& utf8);
