#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Ostra {

// Messages above this level are dropped. Levels: 1 errors, 2 notices (the default level of a
// message), 3 information, 4 debugging, 5 tracing.
extern int debug_level;
// The levels a debug level may be set to; below 1 even the errors would be dropped.
constexpr int lowestDebugLevel = 1;
constexpr int highestDebugLevel = 5;

// One message of a module. A line reads
//   2025-06-01T12:00:00.123Z corvind[4242] <1> parse_options (main.cpp:87): text
// (UTC time, module, process id, level, function, source file and line, text) and is written
// with one write, so processes sharing the log file never mix their lines.
class Logger {
  public:
    static constexpr int defaultLevel = 2;

    Logger(char const* module, char const* file, int line, char const* function, char const* signature);
    Logger(Logger const&) = delete;
    Logger& operator=(Logger const&) = delete;

    void put(int level, char const* format, ...) __attribute__((format(printf, 3, 4)));
    void put(char const* format, ...) __attribute__((format(printf, 2, 3)));
    // As put, and the line also goes to standard error when the log is a file: for a refusal
    // that the person who ran the command must see.
    void putAlsoOnStandardError(int level, char const* format, ...) __attribute__((format(printf, 3, 4)));

    // Sends every later message to the file at path (appending; created with mode 0644). A FIFO
    // must have a reader already (ENXIO otherwise). Returns 0 or the errno value of the failure;
    // the previous destination stays then.
    static int openFile(std::string const& path);
    // Sends every later message to standard error.
    static void useStandardError();
    // The descriptor messages go to.
    static int fd();

  private:
    void write(int level, char const* format, va_list args, bool alsoStandardError = false);

    char const* m_module;
    char const* m_file;
    int m_line;
    char const* m_function;
};

// Opens the logger for one message: Log2("corvind", __FILE__, __LINE__, __func__,
// __PRETTY_FUNCTION__).put(1, "...").
inline Logger Log2(char const* module, char const* file, int line, char const* function,
                   char const* signature) {
    return Logger(module, file, line, function, signature);
}

namespace detail {

// Builds a line in a caller's buffer without allocating: usable inside a signal handler.
class LineWriter {
  public:
    LineWriter(char* buffer, std::size_t size) : m_buffer(buffer), m_size(size) {}

    LineWriter& text(char const* text);
    LineWriter& text(char const* text, std::size_t length);
    LineWriter& number(long long value, int minDigits = 1);
    LineWriter& hex(std::uintptr_t value);
    // The time, module, process id and level that open every log line.
    LineWriter& prefix(char const* module, int level);

    char const* data() const { return m_buffer; }
    std::size_t length() const { return m_length; }

  private:
    char* m_buffer;
    std::size_t m_size;
    std::size_t m_length = 0;
};

// Writes all of data to fd, repeating interrupted and partial writes.
void writeAll(int fd, char const* data, std::size_t length);

}  // namespace detail
}  // namespace Ostra
