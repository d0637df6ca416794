/*
 * Tracks open provider handles in a mutex-guarded set. PTOpenProvider allocates a provider and
 * registers its pointer, IsOpenProvider checks that set, and PTCloseProvider removes the pointer
 * before deleting it, so a handle that is not in the set is refused instead of dereferenced.
 */
#include "platform/printticket/providerhandles.h"

#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

#include "platform/printticket/providercalls.h"
#include "platform/text/wide.h"

// A provider only remembers the printer it was opened for: there is no device to ask.
struct HPTPROVIDER__ {
    std::u16string printerName;
};

namespace {
std::mutex registryLock;

std::unordered_set<HPTPROVIDER>& OpenProviders()
{
    // Constructed on first use, inside the function.
    static std::unordered_set<HPTPROVIDER> providers;
    return providers;
}
}  // namespace

bool platform::printticket::IsOpenProvider(HPTPROVIDER provider)
{
    std::lock_guard lock(registryLock);
    return provider != nullptr && OpenProviders().count(provider) != 0;
}

HRESULT PTOpenProvider(const WCHAR* printerName, DWORD version, HPTPROVIDER* provider)
{
    platform::printticket::RecordOpenCall();
    if (provider == nullptr) return E_POINTER;
    *provider = nullptr;
    if (printerName == nullptr || printerName[0] == u'\0' || version != 1) return E_INVALIDARG;
    try {
        // The provider is owned by the unique_ptr until it is registered; if the insert throws
        // bad_alloc, it is freed and *provider stays null.
        auto opened = std::make_unique<HPTPROVIDER__>(HPTPROVIDER__{printerName});
        std::lock_guard lock(registryLock);
        OpenProviders().insert(opened.get());
        *provider = opened.release();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT PTCloseProvider(HPTPROVIDER provider)
{
    std::unique_lock lock(registryLock);
    // Erasing under the lock means a second close of the same handle finds nothing and answers
    // E_HANDLE; the delete happens after removal, outside the lock.
    if (provider == nullptr || OpenProviders().erase(provider) == 0) return E_HANDLE;
    lock.unlock();
    delete provider;
    return S_OK;
}
