// A 32-bit build reads folders with the large-file variant of readdir: the other one fails
// (EOVERFLOW) on file systems with 64-bit inode numbers.
#define _FILE_OFFSET_BITS 64

#include "sqlrel/session/OptionFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <dirent.h>
#include <sys/stat.h>

#include "basert/AException.h"

namespace {

// Includes nested deeper than this are taken for a loop.
constexpr int kMaxIncludeDepth = 10;

std::string trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    const std::string::size_type first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The value after "=": the text inside matching quotes, or the text up to a "#" comment.
std::string valueOf(const std::string& raw) {
    const std::string value = trim(raw);
    if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
        const std::string::size_type close = value.find(value[0], 1);
        if (close != std::string::npos) return value.substr(1, close - 1);
    }
    return trim(value.substr(0, value.find('#')));
}

class Reader {
  public:
    Reader(const std::vector<std::string>& groups, std::map<std::string, std::string>& values)
        : groups_(groups), values_(values) {}

    // Reads one file; false when it cannot be opened or read (errno tells why: a folder opens
    // but cannot be read, so it is told apart first).
    bool File(const std::string& path, int depth) {
        struct stat status;
        if (stat(path.c_str(), &status) != 0) return false;
        if (S_ISDIR(status.st_mode)) {
            errno = EISDIR;
            return false;
        }
        // Whoever may write the file may switch TLS off or name another authority.
        if (status.st_mode & S_IWOTH)
            throw AException("The option file " + path +
                             " is writable by every user, who could change its TLS settings: it is not read");
        std::ifstream in(path);
        if (!in) return false;
        Lines(in, path, depth);
        if (in.bad()) {
            errno = EIO;
            return false;
        }
        return true;
    }

    // Reads the lines of a file named path.
    void Lines(std::istream& in, const std::string& path, int depth) {
        bool selected = false;
        bool first = true;
        std::string line;
        while (std::getline(in, line)) {
            // The client library would cut a value at a NUL byte.
            if (line.find('\0') != std::string::npos)
                throw AException("The option file " + path + " is not a text file: it holds a NUL byte");
            // A byte order mark some editors write.
            if (first && startsWith(line, "\xEF\xBB\xBF")) line.erase(0, 3);
            first = false;
            line = trim(line);
            if (line.empty() || line[0] == '#' || line[0] == ';') continue;
            if (line[0] == '!') {
                Include(path, line, depth);
                continue;
            }
            if (line[0] == '[') {
                const std::string::size_type close = line.find(']');
                const std::string group =
                    trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
                selected = std::find(groups_.begin(), groups_.end(), group) != groups_.end();
                continue;
            }
            if (selected) Option(line);
        }
    }

  private:
    void Include(const std::string& from, const std::string& line, int depth) {
        if (depth >= kMaxIncludeDepth)
            throw AException("The option file " + from + " includes files more than " +
                             std::to_string(kMaxIncludeDepth) + " deep: " + line);
        if (startsWith(line, "!includedir")) {
            const std::string folder = trim(line.substr(std::strlen("!includedir")));
            std::vector<std::string> names;
            // A folder that is not there holds no options; one that cannot be read is refused.
            DIR* dir = opendir(folder.c_str());
            if (!dir && errno != ENOENT)
                throw AException("The option folder " + folder + " cannot be read: " + std::strerror(errno));
            if (dir) {
                errno = 0;
                while (const dirent* entry = readdir(dir)) {
                    const std::string name = entry->d_name;
                    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cnf") == 0)
                        names.push_back(name);
                }
                const int error = errno;
                closedir(dir);
                if (error != 0)
                    throw AException("The option folder " + folder +
                                     " cannot be read: " + std::strerror(error));
            }
            std::sort(names.begin(), names.end());
            for (const std::string& name : names) Required(folder + "/" + name, depth + 1);
        } else if (startsWith(line, "!include")) {
            Required(trim(line.substr(std::strlen("!include"))), depth + 1);
        }
    }

    void Required(const std::string& path, int depth) {
        if (!File(path, depth))
            throw AException("The option file " + path + " cannot be read: " + std::strerror(errno));
    }

    void Option(const std::string& line) {
        const std::string::size_type equals = line.find('=');
        std::string key = lower(trim(line.substr(0, equals)));
        std::string value = equals == std::string::npos ? std::string() : valueOf(line.substr(equals + 1));
        std::replace(key.begin(), key.end(), '_', '-');
        if (startsWith(key, "loose-")) key.erase(0, std::strlen("loose-"));
        if (startsWith(key, "skip-") || startsWith(key, "disable-")) {
            key.erase(0, key.find('-') + 1);
            value = "0";
        } else if (startsWith(key, "enable-")) {
            key.erase(0, std::strlen("enable-"));
            value = "1";
        }
        values_[key] = value;
    }

    const std::vector<std::string>& groups_;
    std::map<std::string, std::string>& values_;
};

}  // namespace

std::vector<std::string> OptionFile::DefaultFiles() {
    std::vector<std::string> files = {"/etc/my.cnf", "/etc/mysql/my.cnf"};
    if (const char* home = std::getenv("MYSQL_HOME")) files.push_back(std::string(home) + "/my.cnf");
    if (const char* home = std::getenv("HOME")) files.push_back(std::string(home) + "/.my.cnf");
    return files;
}

std::map<std::string, std::string> OptionFile::Read(const std::string& file,
                                                    const std::vector<std::string>& groups) {
    std::map<std::string, std::string> values;
    Reader reader(groups, values);
    if (!file.empty()) {
        if (!reader.File(file, 0))
            throw AException("The option file " + file + " cannot be read: " + std::strerror(errno));
        return values;
    }
    // A default file that is not there is the common case; one that is there but cannot be
    // read would drop the operator's settings without a word.
    for (const std::string& path : DefaultFiles())
        if (!reader.File(path, 0) && errno != ENOENT && errno != ENOTDIR)
            throw AException("The option file " + path + " cannot be read: " + std::strerror(errno));
    return values;
}

std::map<std::string, std::string> OptionFile::ReadText(const std::string& text,
                                                        const std::vector<std::string>& groups) {
    std::map<std::string, std::string> values;
    Reader reader(groups, values);
    std::istringstream in(text);
    reader.Lines(in, "(text)", 0);
    return values;
}

bool OptionFile::Flag(const std::string& key, const std::string& value) {
    const std::string word = lower(value);
    if (word.empty() || word == "1" || word == "on" || word == "true" || word == "yes") return true;
    if (word == "0" || word == "off" || word == "false" || word == "no") return false;
    throw AException("The option " + key + " is a flag (on or off), not " + value);
}
