#ifndef BASERT_AEXCEPTION_H
#define BASERT_AEXCEPTION_H

#include <exception>
#include <string>

class Str;

// The runtime's exception: a text and a code (0 when built from a text alone).
class AException : public std::exception {
public:
    // An exception with the text and code 0, or the given code; a null pointer gives an empty
    // text.
    //@{
    explicit AException(const char* text);
    explicit AException(const Str& text);
    explicit AException(const std::string& text);
    AException(int code, const char* text);
    AException(int code, const Str& text);
    AException(int code, const std::string& text);
    //@}

    // Appends to the text (a number in decimal, a null pointer or string nothing) and returns
    // this exception, for building a message where it is thrown.
    //@{
    AException& operator<<(const Str& s);
    AException& operator<<(const char* s);
    AException& operator<<(int n);
    //@}

    // The text.
    const char* what() const noexcept override { return text_.c_str(); }
    // The code: 0 for a plain failure, else one the thrower documents (ASSession's 100, 102,
    // 103).
    int code() const noexcept { return code_; }
    // The text.
    const std::string& text() const noexcept { return text_; }

private:
    int code_;
    std::string text_;
};

#endif
