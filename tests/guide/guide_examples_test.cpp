// The guide's examples: every program in docs/examples is the code docs/guide.md shows, and what
// it prints against the test server is the output the guide shows under it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cctype>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "sqlrel/sqlrel.h"
#include "support/TestDb.h"
#include "docs/examples/item.h"

// Each example in a namespace of its own, so that the record classes of two examples never
// meet; its includes are made above, so those inside the namespace add nothing. Its main() is
// then an ordinary function that the tests call.
namespace connect_example {
#include "docs/examples/connect.cpp"
}
namespace tls_example {
#include "docs/examples/tls.cpp"
}
namespace transactions_example {
#include "docs/examples/transactions.cpp"
}
namespace locking_example {
#include "docs/examples/locking.cpp"
}
namespace errors_example {
#include "docs/examples/errors.cpp"
}
namespace values_example {
#include "docs/examples/values.cpp"
}
namespace caches_example {
#include "docs/examples/caches.cpp"
}
namespace cluster_example {
#include "docs/examples/cluster.cpp"
}

namespace {

const std::string kSourceDir = SQLREL_SOURCE_DIR;
const std::string kExamplesDir = "docs/examples/";
const std::string kGuide = "docs/guide.md";
// The examples' own database, made afresh for this binary and dropped after it.
const char* const kDatabase = "sqlrel_guide";

struct Example {
    const char* file;          // under docs/examples
    int (*main)(int, char**);  // nullptr: compiled, not run
};

// How the tests name an example: by its file.
void PrintTo(const Example& example, std::ostream* out) {
    *out << example.file;
}

const Example kExamples[] = {
    {"item.h", nullptr},
    {"connect.cpp", connect_example::main},
    {"tls.cpp", nullptr},  // needs a server that offers TLS, which the test server does not
    {"transactions.cpp", transactions_example::main},
    {"locking.cpp", locking_example::main},
    {"errors.cpp", errors_example::main},
    {"values.cpp", values_example::main},
    {"caches.cpp", caches_example::main},
    {"cluster.cpp", cluster_example::main},
};

std::string readFile(const std::string& path) {
    std::ifstream in(kSourceDir + "/" + path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fenced block right after the line `marker` (blank lines between them allowed): its
// lines, each with its line break. nullopt when the guide has no such marker or no block after
// it; a marker given twice is an error.
std::optional<std::string> blockAfter(const std::string& guide, const std::string& marker) {
    const std::string line = marker + "\n";
    std::size_t at = guide.find(line);
    if (at == std::string::npos || (at != 0 && guide[at - 1] != '\n')) return std::nullopt;
    if (guide.find("\n" + line, at + 1) != std::string::npos) throw std::runtime_error("twice: " + marker);
    at += line.size();
    while (guide.compare(at, 1, "\n") == 0) ++at;
    if (guide.compare(at, 3, "```") != 0) return std::nullopt;
    const std::size_t begin = guide.find('\n', at) + 1;
    const std::size_t end = guide.find("\n```\n", begin - 1);
    if (begin == 0 || end == std::string::npos) return std::nullopt;
    return guide.substr(begin, end + 1 - begin);
}

std::string codeMarker(const std::string& file) {
    return "<!-- " + kExamplesDir + file + " -->";
}

std::string outputMarker(const std::string& file) {
    return "<!-- output of " + kExamplesDir + file + " -->";
}

// The connection string of the test server's user for the examples' database.
std::string exampleDsn() {
    const testdb::DsnParts p = testdb::dsnParts();
    return p.user + ":" + p.password + "@" + kDatabase + "/" + p.host + ":" + std::to_string(p.port);
}

// Points standard output at a temporary file for its lifetime and gives what was written.
class CapturedOutput {
  public:
    CapturedOutput() : file_(std::tmpfile()) {
        if (!file_) throw std::runtime_error("no temporary file");
        std::fflush(stdout);
        std::cout.flush();
        saved_ = dup(STDOUT_FILENO);
        dup2(fileno(file_), STDOUT_FILENO);
    }
    ~CapturedOutput() {
        restore();
        std::fclose(file_);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::string text() {
        restore();
        std::string out;
        std::rewind(file_);
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) out.append(buffer, n);
        return out;
    }

  private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        std::cout.flush();
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
    }

    std::FILE* file_;
    int saved_ = -1;
};

class GuideExample : public testing::TestWithParam<Example> {
  protected:
    static void SetUpTestSuite() {
        testdb::Connection server;
        server.query(std::string("DROP DATABASE IF EXISTS ") + kDatabase);
        server.query(std::string("CREATE DATABASE ") + kDatabase + " CHARACTER SET utf8mb4");
    }
    static void TearDownTestSuite() {
        testdb::Connection server;
        server.query(std::string("DROP DATABASE IF EXISTS ") + kDatabase);
    }
};

TEST_P(GuideExample, GuideShowsTheFile) {
    const std::string file = GetParam().file;
    const std::optional<std::string> shown = blockAfter(readFile(kGuide), codeMarker(file));
    ASSERT_TRUE(shown) << kGuide << " has no code block after the line " << codeMarker(file);
    EXPECT_EQ(*shown, readFile(kExamplesDir + file));
}

TEST_P(GuideExample, PrintsWhatTheGuideShows) {
    const Example& example = GetParam();
    const std::optional<std::string> expected = blockAfter(readFile(kGuide), outputMarker(example.file));
    if (!example.main) {
        EXPECT_FALSE(expected) << "the guide shows an output of an example the tests do not run";
        return;
    }
    ASSERT_TRUE(expected) << kGuide << " has no output block after the line " << outputMarker(example.file);

    std::string program = example.file;
    std::string dsn = exampleDsn();
    char* argv[] = {program.data(), dsn.data(), nullptr};
    int status = -1;
    std::string printed;
    {
        CapturedOutput output;
        try {
            status = example.main(2, argv);
        } catch (const std::exception& e) {
            printed = output.text();
            FAIL() << example.file << " threw: " << e.what() << "\nafter printing:\n" << printed;
        }
        printed = output.text();
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed, *expected);
}

std::string exampleName(const testing::TestParamInfo<Example>& info) {
    std::string name = info.param.file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Examples, GuideExample, testing::ValuesIn(kExamples), exampleName);

// A new example file cannot stay out of the guide or out of the tests.
TEST(Guide, ShowsAndTestsEveryExampleFile) {
    std::set<std::string> tested;
    for (const Example& example : kExamples) tested.insert(example.file);
    const std::string guide = readFile(kGuide);
    for (const auto& entry : std::filesystem::directory_iterator(kSourceDir + "/" + kExamplesDir)) {
        const std::string file = entry.path().filename().string();
        EXPECT_EQ(tested.count(file), 1u) << file << " is missing from kExamples";
        EXPECT_NE(guide.find(codeMarker(file)), std::string::npos) << kGuide << " does not show " << file;
    }
}

}  // namespace
