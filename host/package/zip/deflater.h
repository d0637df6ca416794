// One raw deflate stream (no zlib or gzip wrapper), as ZIP entries hold their data, kept from
// entry to entry: made at the first entry, reset for each next one and set to that entry's level.
// The entries it deflates come out byte for byte as a stream made for each of them would make
// them, however their bytes are handed in.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/com/hresult.h"

struct z_stream_s;

namespace host::package {

class Deflater {
public:
    Deflater();
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Ready for an entry at zlib's `level`; E_OUTOFMEMORY when the stream cannot be made, E_FAIL
    // for a level zlib refuses.
    HRESULT Start(int level);
    // The stream for deflate(), between Start and the end of the entry.
    z_stream_s& Stream() { return *_stream; }

    // A whole entry of `size` bytes at `level`, into `output`, which has room for
    // `WholeBound(size)` bytes; `produced` is what it holds then.
    HRESULT DeflateWhole(int level, const unsigned char* input, std::size_t size, unsigned char* output, std::size_t& produced);
    // The room DeflateWhole needs for `size` bytes, whatever the level.
    static std::size_t WholeBound(std::size_t size);

private:
    std::unique_ptr<z_stream_s> _stream;
    bool _made = false;
    int _level = 0;
};

}  // namespace host::package
