/*
 * Adapts an EntryContent to libzip's callback source interface. NewLazySource allocates a
 * SourceState for each source and gives it to libzip, which frees it through ZIP_SOURCE_FREE.
 * Open, read and close are forwarded to the content. The bytes counted during reading give the
 * entry's size once one full read has been done, and STAT reports that size.
 */
#include "bench/lazyzipsource.h"

#include <cstring>

namespace bench {
namespace {

struct SourceState {
    std::unique_ptr<EntryContent> content;
    std::int64_t mtime = 0;
    std::int64_t bytesRead = 0;
    bool finished = false;  // one full read done: its size is then known
    std::int64_t size = -1;
    zip_error_t error;
};

// A single string serves every source; each failure replaces the previous message.
std::string lastFailure;

zip_int64_t Fail(SourceState& state, const std::string& message)
{
    lastFailure = message;
    zip_error_set(&state.error, ZIP_ER_READ, 0);
    return -1;
}

zip_int64_t Callback(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto& state = *static_cast<SourceState*>(userdata);
    switch (command) {
    case ZIP_SOURCE_OPEN: {
        // libzip may open an entry again, so the count restarts on each open.
        state.bytesRead = 0;
        std::string message;
        if (!state.content->Open(message)) {
            return Fail(state, message);
        }
        return 0;
    }
    case ZIP_SOURCE_READ: {
        std::string message;
        const std::int64_t n = state.content->Read(data, length, message);
        if (n < 0) {
            return Fail(state, message);
        }
        // The end of data is reached with bytesRead already complete, so it becomes the size
        // before the 0 is added.
        if (n == 0) {
            state.finished = true;
            state.size = state.bytesRead;
        }
        state.bytesRead += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        state.content->Close();
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        // The entry is declared stored and unencrypted, so libzip treats the bytes as plain input
        // and does the compressing itself.
        stat->valid |= ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        stat->mtime = static_cast<time_t>(state.mtime);
        stat->comp_method = ZIP_CM_STORE;
        stat->encryption_method = ZIP_EM_NONE;
        // A size of -1, before a full read and with no known size, leaves ZIP_STAT_SIZE unset.
        const std::int64_t size = state.finished ? state.size : state.content->KnownSize();
        if (size >= 0) {
            stat->size = static_cast<zip_uint64_t>(size);
            stat->valid |= ZIP_STAT_SIZE;
        }
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&state.error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&state.error);
        // The state was allocated in NewLazySource, and once a source exists it is deleted only
        // here.
        delete &state;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&state.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

}  // namespace

std::string LastLazySourceFailure()
{
    return lastFailure;
}

zip_source_t* NewLazySource(zip_t* archive, std::unique_ptr<EntryContent> content, std::int64_t mtime)
{
    auto* state = new SourceState;
    state->content = std::move(content);
    state->mtime = mtime;
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function(archive, Callback, state);
    // When libzip refuses, it owns nothing, so the state and the content it holds are destroyed
    // here.
    if (source == nullptr) {
        zip_error_fini(&state->error);
        delete state;
    }
    return source;
}

}  // namespace bench
