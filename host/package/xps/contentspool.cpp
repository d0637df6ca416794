/*
 * Appends part bytes to one scratch file from OpenScratchFile and hands back a SpoolRange of
 * offset and size for each append. Read later fetches a range whole, and ReadPiece fetches it in
 * buffer-sized pieces. Appends always go to the end, so ranges given out earlier stay valid.
 */
#include "host/package/xps/contentspool.h"

#include <algorithm>
#include <new>
#include <vector>

#include "host/package/zip/stagedfile.h"
#include "platform/com/comptr.h"

namespace host::package {

using platform::pipeline::PartContent;
using platform::pipeline::TemporaryFile;

namespace {

constexpr ULONG kBlockSize = 64 * 1024;

}  // namespace

HRESULT ContentSpool::Create(const std::string& directory, std::unique_ptr<ContentSpool>& spool)
{
    // Cleared first, so a failure leaves the caller with no spool.
    spool.reset();
    std::unique_ptr<TemporaryFile> file;
    HRESULT hr = OpenScratchFile(directory, file);
    if (FAILED(hr)) return hr;
    spool.reset(new (std::nothrow) ContentSpool(std::move(file)));
    return spool ? S_OK : E_OUTOFMEMORY;
}

HRESULT ContentSpool::Append(const PartContent& content, SpoolRange& range, bool& writeFailed)
{
    writeFailed = false;
    // The offset is the file size before the copy. The size grows by each block written, so after
    // a failure the range tells how much was copied.
    range = SpoolRange{_file->Size(), 0};
    CComPtr<IPrintReadStream> stream;
    HRESULT hr = content.OpenReadStream(&stream);
    if (FAILED(hr)) return hr;
    std::vector<char> block(kBlockSize);
    for (;;) {
        ULONG read = 0;
        BOOL endOfFile = FALSE;
        hr = stream->ReadBytes(block.data(), kBlockSize, &read, &endOfFile);
        if (FAILED(hr)) return hr;
        if (read > 0) {
            hr = _file->Append(block.data(), read);
            // writeFailed is set only by a spool write; a failed open or read of the content
            // returns with it false.
            writeFailed = FAILED(hr);
            if (FAILED(hr)) return hr;
            range.size += read;
        }
        // Also stops on a zero-byte read, so a stream that never reports its end still ends the
        // loop.
        if (endOfFile || read == 0) return S_OK;
    }
}

HRESULT ContentSpool::Append(std::string_view bytes, SpoolRange& range)
{
    // Empty bytes still get a range (offset at the end, size 0), and nothing is written.
    range = SpoolRange{_file->Size(), bytes.size()};
    return bytes.empty() ? S_OK : _file->Append(bytes.data(), bytes.size());
}

HRESULT ContentSpool::Read(const SpoolRange& range, std::string& bytes) const
{
    bytes.clear();
    try {
        // A huge range can make resize throw bad_alloc, which becomes E_OUTOFMEMORY.
        bytes.resize(static_cast<std::size_t>(range.size));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    ULONGLONG done = 0;
    while (done < range.size) {
        // Each ReadAt is capped at 1 GiB to fit a ULONG: a 2.5 GiB range takes 1 GiB, 1 GiB, then
        // 0.5 GiB.
        ULONG wanted = static_cast<ULONG>(std::min<ULONGLONG>(range.size - done, 1u << 30));
        ULONG read = 0;
        HRESULT hr = _file->ReadAt(range.offset + done, bytes.data() + done, wanted, &read);
        if (FAILED(hr)) return hr;
        // A zero read before the range is complete means the file ended early. It fails as a read
        // fault instead of looping forever.
        if (read == 0) return STG_E_READFAULT;
        done += read;
    }
    return S_OK;
}

HRESULT ContentSpool::ReadPiece(const SpoolRange& range, ULONGLONG offset, std::vector<char>& buffer, std::size_t& read) const
{
    read = 0;
    if (offset >= range.size) return S_OK;
    // Reads the least of what the range has left, the buffer size and 1 GiB. With a range of
    // 100000 bytes, an offset of 65536 and a 65536-byte buffer, it reads 34464.
    const auto wanted = static_cast<ULONG>(std::min<ULONGLONG>({range.size - offset, buffer.size(), 1u << 30}));
    ULONG got = 0;
    HRESULT hr = _file->ReadAt(range.offset + offset, buffer.data(), wanted, &got);
    if (FAILED(hr)) return hr;
    if (got == 0) return STG_E_READFAULT;
    read = got;
    return S_OK;
}

}  // namespace host::package
