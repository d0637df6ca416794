// Small pipeline streams for tests: a read stream over fixed bytes that counts its calls, and a
// write stream that collects what it is given.
#pragma once

#include <filterpipeline.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace testsupport {

// Supplies the IUnknown part of a fake. A query for IUnknown or for Interface itself hands back
// this object as Interface and adds a reference; any other id clears the out pointer and fails.
template <typename Interface>
class RefCounted : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(Interface))) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Reaching zero frees nothing, so an object stays usable after its last Release and tests can
    // read refs to check the balance.
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
};

// Serves data from position, at most chunk bytes per call, and counts each Seek and ReadBytes.
class FakeReadStream final : public RefCounted<IPrintReadStream> {
public:
    explicit FakeReadStream(std::string data) : data(std::move(data)) {}

    HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG* newPosition) override
    {
        ++seeks;
        // Origin picks the base: 0, the current position or the end. For example, with 10 bytes at
        // position 4, moving -3 from the end lands at 7.
        long long base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? static_cast<long long>(position)
                                                                                      : static_cast<long long>(data.size());
        // A target before the start is refused and position stays unchanged; a target past the end
        // is allowed, and the next read then returns nothing.
        if (base + move < 0) return STG_E_INVALIDFUNCTION;
        position = static_cast<std::size_t>(base + move);
        if (newPosition) *newPosition = position;
        return S_OK;
    }
    HRESULT ReadBytes(void* buffer, ULONG size, ULONG* bytesRead, BOOL* endOfFile) override
    {
        ++reads;
        // A position beyond the data leaves 0 bytes available, so the read copies nothing and
        // reports end of file.
        std::size_t available = position < data.size() ? data.size() - position : 0;
        std::size_t count = std::min<std::size_t>({size, available, chunk});
        std::memcpy(buffer, data.data() + position, count);
        position += count;
        if (bytesRead) *bytesRead = static_cast<ULONG>(count);
        // End of file comes with the last bytes, as soon as position reaches the size, not only on
        // a later empty read.
        if (endOfFile) *endOfFile = position >= data.size();
        return S_OK;
    }

    std::string data;
    std::size_t position = 0;
    std::size_t chunk = static_cast<std::size_t>(-1);  // most bytes handed out per read
    int seeks = 0;
    int reads = 0;
};

class FakeWriteStream final : public RefCounted<IPrintWriteStream> {
public:
    HRESULT WriteBytes(const void* buffer, ULONG size, ULONG* written) override
    {
        ++writes;
        // With fail set, the write is refused before anything is appended or written is set.
        if (fail != S_OK) return fail;
        // limit forces short writes: with limit 3, a 10-byte write appends 3 bytes and reports 3
        // written.
        ULONG taken = std::min<ULONG>(size, limit);
        data.append(static_cast<const char*>(buffer), taken);
        if (written) *written = taken;
        return S_OK;
    }
    HRESULT Close() override
    {
        ++closes;
        return S_OK;
    }

    std::string data;
    int writes = 0;
    int closes = 0;
    HRESULT fail = S_OK;
    ULONG limit = 0xFFFFFFFF;  // most bytes taken per write
};

}  // namespace testsupport
