#include "expandstring.h"

#include <cstring>
#include <map>
#include <typeindex>
#include <utility>
#include <vector>

#include "debuglog.h"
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
    bool full = false;     // the ceiling of what is produced was reached: nothing more is inserted
    bool tooDeep = false;  // a reference stayed as written for its depth

    bool OnChain(const NameKey& key) const
    {
        for (const NameKey& name : chain)
            if (name == key) return true;
        return false;
    }
    bool Fits(std::size_t more) const { return !full && work.produced + more <= kExpansionCeiling; }

    // Each ceiling is logged once per expansion, with the reference where it stopped.
    void Stop(const CStdStr& name, std::size_t more)
    {
        if (full) return;
        full = true;
        LogRecord(__LINE__, ".\\ExpandString", "ExpandStringWithResolver", kLogError,
                  "Expansion stopped at %%%s%% (depth %d): %zu characters produced, %zu more would pass the ceiling of %zu; "
                  "this and later references stay as written.",
                  name, depth, work.produced, more, kExpansionCeiling);
    }
    void TooDeep(const CStdStr& name)
    {
        if (tooDeep) return;
        tooDeep = true;
        LogRecord(__LINE__, ".\\ExpandString", "ExpandStringWithResolver", kLogError,
                  "Expansion left %%%s%% as written: references lead deeper than %d names.", name, kMaxExpansionDepth);
    }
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
    // the dollar pass takes only those, never one of an inserted value. Each piece is searched
    // alone: a search to the end of the text at every piece would cost its length each time.
    CStdStr result;
    std::vector<std::size_t> dollars;
    auto copyText = [&](std::size_t from, std::size_t count) {
        const char* begin = text.data() + from;
        const char* end = begin + count;
        for (const char* at = begin; (at = static_cast<const char*>(std::memchr(at, '$', static_cast<std::size_t>(end - at)))) != nullptr; ++at)
            dollars.push_back(result.size() + static_cast<std::size_t>(at - begin));
        result.append(text, from, count);
        expansion.work.produced += count;
    };

    std::size_t position = 0;
    for (;;) {
        std::size_t open = text.find('%', position);
        if (open == CStdStr::npos) break;
        std::size_t close = text.find('%', open + 1);
        if (close == CStdStr::npos) break;
        NameKey key(typeid(resolver), text.substr(open + 1, close - open - 1));
        const CStdStr* value = nullptr;
        auto found = expansion.values.find(key);
        if (found != expansion.values.end()) {
            value = &found->second;
        } else if (expansion.OnChain(key)) {
            // A name met again inside its own value stays as written.
        } else if (expansion.depth >= kMaxExpansionDepth) {
            expansion.TooDeep(key.second);
        } else if (!expansion.Fits(0)) {
            expansion.Stop(key.second, 0);
        } else {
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
            if (value != nullptr && !value->empty()) expansion.Stop(key.second, value->size());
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
    // The text was counted as it was built; what the variables add is new.
    if (expanded.size() > result.size()) expansion.work.produced += expanded.size() - result.size();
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
