#include "expandstring.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <typeindex>
#include <utility>
#include <vector>

#include "debuglog.h"
#include "nlsfile.h"
#include "systemvariables.h"
#include "textconvert.h"

namespace {

// A name as one kind of resolver answers it.
using NameKey = std::pair<std::type_index, CStdStr>;

// A name met in one expansion. Names that lead back to each other (a cycle) form a group, found
// as the expansion walks them (Tarjan's way: each name's first-met order and the earliest name
// still open that it leads back to). Within a group, references stay as written; only when the
// whole group has been walked are its names closed and their values inserted elsewhere.
struct NameState {
    CStdStr value;           // the expanded value, once its lookup returned
    std::size_t order = 0;   // when it was first met
    std::size_t reaches = 0; // the earliest order of an open name that it leads back to
    bool open = true;        // its group is still being walked
};

// One expansion together with every expansion nested in it: values expand through the resolver,
// which may expand further values, so this state spans the nested calls of the thread.
struct Expansion {
    int depth = 0;
    std::size_t calls = 0;                   // expansions begun, nested ones included
    std::map<NameKey, NameState> names;      // every name looked up, with its value
    std::vector<NameState*> open;            // names whose group is not complete, in first-met order
    std::vector<NameState*> chain;           // names being looked up, outermost first
    std::map<NameKey, CStdStr> variables;    // every $NAME$ asked for (upper case), with its value
    ExpansionWork work;
    bool full = false;     // the ceiling of what is produced was reached: nothing more is inserted
    bool tooDeep = false;  // a reference stayed as written for its depth

    bool Fits(std::size_t more) const { return !full && work.produced + more <= kExpansionCeiling; }

    // The name being looked up leads to `order`: what it leads back to is the earlier of the two.
    void LeadsTo(std::size_t order)
    {
        if (!chain.empty()) chain.back()->reaches = std::min(chain.back()->reaches, order);
    }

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

    // The value a reference to `key` inserts; null when it stays as written. `answer` looks the
    // name up (it may expand further values, each a nested call).
    //
    // A name's value must not depend on what was expanded before it, nor on where the reference
    // stands: so a reference from one name of a cycle to another stays as written, whichever
    // name the walk entered the cycle by. (Leaving only the reference that closes the cycle as
    // written would give each name one value per way into its cycle: a value could not be kept
    // and used again, and names that all refer to each other would cost one expansion per path
    // through them.) A name that refers to itself is such a cycle of one.
    template <typename Answer>
    const CStdStr* Reference(const NameKey& key, Answer answer)
    {
        auto found = names.find(key);
        if (found != names.end()) {
            NameState& met = found->second;
            if (!met.open) return &met.value;
            // Open: it is being looked up, or was within the group being walked, so it leads
            // back to the name being looked up now.
            LeadsTo(met.order);
            return nullptr;
        }
        if (depth >= kMaxExpansionDepth) {
            TooDeep(key.second);
            return nullptr;
        }
        if (!Fits(0)) {
            Stop(key.second, 0);
            return nullptr;
        }
        const std::size_t order = names.size();
        NameState& state = names.emplace(key, NameState{CStdStr(), order, order, true}).first->second;
        open.push_back(&state);
        chain.push_back(&state);
        ++depth;
        state.value = answer();
        --depth;
        chain.pop_back();
        LeadsTo(state.reaches);
        if (state.reaches == order) {
            // The first name of its group: the group is walked whole, its values are final.
            NameState* member = nullptr;
            do {
                member = open.back();
                open.pop_back();
                member->open = false;
            } while (member != &state);
        }
        return state.open ? nullptr : &state.value;
    }

    // The value of a name that its resolver answered (`lookups` counts it) as it stands or
    // expanded on its way.
    template <typename Lookup>
    CStdStr Looked(Lookup lookup)
    {
        ++work.lookups;
        std::size_t callsBefore = calls;
        CStdStr answer = lookup();
        // A value answered as it stands is read here; one expanded on its way was read there.
        if (calls == callsBefore) work.read += answer.size();
        return answer;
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

CStdStr Resolver::Variable(const CStdStr& name) { return Recoded(GetSystemVariable(name), 0, NlsFile::TextCodePage()); }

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
        const CStdStr* value =
            expansion.Reference(key, [&] { return expansion.Looked([&] { return resolver.Lookup(key.second); }); });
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

    CStdStr expanded = ExpandSystemVariablesAt(result, dollars, [&expansion, &resolver](const CStdStr& name) {
        // A resolver answers a variable in its own code page.
        CStdStr upper(name);
        upper.MakeUpper();
        NameKey key(typeid(resolver), std::move(upper));
        auto known = expansion.variables.find(key);
        if (known != expansion.variables.end()) return known->second;
        ++expansion.work.variables;
        CStdStr variable = resolver.Variable(name);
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

namespace {

// The language strings recoded into the system's ANSI code page; system variables as they are.
class AnsiResolver : public Resolver {
public:
    CStdStr Lookup(const CStdStr& name) override { return Recoded(NlsFile::GetString(name), NlsFile::TextCodePage(), 0); }
    CStdStr Variable(const CStdStr& name) override { return GetSystemVariable(name); }
};

}  // namespace

CStdStr ExpandAnsiText(const CStdStr& text)
{
    AnsiResolver resolver;
    return ExpandStringWithResolver(text, resolver);
}

CStdStr ExpandNamedValue(const CStdStr& name, const CStdStr& value, Resolver& resolver)
{
    ExpansionScope scope;
    Expansion& expansion = scope.Current();
    NameKey key(typeid(resolver), name);
    // Asked for by the lookup of this very name (the resolver reads the value and expands it
    // here): its text is expanded as the value of the name being looked up.
    if (!expansion.chain.empty()) {
        auto found = expansion.names.find(key);
        if (found != expansion.names.end() && &found->second == expansion.chain.back()) return ExpandStringWithResolver(value, resolver);
    }
    if (const CStdStr* expanded = expansion.Reference(key, [&] { return expansion.Looked([&] { return ExpandStringWithResolver(value, resolver); }); }))
        return *expanded;
    // A name of a group being walked, or one past a bound: as a reference to it stays.
    return "%" + name + "%";
}

bool IsNotHashPlaceholder(const CStdStr& text)
{
    return !(text.size() >= 2 && text.front() == '#' && text.back() == '#');
}
