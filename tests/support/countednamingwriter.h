// A stage's writer for the tests of parts named with a counter ("/<stem>_<n>_<counter>.xaml", as
// the poster's tiles and the pad pages are): the job already has parts, or relationships parts of
// parts, under the names with the counter values `taken`; every other new part is created (as no
// object: the names are what is looked at), and each name asked for is kept.
#pragma once

#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/wide.h"
#include "tests/support/partsonlyconsumer.h"

namespace testsupport {

class CountedNamingWriter final : public PartsOnlyConsumer<> {
public:
    // `failure`, when one, is the answer to every part asked for.
    CountedNamingWriter(const std::string& stem, std::set<long> taken, HRESULT failure = S_OK)
        : _name("/" + stem + R"(_\d+_(-?\d+)\.xaml)"), _taken(std::move(taken)), _failure(failure)
    {
    }

    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        if (ppv != nullptr) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetNewEmptyPart(const OLECHAR* uri, REFIID, IUnknown** part, IPrintWriteStream** stream) override
    {
        *part = nullptr;
        *stream = nullptr;
        const std::string name = platform::text::ToUtf8(uri);
        asked.push_back(name);
        if (FAILED(_failure)) return _failure;
        std::smatch match;
        if (!std::regex_match(name, match, _name)) return E_INVALIDARG;
        return _taken.count(std::stol(match[1].str())) ? HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) : S_OK;
    }

    std::vector<std::string> asked;

private:
    std::regex _name;
    std::set<long> _taken;
    HRESULT _failure;
};

}  // namespace testsupport
