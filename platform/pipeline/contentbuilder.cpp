/*
 * Gathers a part's content while it is being written, keeping bytes in a string until the spill
 * threshold is passed. Beyond that it writes them through a temporary file, still batching small
 * writes in the same string. Append is called any number of times, and then Finish turns the
 * result into memory or file content. Any failure is stored in _failure and returned by every
 * later call.
 */
#include "platform/pipeline/contentbuilder.h"

#include <new>
#include <stdexcept>

#include "platform/pipeline/filecontent.h"
#include "platform/pipeline/memorycontent.h"

namespace platform::pipeline {

namespace {
// Once spilled, small writes are gathered up to this size before they go to the file.
constexpr std::size_t kFileBlock = 64 * 1024;
}  // namespace

ContentBuilder::ContentBuilder(ContentOptionsPtr options) : _options(options ? std::move(options) : DefaultContentOptions())
{
}

HRESULT ContentBuilder::Append(const void* data, std::size_t size)
{
    if (FAILED(_failure)) return _failure;
    if (size == 0) return S_OK;
    try {
        // With the default 1 MiB threshold, holding 1,000,000 bytes and appending 100,000 more
        // passes the limit, so all of the buffered bytes move to the file first.
        if (_file == nullptr && _memory.size() + size > _options->spillThreshold) {
            _failure = Spill();
            if (FAILED(_failure)) return _failure;
        }
        // After a spill, small writes collect in _memory until the next one would pass 64 KiB;
        // then the buffer is written out.
        if (_file != nullptr && _memory.size() + size > kFileBlock) {
            _failure = Flush();
            // A write of at least one block skips the buffer and goes straight to the file, after
            // the pending bytes so the order is kept.
            if (SUCCEEDED(_failure) && size >= kFileBlock) _failure = _file->Append(data, size);
            else if (SUCCEEDED(_failure)) _memory.append(static_cast<const char*>(data), size);
            return _failure;
        }
        _memory.append(static_cast<const char*>(data), size);
    } catch (const std::bad_alloc&) {
        // Failing to grow the buffer becomes a lasting E_OUTOFMEMORY, like a file failure.
        _failure = E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        _failure = E_OUTOFMEMORY;
    }
    return _failure;
}

HRESULT ContentBuilder::Spill()
{
    HRESULT hr = _options->openSpillFile ? _options->openSpillFile(_file) : TemporaryFile::Create(_options->spillDirectory, _file);
    if (SUCCEEDED(hr) && _file == nullptr) hr = E_UNEXPECTED;
    if (FAILED(hr)) {
        _file.reset();
        return hr;
    }
    hr = Flush();
    // Returns the capacity that the pre-spill buffer reached, which can be up to the threshold.
    _memory.shrink_to_fit();  // the bytes now live in the file
    return hr;
}

HRESULT ContentBuilder::Flush()
{
    if (_memory.empty()) return S_OK;
    HRESULT hr = _file->Append(_memory.data(), _memory.size());
    _memory.clear();
    return hr;
}

HRESULT ContentBuilder::Finish(ContentPtr& content)
{
    content.reset();
    if (FAILED(_failure)) return _failure;
    try {
        if (_file == nullptr) {
            content = MakeMemoryContent(std::move(_memory));
            // Assigning an empty string leaves the builder empty, since a moved-from string has no
            // guaranteed contents.
            _memory = std::string();
            return S_OK;
        }
        _failure = Flush();
        if (FAILED(_failure)) return _failure;
        content = std::make_shared<FileContent>(std::move(_file));
    } catch (const std::bad_alloc&) {
        _failure = E_OUTOFMEMORY;
    }
    return _failure;
}

}  // namespace platform::pipeline
