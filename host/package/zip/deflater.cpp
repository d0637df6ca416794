#include "host/package/zip/deflater.h"

#include <zlib.h>

#include <climits>
#include <new>

namespace host::package {

namespace {

// zlib's own window and memory settings; a negative window is raw deflate.
constexpr int kWindowBits = -MAX_WBITS;
constexpr int kMemoryLevel = 8;

}  // namespace

Deflater::Deflater() = default;

Deflater::~Deflater()
{
    if (_made) deflateEnd(_stream.get());
}

HRESULT Deflater::Start(int level)
{
    if (!_stream) {
        _stream.reset(new (std::nothrow) z_stream_s{});
        if (!_stream) return E_OUTOFMEMORY;
    }
    if (!_made) {
        const int made = deflateInit2(_stream.get(), level, Z_DEFLATED, kWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY);
        if (made == Z_STREAM_ERROR) return E_FAIL;
        if (made != Z_OK) return E_OUTOFMEMORY;
        _made = true;
        _level = level;
        return S_OK;
    }
    // A reset stream set to another level deflates as one made at that level.
    if (deflateReset(_stream.get()) != Z_OK) return E_FAIL;
    if (level != _level) {
        if (deflateParams(_stream.get(), level, Z_DEFAULT_STRATEGY) != Z_OK) return E_FAIL;
        _level = level;
    }
    return S_OK;
}

std::size_t Deflater::WholeBound(std::size_t size)
{
    // zlib's bound for any stream settings.
    return deflateBound(nullptr, static_cast<uLong>(size));
}

HRESULT Deflater::DeflateWhole(int level, const unsigned char* input, std::size_t size, unsigned char* output, std::size_t& produced)
{
    produced = 0;
    if (size > UINT_MAX / 2) return E_INVALIDARG;
    HRESULT hr = Start(level);
    if (FAILED(hr)) return hr;
    z_stream_s& stream = *_stream;
    stream.next_in = const_cast<unsigned char*>(input);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = output;
    stream.avail_out = static_cast<uInt>(WholeBound(size));
    // With room for the bound, one call deflates it all.
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) return E_FAIL;
    produced = WholeBound(size) - stream.avail_out;
    return S_OK;
}

}  // namespace host::package
