// Locale names ("fr_FR") of Windows language ids and of the user's own locale.
#pragma once

#include "platform/com/hresult.h"
#include "stdstr.h"

// The launcher's own list of names; every id it does not list (1033 included) gives "en_US".
CStdStr LcidToLocaleName(DWORD languageId);
// Language in lower case, "_", country in upper case; the id's listed name when the system
// cannot name the country.
CStdStr GetUserLocaleName();
