/*
 * Applies the page copy count rule to one element. It looks only at a framework ParameterInit,
 * reads its unqualified name attribute, and compares the resolved namespace and local name with
 * the keyword.
 */
#include "pagecopycountrule.h"

#include "checkhresult.h"
#include "printschemanamespaces.h"

namespace {

constexpr std::u16string_view kParameterInit = u"ParameterInit";
constexpr std::u16string_view kPageCopyCount = u"PageCopyCount";

}  // namespace

HRESULT CheckPageCopyCount(const SchemaElement& element, const NamespaceBindings& namespaces, IFilterLogger* logger,
                           const WCHAR* function, const WCHAR* scopeWarning)
{
    if (element.NamespaceUri() != kPrintSchemaFrameworkNamespace || element.LocalName() != kParameterInit) return S_OK;
    int count = 0;
    CheckHRESULT check;
    check = element.Attributes()->getLength(&count);
    // An element without attributes, or without a readable name attribute, passes the rule.
    if (count == 0) return S_OK;
    const WCHAR* value = nullptr;
    int length = 0;
    if (FAILED(element.Attributes()->getValueFromName(u"", 0, u"name", 4, &value, &length)) || value == nullptr || length < 0)
        return S_OK;
    // Because names are compared by namespace, "k:PageCopyCount" also fails the rule when k is
    // declared as the keywords namespace.
    std::optional<NamespaceBindings::ExpandedName> name = namespaces.Resolve(std::u16string_view(value, static_cast<std::size_t>(length)));
    if (!name || name->namespaceUri != kPrintSchemaKeywordsNamespace || name->localName != kPageCopyCount) return S_OK;
    logger->LogWarning(function, scopeWarning);
    logger->LogWarning(function, u"   psk:PageCopyCount found");
    return E_FAIL;
}
