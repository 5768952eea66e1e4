// The client option files that OptionFile and OptionGroup name, read from their text.
//
// Invariants: reading gives keys of the selected groups, or throws AException for a text that
// holds a NUL byte, nothing else; a key holds no "_" and no upper-case letter; a key and its
// value hold no line break. Lines starting with "!" (after blanks) are dropped from the input,
// since an include would read a file of the machine.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "basert/AException.h"
#include "sqlrel/session/OptionFile.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string text, line;
    while (std::getline(in, line)) {
        // The line as the reader sees it: blanks (a carriage return among them) and, on the
        // first line it gets, a byte order mark come off first.
        std::string::size_type start = text.empty() && line.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        start = line.find_first_not_of(" \t\r", start);
        if (start == std::string::npos || line[start] != '!') text += line + "\n";
    }
    try {
        for (const auto& option : OptionFile::ReadText(text, {"client", "g"})) {
            for (char c : option.first) {
                FUZZ_REQUIRE(c != '_' && !std::isupper(static_cast<unsigned char>(c)));
                FUZZ_REQUIRE(c != '\n');
            }
            FUZZ_REQUIRE(option.second.find('\n') == std::string::npos);
            try {
                OptionFile::Flag(option.first, option.second);
            } catch (const AException&) {
                // Not a flag: a path or a word.
            }
        }
    } catch (const AException&) {
        FUZZ_REQUIRE(text.find('\0') != std::string::npos);
    }
    return 0;
}
