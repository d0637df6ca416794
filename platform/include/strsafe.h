#pragma once
#include "windows.h"
#include "platform/text/strsafe.h"
