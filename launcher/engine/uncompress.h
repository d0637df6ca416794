// Expansion of compressed setup files (SZDD, the format of the system's expand tool, and
// cabinets holding one file) into a destination folder under the name the file had before
// compression, through a temporary file, with an optional version check against a file already
// there. The setup API is found at run time; the LZ functions are linked.
#pragma once

#include "pathobject.h"
#include "platform/win32/compressedfiles.h"
#include "stdstr.h"

class Uncompress {
public:
    static bool LoadSetupApi();
    // 0 none, 1 SZDD, 2 a cabinet holding one file, 3 a cabinet holding more; -1 on failure.
    static int GetCompressionType(const CStdStr& name);
    // 1 and the full path of the expanded name in out (260 characters); else a negative LZ
    // error (-7 when the type cannot be expanded or a cabinet names its file unsafely).
    static int GetUncompressedName(const CStdStr& source, char* out);
    // True when the target (its folder; its name becomes the expanded name) now holds the
    // expanded file, or when the check kept an equal or newer target. The target is not touched
    // until the expanded file is complete.
    static bool UncompressFile(PathObject& source, PathObject& target, CStdStr& output, bool checkVersions);
};

// LZ paths keep their full length here: nothing to shorten, always true.
bool ShortenPathForLZ(PathObject& path);
INT OpenLZFile(PathObject& path, OFSTRUCT* openFile, WORD style);
// The name of a cabinet's first file, as the cabinet reader gives it; false when the file is not a
// cabinet that opens or the name is unsafe (empty, longer than 255 characters, a separator, a drive, "." or "..").
bool CabinetFileName(const CStdStr& path, CStdStr& name);
