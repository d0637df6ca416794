// The namespace prefixes in scope while a document is read, from its prefix-mapping events, for
// resolving qualified names written in attribute values.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class NamespaceBindings {
public:
    // A declaration that comes into scope (an empty prefix: the default namespace).
    void Push(std::u16string_view prefix, std::u16string_view uri);
    // The innermost declaration of the prefix goes out of scope.
    void Pop(std::u16string_view prefix);

    // The namespace that the prefix stands for now; none when it is not declared.
    std::optional<std::u16string_view> Find(std::u16string_view prefix) const;

    struct ExpandedName {
        std::u16string_view namespaceUri;  // empty: no namespace
        std::u16string_view localName;
    };
    // "prefix:local" (or "local", in the default namespace) with the namespace in scope; none when
    // the text is no qualified name or its prefix is not declared. XML white space around it is
    // ignored.
    std::optional<ExpandedName> Resolve(std::u16string_view qualifiedName) const;

private:
    // Each prefix with its declarations in scope, innermost last: a declaration comes and goes in
    // a time that does not grow with how many others are in scope, however many an element has.
    std::map<std::u16string, std::vector<std::u16string>, std::less<>> _bindings;
};
