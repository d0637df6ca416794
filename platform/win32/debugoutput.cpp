#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/text/wide.h"
#include "platform/win32/kernel.h"

namespace {

// Appends the whole text with one write to a file opened for append, so that messages of
// several threads and processes never interleave inside one another.
void WriteToSink(const std::string& text)
{
    const char* path = std::getenv(kDebugOutputVariable);
    if (path == nullptr || *path == 0 || text.empty()) return;
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    close(fd);
}

}  // namespace

void OutputDebugStringW(LPCWSTR lpOutputString)
{
    if (lpOutputString != nullptr) WriteToSink(platform::text::ToUtf8(lpOutputString));
}

void OutputDebugStringA(LPCSTR lpOutputString)
{
    if (lpOutputString != nullptr) WriteToSink(lpOutputString);
}
