// The daemon's options file, read from a file and parsed with the daemon's own option
// declaration and the framework's options.
//
// Invariants: the text parses or throws a parser error (what the daemon catches), nothing
// else; the parsed options written back as "key=value" lines parse to the same options.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <boost/program_options.hpp>

#include "bin/src/ostragend/DaemonOptions.h"
#include "ostra/OstraOptionsFileSerializer.h"
#include "ostra/OstraProgramOptions.h"
#include "tests/fuzz/FuzzCheck.h"

namespace po = boost::program_options;

namespace {

// An in-memory file the serializer opens by path, as the daemon opens its options file.
class MemoryFile {
  public:
    MemoryFile() : fd_(memfd_create("fuzz-options", 0)) {
        FUZZ_REQUIRE(fd_ >= 0);
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { close(fd_); }
    const std::string& write(const std::string& text) {
        FUZZ_REQUIRE(ftruncate(fd_, 0) == 0);
        FUZZ_REQUIRE(pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
        return path_;
    }

  private:
    int fd_;
    std::string path_;
};

using Options = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The options of the text as the daemon reads them (its own two and the framework's), or
// false for a parser error.
bool parse(MemoryFile& file, const std::string& text, Options& parsed) {
    Ostra::OstraProgramOptions options;
    FUZZ_REQUIRE(options.read(Ostra::OstraOptionsFileSerializer(file.write(text))) == 0);
    int service = 1;
    po::options_description description("corvind options", 80);
    addDaemonOptions(description, service);
    try {
        po::variables_map values;
        const po::parsed_options found = options.options(description, nullptr);
        po::store(found, values);
        po::notify(values);
        parsed.clear();
        for (const po::option& o : found.options) parsed.emplace_back(o.string_key, o.value);
        return true;
    } catch (const po::error&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile file;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Options parsed;
    if (!parse(file, text, parsed)) return 0;

    std::string rendered;
    for (const auto& [key, values] : parsed) {
        FUZZ_REQUIRE(values.size() == 1);
        rendered += key + "=" + values[0] + "\n";
    }
    Options again;
    FUZZ_REQUIRE(parse(file, rendered, again));
    FUZZ_REQUIRE(again == parsed);
    return 0;
}
