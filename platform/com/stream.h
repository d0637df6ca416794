// The standard stream interfaces and memory-backed streams.
#pragma once

// GNU <fcntl.h> has a macro LOCK_WRITE (flock's old mandatory locks) that would replace the lock
// type's name below, or silently change its value where <fcntl.h> comes later: included first and
// the macro dropped, any later include finds its guard and leaves the name to the stream.
#include <fcntl.h>
#undef LOCK_WRITE

#include <string>

#include "platform/com/unknown.h"

DECLARE_INTERFACE_IID(ISequentialStream, "0C733A30-2A1C-11CE-ADE5-00AA0044773D");
DECLARE_INTERFACE_IID(IStream, "0000000C-0000-0000-C000-000000000046");

enum STREAM_SEEK : DWORD {
    STREAM_SEEK_SET = 0,
    STREAM_SEEK_CUR = 1,
    STREAM_SEEK_END = 2,
};

enum STGTY : DWORD {
    STGTY_STORAGE = 1,
    STGTY_STREAM = 2,
    STGTY_LOCKBYTES = 3,
    STGTY_PROPERTY = 4,
};

enum STATFLAG : DWORD {
    STATFLAG_DEFAULT = 0,
    STATFLAG_NONAME = 1,
};

enum STGM : DWORD {
    STGM_READ = 0x0,
    STGM_WRITE = 0x1,
    STGM_READWRITE = 0x2,
    STGM_SHARE_DENY_NONE = 0x40,
    STGM_SHARE_DENY_READ = 0x30,
    STGM_SHARE_DENY_WRITE = 0x20,
    STGM_SHARE_EXCLUSIVE = 0x10,
};

enum LOCKTYPE : DWORD {
    LOCK_WRITE = 1,
    LOCK_EXCLUSIVE = 2,
    LOCK_ONLYONCE = 4,
};

struct STATSTG {
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

struct ISequentialStream : IUnknown {
    // S_OK when cb bytes were read, S_FALSE when fewer (the end was reached).
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;

protected:
    ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
    virtual HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER libNewSize) = 0;
    virtual HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
    virtual HRESULT Clone(IStream** ppstm) = 0;

protected:
    ~IStream() = default;
};
using LPSTREAM = IStream*;

using HGLOBAL = void*;

// A read-write stream over a growable memory block. The platform's hGlobal argument must be
// null here (the stream owns its memory); fDeleteOnRelease is accepted for compatibility.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm);

namespace platform::com {
// A read-only stream over a copy of the given bytes.
HRESULT CreateStreamOnBytes(const void* data, SIZE_T size, IStream** ppstm);
// Reads a whole stream from its current position to its end.
HRESULT ReadWholeStream(ISequentialStream* stream, std::string& out);
}  // namespace platform::com
