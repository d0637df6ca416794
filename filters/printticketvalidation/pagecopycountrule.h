// The validation rule of every ticket scope: a ticket must not initialise the page copy count.
#pragma once

#include "filterlogger.h"
#include "namespacebindings.h"
#include "schemaelement.h"

// E_FAIL, after two warning lines, when the element is the framework's ParameterInit naming the
// keyword PageCopyCount; S_OK otherwise. Names count by namespace, whatever prefixes the ticket
// declares for them. A failure to count the attributes is thrown.
HRESULT CheckPageCopyCount(const SchemaElement& element, const NamespaceBindings& namespaces, IFilterLogger* logger,
                           const WCHAR* function, const WCHAR* scopeWarning);
