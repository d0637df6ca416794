// The module's root factory: every object of the plug-in is created through it.
#pragma once

#include "xfinterfaces.h"

// The root factory's IXFFactory; null until ConfigureFactory has succeeded.
IXFFactory* GetModuleFactory() noexcept;

// Makes the root factory with the plug-in's classes and publishes it. After a failure the partly
// filled factory is gone and none is published, so that the next call tries again.
HRESULT ConfigureFactory();

// Releases the published root factory (at unload).
void ReleaseModuleFactory();
