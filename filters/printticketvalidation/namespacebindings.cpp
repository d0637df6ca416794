/*
 * Records each prefix's declarations as a stack per prefix and resolves qualified names from
 * attribute values against the innermost declarations. Push and Pop must come in the document's
 * nesting order. Find returns a view into a stored string that stays valid only until that
 * prefix's declarations change.
 */
#include "namespacebindings.h"

namespace {

bool IsXmlSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view TrimXmlSpace(std::u16string_view text)
{
    while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A name part of a qualified name: not empty, no colon, no white space.
bool IsNamePart(std::u16string_view text)
{
    if (text.empty()) return false;
    for (char16_t c : text) {
        if (c == u':' || IsXmlSpace(c)) return false;
    }
    return true;
}

}  // namespace

void NamespaceBindings::Push(std::u16string_view prefix, std::u16string_view uri)
{
    auto binding = _bindings.find(prefix);
    // The entry is created on first use, so a prefix's vector exists only while it has a
    // declaration.
    if (binding == _bindings.end()) binding = _bindings.emplace(std::u16string(prefix), std::vector<std::u16string>()).first;
    binding->second.emplace_back(uri);
}

void NamespaceBindings::Pop(std::u16string_view prefix)
{
    const auto binding = _bindings.find(prefix);
    if (binding == _bindings.end()) return;
    binding->second.pop_back();
    // An emptied entry is erased, which keeps Find from ever calling back() on an empty vector.
    if (binding->second.empty()) _bindings.erase(binding);
}

std::optional<std::u16string_view> NamespaceBindings::Find(std::u16string_view prefix) const
{
    const auto binding = _bindings.find(prefix);
    if (binding == _bindings.end()) return std::nullopt;
    return std::u16string_view(binding->second.back());
}

std::optional<NamespaceBindings::ExpandedName> NamespaceBindings::Resolve(std::u16string_view qualifiedName) const
{
    std::u16string_view text = TrimXmlSpace(qualifiedName);
    std::u16string_view prefix;
    std::u16string_view local = text;
    // Only the first colon splits the name: "a:b:c" gives prefix "a" and local "b:c", which fails
    // as a name part. ":x" fails because its prefix is empty.
    if (std::size_t colon = text.find(u':'); colon != std::u16string_view::npos) {
        prefix = text.substr(0, colon);
        local = text.substr(colon + 1);
        if (!IsNamePart(prefix)) return std::nullopt;
    }
    if (!IsNamePart(local)) return std::nullopt;
    std::optional<std::u16string_view> uri = Find(prefix);
    // An undeclared prefix names nothing; no default namespace means no namespace.
    if (!uri && !prefix.empty()) return std::nullopt;
    return ExpandedName{uri.value_or(std::u16string_view()), local};
}
