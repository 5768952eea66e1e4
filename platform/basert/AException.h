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

    // When the failure came from the server or the client library: its error number (0 when
    // none), its five-character SQLSTATE ("" when none) and the error without the statement
    // that failed ("DB Error <number> (<server's text>)"; what() when there is no such error).
    // The server's text may quote a value it refused (a duplicate key), but none of the
    // statement's other values.
    //@{
    unsigned int ServerError() const noexcept { return serverError_; }
    const char* SqlState() const noexcept { return sqlState_.c_str(); }
    const char* Message() const noexcept { return serverError_ || !message_.empty() ? message_.c_str() : text_.c_str(); }
    //@}
    // Sets what ServerError(), SqlState() and Message() give, and returns this exception.
    AException& WithServerError(unsigned int number, const char* sqlState, const std::string& message);

private:
    int code_;
    std::string text_;
    unsigned int serverError_ = 0;
    std::string sqlState_;
    std::string message_;
};

#endif
