#pragma once

#include <exception>
#include <string>
#include <utility>

namespace Ostra {

// The framework's error: a code and a text.
class OstraException : public std::exception {
  public:
    OstraException(int code, std::string text) : m_code(code), m_text(std::move(text)) {}

    int code() const noexcept { return m_code; }
    char const* what() const noexcept override { return m_text.c_str(); }

  private:
    int m_code;
    std::string m_text;
};

// Throws error; the place it was raised from is logged at the debugging level.
[[noreturn]] void throwErrorImpl(OstraException const& error, char const* file, int line);

// Throws an OstraException with code and text when condition is false.
void throwIfFalseImpl(bool condition, int code, char const* text, char const* file, int line);

// Throws an OstraException with result as its code when result is not 0.
void throwIfErrorImpl(int result, char const* text, char const* file, int line);

// Text of the last failure a framework call reported through its result.
char const* getErrorMessage();
void setErrorMessage(std::string text);

}  // namespace Ostra
