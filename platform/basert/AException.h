#ifndef BASERT_AEXCEPTION_H
#define BASERT_AEXCEPTION_H

#include <exception>
#include <string>

class Str;

// The runtime's exception: a text and a code (0 when built from a text alone).
class AException : public std::exception {
public:
    explicit AException(const char* text);
    explicit AException(const Str& text);
    explicit AException(const std::string& text);
    AException(int code, const char* text);
    AException(int code, const Str& text);
    AException(int code, const std::string& text);

    AException& operator<<(const Str& s);
    AException& operator<<(const char* s);
    AException& operator<<(int n);

    const char* what() const noexcept override { return text_.c_str(); }
    int code() const noexcept { return code_; }
    const std::string& text() const noexcept { return text_; }

private:
    int code_;
    std::string text_;
};

#endif
