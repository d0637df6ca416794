/*
 * Writes parts held in memory to a new ZIP through libzip. Each part becomes a buffer source added
 * under its name and is optionally switched to stored, and the file is written when the archive is
 * closed. Any failure discards the whole archive, so only a complete archive is written.
 */
#include "bench/zipofparts.h"

#include <zip.h>

namespace bench {

bool WriteZip(const std::string& path, const Parts& parts, std::string& error, PartCompression compression)
{
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    for (const auto& [name, bytes] : parts) {
        // With freep 0, libzip neither copies nor frees the bytes, so parts must stay unchanged
        // until zip_close below reads them.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = source == nullptr ? -1 : zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        // Once added, the source belongs to the archive, which zip_discard frees.
        if (index < 0 || (compression == PartCompression::Stored &&
                          zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)) {
            // Only a source that zip_file_add did not take over is freed here.
            if (source != nullptr && index < 0) zip_source_free(source);
            error = "cannot add " + name + " to " + path;
            zip_discard(archive);
            return false;
        }
    }
    // zip_close reads the buffers and writes the file. On failure the archive stays open, so it is
    // discarded.
    if (zip_close(archive) != 0) {
        error = "cannot write " + path;
        zip_discard(archive);
        return false;
    }
    return true;
}

}  // namespace bench
