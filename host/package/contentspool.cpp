/*
 * Spools part contents into one temporary file and hands ranges of it back, either as a string or
 * as a libzip source. Each Append records where its bytes start, which is the file size before
 * writing, and how many were written. Read and the zip source read back by absolute offset through
 * ReadAt, at most 1 GiB per call. Each zip source gets its own heap state, which libzip frees with
 * ZIP_SOURCE_FREE.
 */
#include "host/package/contentspool.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

#include "platform/com/comptr.h"

namespace host::package {

using platform::pipeline::PartContent;
using platform::pipeline::TemporaryFile;

namespace {

constexpr ULONG kBlockSize = 64 * 1024;

// The state of one libzip source over a spool range.
struct RangeSource {
    const TemporaryFile* file;
    SpoolRange range;
    ULONGLONG position = 0;
    // The error that libzip reads back through ZIP_SOURCE_ERROR. It is initialised in
    // MakeZipSource and finalised on ZIP_SOURCE_FREE.
    zip_error_t error;
};

zip_int64_t RangeSourceCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* source = static_cast<RangeSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN: source->position = 0; return 0;
    case ZIP_SOURCE_READ: {
        ULONGLONG left = source->range.size - source->position;
        // The smallest of what is left, what libzip asked for and 1 GiB. For example, 100 bytes
        // left and a 64 KiB request give 100. Zero tells libzip the range is done.
        ULONG wanted = static_cast<ULONG>(std::min<ULONGLONG>({left, length, 1u << 30}));
        if (wanted == 0) return 0;
        ULONG read = 0;
        HRESULT hr = source->file->ReadAt(source->range.offset + source->position, data, wanted, &read);
        // STAT has already promised range.size bytes, so getting no bytes before that point is
        // reported as a read error, not as an early end.
        if (FAILED(hr) || read == 0) {
            zip_error_set(&source->error, ZIP_ER_READ, EIO);
            return -1;
        }
        source->position += read;
        return read;
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        if (length < sizeof(zip_stat_t)) {
            zip_error_set(&source->error, ZIP_ER_INVAL, 0);
            return -1;
        }
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = source->range.size;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source->error);
        delete source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

}  // namespace

HRESULT ContentSpool::Create(const std::string& directory, std::unique_ptr<ContentSpool>& spool)
{
    spool.reset();
    std::unique_ptr<TemporaryFile> file;
    HRESULT hr = TemporaryFile::Create(directory.empty() ? std::string(".") : directory, file);
    if (FAILED(hr)) return hr;
    spool.reset(new (std::nothrow) ContentSpool(std::move(file)));
    return spool ? S_OK : E_OUTOFMEMORY;
}

HRESULT ContentSpool::Append(const PartContent& content, SpoolRange& range)
{
    // The range starts at the current end of the file and grows only by what was actually
    // appended. On a failure it covers just the bytes written so far.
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
            if (FAILED(hr)) return hr;
            range.size += read;
        }
        // A read of zero bytes also ends the copy, so a stream that never reports end of file
        // cannot loop forever.
        if (endOfFile || read == 0) return S_OK;
    }
}

HRESULT ContentSpool::Append(std::string_view bytes, SpoolRange& range)
{
    range = SpoolRange{_file->Size(), bytes.size()};
    return bytes.empty() ? S_OK : _file->Append(bytes.data(), bytes.size());
}

HRESULT ContentSpool::Read(const SpoolRange& range, std::string& bytes) const
{
    bytes.clear();
    try {
        // Sizing the string first lets an allocation failure come back as E_OUTOFMEMORY instead of
        // escaping the method as an exception.
        bytes.resize(static_cast<std::size_t>(range.size));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    ULONGLONG done = 0;
    while (done < range.size) {
        ULONG wanted = static_cast<ULONG>(std::min<ULONGLONG>(range.size - done, 1u << 30));
        ULONG read = 0;
        HRESULT hr = _file->ReadAt(range.offset + done, bytes.data() + done, wanted, &read);
        if (FAILED(hr)) return hr;
        // No progress before the range is complete means the file is shorter than the range
        // recorded for it.
        if (read == 0) return STG_E_READFAULT;
        done += read;
    }
    return S_OK;
}

zip_source_t* ContentSpool::MakeZipSource(zip_t* archive, const SpoolRange& range) const
{
    auto* state = new (std::nothrow) RangeSource{_file.get(), range};
    if (state == nullptr) {
        zip_error_set(zip_get_error(archive), ZIP_ER_MEMORY, 0);
        return nullptr;
    }
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function(archive, RangeSourceCallback, state);
    // On failure the state is released here; on success libzip frees it through ZIP_SOURCE_FREE.
    if (source == nullptr) {
        zip_error_fini(&state->error);
        delete state;
    }
    return source;
}

}  // namespace host::package
