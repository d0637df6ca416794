// The search for the installation media: a folder holding "install\config\product.ini" whose
// product prefix matches, near the program, in registry values, below Program Files or on a CD.
#pragma once

#include "stdstr.h"

// The media root below which the marker file sits.
inline const char* const kMediaMarker = "install\\config\\product.ini";

// A media root named by an HKLM value (";"-separated folders or a multi-string), found by
// walking up from each folder; empty when none.
CStdStr checkSourceFromRegistry(const CStdStr& key, const CStdStr& valueName, const CStdStr& prefix);
// The first of: two levels above the program's folder, the registry's installation sources,
// "DevicePath", the product keys, the co-installer folder of the INF, a CD-ROM drive; empty when
// none holds the media.
CStdStr FindSourceRoot(const CStdStr& infPath, const CStdStr& prefix);
CStdStr FindCoInstallerFolder(const CStdStr& infPath);
// "E:" for the first CD-ROM drive holding the media, else empty.
CStdStr FindProductCdDrive();
