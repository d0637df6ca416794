#include "expandstring.h"

#include <map>
#include <typeindex>
#include <utility>
#include <vector>

#include "nlsfile.h"
#include "systemvariables.h"

namespace {

// A name as one kind of resolver answers it.
using NameKey = std::pair<std::type_index, CStdStr>;

// One expansion together with every expansion nested in it: values expand through the resolver,
// which may expand further values, so this state spans the nested calls of the thread.
struct Expansion {
    int depth = 0;
    std::vector<NameKey> chain;          // names being expanded, outermost first
    std::map<NameKey, CStdStr> values;   // every name looked up, with its answer
    std::size_t source = 0;              // characters of the texts scanned
    std::size_t inserted = 0;            // characters of the values inserted

    bool OnChain(const NameKey& key) const
    {
        for (const NameKey& name : chain)
            if (name == key) return true;
        return false;
    }
    bool Fits(std::size_t more) const { return inserted + more <= kExpansionAllowance + kExpansionGrowth * source; }
};

thread_local Expansion* tExpansion = nullptr;

// Makes an expansion the thread's current one for the outermost call.
class ExpansionScope {
public:
    ExpansionScope() : outer_(tExpansion == nullptr)
    {
        if (outer_) tExpansion = &own_;
    }
    ~ExpansionScope()
    {
        if (outer_) tExpansion = nullptr;
    }
    ExpansionScope(const ExpansionScope&) = delete;
    ExpansionScope& operator=(const ExpansionScope&) = delete;
    Expansion& Current() const { return *tExpansion; }

private:
    bool outer_;
    Expansion own_;
};

}  // namespace

CStdStr Resolver::Lookup(const CStdStr& name) { return NlsFile::GetString(name); }

CStdStr ExpandStringWithResolver(const CStdStr& text, Resolver& resolver)
{
    ExpansionScope scope;
    Expansion& expansion = scope.Current();
    expansion.source += text.size();

    // The result is built piece by piece; inserted values are marked so that the dollar pass
    // takes only dollar signs of the text itself.
    CStdStr result;
    std::vector<bool> fromText;
    auto append = [&](const std::string& piece, bool literal) {
        result += piece;
        fromText.insert(fromText.end(), piece.size(), literal);
    };

    std::size_t position = 0;
    bool expand = expansion.depth < kMaxExpansionDepth;
    while (expand) {
        std::size_t open = text.find('%', position);
        if (open == CStdStr::npos) break;
        std::size_t close = text.find('%', open + 1);
        if (close == CStdStr::npos) break;
        NameKey key(typeid(resolver), text.substr(open + 1, close - open - 1));
        // A name met again inside its own value stays as written, and so does every name once
        // the values inserted outgrow the texts they came from.
        const CStdStr* value = nullptr;
        auto found = expansion.values.find(key);
        if (found != expansion.values.end()) {
            value = &found->second;
        } else if (!expansion.OnChain(key) && expansion.Fits(0)) {
            expansion.chain.push_back(key);
            ++expansion.depth;
            CStdStr answer = resolver.Lookup(key.second);
            --expansion.depth;
            expansion.chain.pop_back();
            value = &expansion.values.emplace(key, std::move(answer)).first->second;
        }
        append(text.substr(position, open - position), true);
        if (value != nullptr && !value->empty() && expansion.Fits(value->size())) {
            expansion.inserted += value->size();
            append(*value, false);
        } else {
            append(text.substr(open, close - open + 1), true);
        }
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
