#include "ostra/Logger.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace Ostra {

int debug_level = 3;

namespace {

// Standard error until a log file is opened. The file stays open for the life of the process,
// so that messages written while the process ends still have a destination.
int g_logFd = STDERR_FILENO;

char const* baseName(char const* path) {
    char const* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

Logger::Logger(char const* module, char const* file, int line, char const* function, char const*)
    : m_module(module), m_file(file), m_line(line), m_function(function) {}

void Logger::put(int level, char const* format, ...) {
    va_list args;
    va_start(args, format);
    write(level, format, args);
    va_end(args);
}

void Logger::put(char const* format, ...) {
    va_list args;
    va_start(args, format);
    write(defaultLevel, format, args);
    va_end(args);
}

void Logger::putAlsoOnStandardError(int level, char const* format, ...) {
    va_list args;
    va_start(args, format);
    write(level, format, args, true);
    va_end(args);
}

void Logger::write(int level, char const* format, va_list args, bool alsoStandardError) {
    if (level > debug_level) return;
    int const savedErrno = errno;  // callers log and then still read errno

    va_list copy;
    va_copy(copy, args);
    int const needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (needed > 0) {
        std::vector<char> formatted(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(formatted.data(), formatted.size(), format, args);
        text.assign(formatted.data(), static_cast<std::size_t>(needed));
    }
    // One message, one line.
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';

    char prefix[128];
    detail::LineWriter head(prefix, sizeof prefix);
    head.prefix(m_module, level);
    std::string line(head.data(), head.length());
    line += m_function;
    line += " (";
    line += baseName(m_file);
    line += ':';
    line += std::to_string(m_line);
    line += "): ";
    line += text;
    line += '\n';
    detail::writeAll(g_logFd, line.data(), line.size());
    if (alsoStandardError && g_logFd != STDERR_FILENO)
        detail::writeAll(STDERR_FILENO, line.data(), line.size());
    errno = savedErrno;
}

int Logger::openFile(std::string const& path) {
    // Non-blocking to open: a FIFO nobody reads fails (ENXIO) instead of holding the start forever.
    int const fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    // Keep the log away from descriptors 0 to 2, which a detaching process points at /dev/null.
    int const kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int const error = errno;
    ::close(fd);
    if (kept < 0) return error;
    // Blocking writes from here on, so that a reader that falls behind loses no message.
    int const flags = ::fcntl(kept, F_GETFL);
    if (flags < 0 || ::fcntl(kept, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        int const setError = errno;
        ::close(kept);
        return setError;
    }
    useStandardError();
    g_logFd = kept;
    return 0;
}

void Logger::useStandardError() {
    if (g_logFd != STDERR_FILENO) ::close(g_logFd);
    g_logFd = STDERR_FILENO;
}

int Logger::fd() {
    return g_logFd;
}

namespace detail {

LineWriter& LineWriter::text(char const* text) {
    return this->text(text, std::strlen(text));
}

LineWriter& LineWriter::text(char const* text, std::size_t length) {
    // One byte stays free for a terminating NUL.
    for (std::size_t i = 0; i < length && m_length + 1 < m_size; ++i) m_buffer[m_length++] = text[i];
    if (m_size > 0) m_buffer[m_length] = '\0';
    return *this;
}

LineWriter& LineWriter::number(long long value, int minDigits) {
    char digits[24];
    int count = 0;
    unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0 && count < 20);
    while (count < minDigits && count < 20) digits[count++] = '0';
    if (value < 0) text("-", 1);
    while (count > 0) text(&digits[--count], 1);
    return *this;
}

LineWriter& LineWriter::hex(std::uintptr_t value) {
    char digits[2 * sizeof value];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value != 0);
    text("0x", 2);
    while (count > 0) text(&digits[--count], 1);
    return *this;
}

LineWriter& LineWriter::prefix(char const* module, int level) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Civil date from the day count (proleptic Gregorian calendar); no library call, so that the
    // crash handler can use it.
    long long const seconds = static_cast<long long>(now.tv_sec);
    long long const days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    long long const ofDay = seconds - days * 86400;
    long long const z = days + 719468;
    long long const era = (z >= 0 ? z : z - 146096) / 146097;
    long long const doe = z - era * 146097;
    long long const yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long const doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long const mp = (5 * doy + 2) / 153;
    long long const day = doy - (153 * mp + 2) / 5 + 1;
    long long const month = mp < 10 ? mp + 3 : mp - 9;
    long long const year = yoe + era * 400 + (month <= 2 ? 1 : 0);

    number(year, 4).text("-").number(month, 2).text("-").number(day, 2);
    text("T").number(ofDay / 3600, 2).text(":").number(ofDay / 60 % 60, 2).text(":").number(ofDay % 60, 2);
    text(".").number(now.tv_nsec / 1000000, 3).text("Z ");
    text(module).text("[").number(::getpid()).text("] <").number(level).text("> ");
    return *this;
}

void writeAll(int fd, char const* data, std::size_t length) {
    while (length > 0) {
        ssize_t const written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // nowhere else to report it
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

}  // namespace detail
}  // namespace Ostra
