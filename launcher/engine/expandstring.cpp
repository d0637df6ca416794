#include "expandstring.h"

#include <map>
#include <vector>

#include "nlsfile.h"
#include "systemvariables.h"

namespace {

// Expansion depth of the calling thread: values expand through the resolver, which may expand
// further values, so the limit spans the nested calls.
thread_local int tDepth = 0;

class DepthGuard {
public:
    DepthGuard() { ++tDepth; }
    ~DepthGuard() { --tDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

}  // namespace

CStdStr Resolver::Lookup(const CStdStr& name) { return NlsFile::GetString(name); }

CStdStr ExpandStringWithResolver(const CStdStr& text, Resolver& resolver)
{
    // The result is built piece by piece; inserted values are marked so that the dollar pass
    // takes only dollar signs of the text itself.
    CStdStr result;
    std::vector<bool> fromText;
    auto append = [&](const std::string& piece, bool literal) {
        result += piece;
        fromText.insert(fromText.end(), piece.size(), literal);
    };

    std::map<CStdStr, CStdStr> known;
    std::size_t position = 0;
    bool expand = tDepth < kMaxExpansionDepth;
    while (expand) {
        std::size_t open = text.find('%', position);
        if (open == CStdStr::npos) break;
        std::size_t close = text.find('%', open + 1);
        if (close == CStdStr::npos) break;
        CStdStr name = text.substr(open + 1, close - open - 1);
        auto found = known.find(name);
        if (found == known.end()) {
            DepthGuard deeper;
            found = known.emplace(name, resolver.Lookup(name)).first;
        }
        append(text.substr(position, open - position), true);
        if (found->second.empty()) append(text.substr(open, close - open + 1), true);
        else append(found->second, false);
        position = close + 1;
    }
    append(text.substr(position), true);
    return ExpandSystemVariablesOf(result, fromText);
}

CStdStr ExpandString(const CStdStr& text)
{
    Resolver resolver;
    return ExpandStringWithResolver(text, resolver);
}

bool IsNotHashPlaceholder(const CStdStr& text)
{
    return !(text.size() >= 2 && text.front() == '#' && text.back() == '#');
}
