// The process-wide OS facts follow a test's profile: build this before the ScopedProfile (and
// call RefreshOSInfo once the profile is set); at its end the facts are found again.
#pragma once

#include "osinfo.h"

struct OSInfoFollowsProfile {
    ~OSInfoFollowsProfile() { RefreshOSInfo(); }
};
