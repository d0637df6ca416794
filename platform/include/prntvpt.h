// The print-ticket provider: <prntvpt.h> of this platform layer.
#pragma once
#include "objbase.h"
#include "platform/printticket/printticketprovider.h"
