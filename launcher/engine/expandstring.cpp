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
    std::size_t calls = 0;                   // expansions begun, nested ones included
    std::vector<NameKey> chain;              // names being expanded, outermost first
    std::map<NameKey, CStdStr> values;       // every name looked up, with its answer
    std::map<CStdStr, CStdStr> variables;    // every $NAME$ asked for (upper case), with its value
    ExpansionWork work;

    bool OnChain(const NameKey& key) const
    {
        for (const NameKey& name : chain)
            if (name == key) return true;
        return false;
    }
    bool Fits(std::size_t more) const { return work.produced + more <= kExpansionAllowance + kExpansionGrowth * work.read; }
};

thread_local Expansion* tExpansion = nullptr;
thread_local ExpansionWork tLastWork;

// Makes an expansion the thread's current one for the outermost call.
class ExpansionScope {
public:
    ExpansionScope() : outer_(tExpansion == nullptr)
    {
        if (outer_) tExpansion = &own_;
    }
    ~ExpansionScope()
    {
        if (!outer_) return;
        tLastWork = own_.work;
        tExpansion = nullptr;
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

ExpansionWork LastExpansionWork() { return tLastWork; }

CStdStr ExpandStringWithResolver(const CStdStr& text, Resolver& resolver)
{
    ExpansionScope scope;
    Expansion& expansion = scope.Current();
    ++expansion.calls;
    expansion.work.read += text.size();

    // The result is built piece by piece; the dollar signs of the text itself are noted, so that
    // the dollar pass takes only those, never one of an inserted value.
    CStdStr result;
    std::vector<std::size_t> dollars;
    auto copyText = [&](std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count; ++i)
            if (text[i] == '$') dollars.push_back(result.size() + i - from);
        result.append(text, from, count);
        expansion.work.produced += count;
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
        // the expansion has produced its share of what it read or looked up its share of names.
        const CStdStr* value = nullptr;
        auto found = expansion.values.find(key);
        if (found != expansion.values.end()) {
            value = &found->second;
        } else if (!expansion.OnChain(key) && expansion.Fits(0) && expansion.work.lookups < kMaxExpansionLookups) {
            ++expansion.work.lookups;
            expansion.chain.push_back(key);
            ++expansion.depth;
            std::size_t callsBefore = expansion.calls;
            CStdStr answer = resolver.Lookup(key.second);
            --expansion.depth;
            expansion.chain.pop_back();
            // A value answered as it stands is read here; one expanded on its way was read there.
            if (expansion.calls == callsBefore) expansion.work.read += answer.size();
            value = &expansion.values.emplace(key, std::move(answer)).first->second;
        }
        copyText(position, open - position);
        if (value != nullptr && !value->empty() && expansion.Fits(value->size())) {
            result += *value;
            expansion.work.produced += value->size();
        } else {
            copyText(open, close - open + 1);
        }
        position = close + 1;
    }
    copyText(position, text.size() - position);
    if (dollars.size() < 2) return result;

    CStdStr expanded = ExpandSystemVariablesAt(result, dollars, [&expansion](const CStdStr& name) {
        CStdStr key(name);
        key.MakeUpper();
        auto known = expansion.variables.find(key);
        if (known != expansion.variables.end()) return known->second;
        ++expansion.work.variables;
        CStdStr variable = GetSystemVariable(name);
        return expansion.variables.emplace(std::move(key), std::move(variable)).first->second;
    });
    expansion.work.produced += expanded.size();
    return expanded;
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
