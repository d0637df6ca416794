// Marks the two entry points of a plug-in; everything else in a plug-in stays hidden.
#pragma once

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
