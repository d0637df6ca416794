/*
 * Copies a ZIP file into a new one through libzip, entry by entry. Each input entry becomes an
 * InflatedEntry wrapped in a lazy source and is added under the same name and modification time,
 * set to deflate at `level`. No data moves until zip_close, when libzip pulls each source, which
 * opens, reads and closes its input entry. The input archive must therefore stay open until then.
 */
#include "bench/rezip.h"

#include <zip.h>

#include <memory>

#include "bench/lazyzipsource.h"

namespace bench {
namespace {

// One entry of the input, inflated while the output archive reads it.
class InflatedEntry : public EntryContent {
public:
    InflatedEntry(zip_t* archive, zip_uint64_t index, std::int64_t size) : archive_(archive), index_(index), size_(size) {}
    ~InflatedEntry() override { Close(); }

    // Closes first so that a repeated Open restarts the entry from its beginning.
    bool Open(std::string& error) override
    {
        Close();
        file_ = zip_fopen_index(archive_, index_, 0);
        if (file_ == nullptr) {
            error = std::string("cannot read an entry of the input: ") + zip_strerror(archive_);
            return false;
        }
        return true;
    }

    // zip_fread returns decompressed bytes; a negative count is passed on with `error` set.
    std::int64_t Read(void* buffer, std::uint64_t length, std::string& error) override
    {
        const zip_int64_t n = zip_fread(file_, buffer, length);
        if (n < 0) {
            error = std::string("cannot inflate an entry of the input: ") + zip_file_strerror(file_);
        }
        return n;
    }

    void Close() override
    {
        if (file_ != nullptr) {
            zip_fclose(file_);
            file_ = nullptr;
        }
    }

    // The uncompressed size from the input's directory, or -1 when it was not known.
    std::int64_t KnownSize() const override { return size_; }

private:
    zip_t* archive_;
    zip_uint64_t index_;
    std::int64_t size_;
    zip_file_t* file_ = nullptr;
};

// zip_discard drops an archive without writing its changes, so an output that was never closed
// successfully is not written.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

ArchivePtr OpenArchive(const std::string& path, int flags, std::string& error)
{
    int code = 0;
    ArchivePtr archive(zip_open(path.c_str(), flags, &code));
    if (!archive) {
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        error = "cannot open " + path + ": " + zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
    }
    return archive;
}

}  // namespace

bool RecompressZip(const std::string& input, const std::string& output, int level, std::string& error)
{
    ArchivePtr in = OpenArchive(input, ZIP_RDONLY, error);
    if (!in) {
        return false;
    }
    // Opened after `in`, so it is destroyed first, while the sources it holds still refer to `in`.
    ArchivePtr out = OpenArchive(output, ZIP_CREATE | ZIP_TRUNCATE, error);
    if (!out) {
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(in.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        if (zip_stat_index(in.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
            error = "cannot read the directory of " + input + ": " + zip_strerror(in.get());
            return false;
        }
        // An unknown size becomes -1 and an unknown time becomes 0.
        const std::int64_t size = (stat.valid & ZIP_STAT_SIZE) ? static_cast<std::int64_t>(stat.size) : -1;
        const std::int64_t mtime = (stat.valid & ZIP_STAT_MTIME) ? static_cast<std::int64_t>(stat.mtime) : 0;
        zip_source_t* source = NewLazySource(out.get(), std::make_unique<InflatedEntry>(in.get(), index, size), mtime);
        // libzip hands out entry names as UTF-8.
        const zip_int64_t added =
            source == nullptr ? -1 : zip_file_add(out.get(), stat.name, source, ZIP_FL_ENC_UTF_8);
        // libzip does not take the source when an add fails, so it is freed here.
        if (added < 0) {
            if (source != nullptr) {
                zip_source_free(source);
            }
            error = std::string("cannot add ") + stat.name + " to " + output + ": " + zip_strerror(out.get());
            return false;
        }
        if (zip_set_file_compression(out.get(), static_cast<zip_uint64_t>(added), ZIP_CM_DEFLATE,
                                     static_cast<zip_uint32_t>(level)) != 0) {
            error = std::string("cannot set the compression of ") + stat.name + ": " + zip_strerror(out.get());
            return false;
        }
    }
    // Entries are read and deflated here, so a failed read of an entry shows up as a failed close;
    // the lazy sources' last message, if there is one, is added to the error.
    if (zip_close(out.get()) != 0) {
        error = "cannot write " + output + ": " + zip_strerror(out.get());
        const std::string cause = LastLazySourceFailure();
        if (!cause.empty()) {
            error += " (" + cause + ")";
        }
        return false;  // the archive is discarded with `out`
    }
    // A successful zip_close has already freed the archive, so the pointer must not discard it
    // again.
    out.release();
    return true;
}

}  // namespace bench
