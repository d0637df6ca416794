// Class ids under which the framework's own classes are registered with a factory.
#pragma once

#include <objbase.h>

// Not a new object: the module's logger, answered for the asked interface.
DEFINE_CLSID(XFModuleLogger, "EA01CB33-3014-462F-B100-9E1B91BB64C2");
// A factory whose parent is the factory asked.
DEFINE_CLSID(XFFactory, "BD78D2BA-79C7-49FC-B01F-94CD4AEFEC3E");
DEFINE_CLSID(XFPrintTicketManager, "C97D2944-25E2-49EB-BB1F-810BDD04F6FF");
