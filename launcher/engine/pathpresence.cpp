/*
 * A path counts as present when GetFileAttributesA returns any attributes.
 */
#include "pathpresence.h"

bool PathPresent(const PathObject& path) { return GetFileAttributesA(path.GetPath().c_str()) != INVALID_FILE_ATTRIBUTES; }
