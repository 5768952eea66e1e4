// With SQLREL_TEST_SETLOCALE=1 the server tests switch the program to the locale of the
// environment (LC_ALL and the rest), as an application that calls setlocale(LC_ALL, "")
// does; scripts/test.sh runs the tests that read and write numbers so under a decimal-comma
// locale. Without it the program stays in the "C" locale every C++ program starts in.

#include <clocale>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace {

class ProgramLocale : public ::testing::Environment {
  public:
    void SetUp() override {
        const char* wanted = std::getenv("SQLREL_TEST_SETLOCALE");
        if (!wanted || std::strcmp(wanted, "1") != 0) return;
        // A locale that is not generated would leave "C" in place and prove nothing.
        ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr) << "the environment's locale is not available";
    }
};

::testing::Environment* const kProgramLocale = ::testing::AddGlobalTestEnvironment(new ProgramLocale);

}  // namespace
