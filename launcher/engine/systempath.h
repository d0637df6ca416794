// Well-known folders by number: the program's own folder and the media root above it, Windows,
// system, fonts, temporary, INF and driver-cache folders, the spooler's folders, shell folders
// from the registry and the system's driver cabinet.
#pragma once

#include "pathobject.h"

// Path codes.
enum SystemPathCode {
    kPathMediaRoot = 0,          // two levels above the program's folder; no file name
    kPathCommonFiles = 1,
    kPathCurrent = 2,
    kPathDesktop = 3,            // flag: all users
    kPathDriverCab = 4,          // directory and file name
    kPathDriverCache = 5,
    kPathDriverCacheI386 = 6,
    kPathDriverCacheAmd64 = 7,
    kPathDriverCacheX64 = 8,
    kPathFonts = 9,
    kPathProgram = 10,           // no file name
    kPathPrinterDriver = 11,
    kPathPrinterDriverMultiOs = 12,
    kPathPrintProcessor = 13,
    kPathProgramFiles = 14,
    kPathSendTo = 15,
    kPathSpoolerDrivers2 = 16,   // the printer-driver folder, two levels up on NT
    kPathSpoolerDrivers1 = 17,   // one level up on NT
    kPathPrograms = 18,          // flag: all users
    kPathSystem = 19,
    kPathInf = 20,
    kPathWindowsDrive = 21,
    kPathTemp = 22,
    kPathWindows = 23,
    kPathWin40 = 24,
    kPathPrinterDriver3 = 25,
    kPathPrinterDriver2 = 26,
    kPathCommonAppData = 27,
    kPathMediaRoot2 = 28,
    kPathDocuments = 29,
    kPathAllUsersProfile = 30,
};

class SystemPath : public PathObject {
public:
    explicit SystemPath(int code, bool allUsers = false);

    // Replaces the directory part (codes 0, 10 and 28 also empty the file name, code 4 sets it);
    // an unknown code changes nothing and is logged.
    void SetPath(int code, bool allUsers = false);

private:
    void SetDriverCab();
};
