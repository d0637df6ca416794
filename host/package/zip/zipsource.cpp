#include "host/package/zip/zipsource.h"

#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/package/zip/localheaders.h"
#include "host/package/packageerror.h"
#include "host/package/systemerrortext.h"

namespace host::package::reading {

namespace {

std::string ZipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// libzip's messages start with a capital ("CRC error"); ours run on after a colon.
std::string Lowered(std::string text)
{
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

// Says why a file that libzip rejected is no ZIP: a file that starts as one but has no readable
// directory at its end was cut short or damaged; anything else is some other kind of file.
HRESULT DescribeOpenFailure(const std::string& path, int code, PackageError& error)
{
    if (code == ZIP_ER_NOZIP) {
        char head[4] = {};
        std::ifstream file(path, std::ios::binary);
        file.read(head, sizeof head);
        if (file.gcount() == sizeof head && std::memcmp(head, "PK\x03\x04", 4) == 0) {
            return Fail(error, kBadPackage, "truncated or damaged ZIP archive: its directory is missing");
        }
        return Fail(error, kBadPackage, "not a ZIP archive");
    }
    if (code == ZIP_ER_INCONS) return Fail(error, kBadPackage, "damaged ZIP archive: its directory is inconsistent");
    if (code == ZIP_ER_MEMORY) return Fail(error, E_OUTOFMEMORY, "out of memory reading the ZIP directory");
    return Fail(error, kBadPackage, "cannot read the ZIP archive: " + Lowered(ZipErrorText(code)));
}

}  // namespace

ZipEntryReader::~ZipEntryReader()
{
    std::lock_guard guard(_source->_lock);
    zip_fclose(_file);
}

HRESULT ZipEntryReader::Read(void* buffer, std::uint64_t size, std::uint64_t& read, std::string& message)
{
    read = 0;
    std::lock_guard guard(_source->_lock);
    zip_int64_t got = zip_fread(_file, buffer, size);
    if (got < 0) {
        message = Lowered(zip_error_strerror(zip_file_get_error(_file)));
        return STG_E_READFAULT;
    }
    read = static_cast<std::uint64_t>(got);
    return S_OK;
}

HRESULT ZipSource::Open(const std::string& path, ZipSourcePtr& source, std::vector<ZipEntry>& entries, PackageError& error)
{
    source.reset();
    entries.clear();
    // Only a regular file is a package; opening a FIFO would wait for a writer.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        const char* kind = S_ISDIR(status.st_mode) ? "a folder" : S_ISFIFO(status.st_mode) ? "a FIFO"
                           : S_ISSOCK(status.st_mode)                                       ? "a socket"
                                                                                            : "a device";
        return Fail(error, kBadPackage, std::string("is ") + kind + ", not an XPS package file");
    }
    {
        // libzip only tells that the file could not be opened; the system says why.
        std::ifstream probe(path, std::ios::binary);
        if (!probe) {
            int cause = errno;
            return Fail(error, cause == ENOENT ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) : HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                        "cannot be opened: " + SystemErrorWords(cause));
        }
    }
    std::error_code sizeError;
    const std::uintmax_t archiveBytes = std::filesystem::file_size(path, sizeError);
    if (sizeError) return Fail(error, kBadPackage, "cannot read its size: " + SystemErrorWords(sizeError.value()));
    if (archiveBytes == 0) {
        // libzip takes an empty file for an empty archive.
        return Fail(error, kBadPackage, "not a ZIP archive (the file is empty)");
    }
    int code = ZIP_ER_OK;
    // libzip's own consistency check (ZIP_CHECKCONS) refuses sound packages whose local headers
    // carry padding the directory does not; the local headers are checked on their own instead.
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        // Our own reading of the directory names what libzip only calls inconsistent.
        if (code != ZIP_ER_NOZIP && code != ZIP_ER_MEMORY && FAILED(CheckLocalHeaders(path, error))) return error.code;
        return DescribeOpenFailure(path, code, error);
    }
    source.reset(new ZipSource(archive));
    HRESULT hr = CheckLocalHeaders(path, error);
    if (SUCCEEDED(hr)) hr = source->ReadDirectory(archiveBytes, entries, error);
    if (FAILED(hr)) {
        entries.clear();
        source.reset();
    }
    return hr;
}

ZipSource::~ZipSource()
{
    if (_archive) zip_discard(_archive);
}

HRESULT ZipSource::ReadDirectory(std::uint64_t archiveBytes, std::vector<ZipEntry>& entries, PackageError& error)
{
    std::lock_guard guard(_lock);
    zip_int64_t count = zip_get_num_entries(_archive, 0);
    if (count < 0) return Fail(error, kBadPackage, "cannot read the ZIP directory");
    if (static_cast<std::uint64_t>(count) > MaxEntries(archiveBytes)) {
        return Fail(error, kBadPackage, "the ZIP archive has too many entries (" + std::to_string(count) + ") for its size (" +
                                            std::to_string(archiveBytes) + " bytes)");
    }
    _names.reserve(static_cast<std::size_t>(count));
    entries.reserve(static_cast<std::size_t>(count));
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        const char* name = zip_get_name(_archive, index, 0);
        if (name == nullptr || zip_stat_index(_archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
            return Fail(error, kBadPackage, "cannot read entry " + std::to_string(index) + " of the ZIP directory");
        }
        _names.push_back(name);
        const std::string_view stored = name;
        if (!stored.empty() && stored.back() == '/') {
            ++_folderEntries;
            continue;
        }
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
            return Fail(error, kBadPackage, "ZIP entry " + std::string(stored) + " is encrypted");
        }
        if ((stat.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(stat.comp_method, 0)) {
            return Fail(error, kBadPackage, "ZIP entry " + std::string(stored) + " uses an unsupported compression method");
        }
        entries.push_back(ZipEntry{static_cast<std::uint32_t>(index), stat.size, stored});
    }
    return S_OK;
}

HRESULT ZipSource::OpenEntry(std::uint64_t index, std::unique_ptr<ZipEntryReader>& reader, std::string& message)
{
    reader.reset();
    std::lock_guard guard(_lock);
    zip_file_t* file = zip_fopen_index(_archive, index, 0);
    if (file == nullptr) {
        message = Lowered(zip_error_strerror(zip_get_error(_archive)));
        return STG_E_READFAULT;
    }
    reader.reset(new ZipEntryReader(shared_from_this(), file));
    return S_OK;
}

}  // namespace host::package::reading
