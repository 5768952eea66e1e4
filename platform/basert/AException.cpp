/*
 * Stores a text and a numeric code. A null text becomes empty, and code 0 means a plain failure.
 * operator<< appends to the text so a message can be built where it is thrown, and WithServerError
 * records the server's number, SQLSTATE and message apart from the text.
 */
#include "basert/AException.h"

#include "basert/Str.h"

AException::AException(const char* text) : code_(0), text_(text ? text : "") {}
AException::AException(const Str& text) : code_(0), text_(text.str()) {}
AException::AException(const std::string& text) : code_(0), text_(text) {}
AException::AException(int code, const char* text) : code_(code), text_(text ? text : "") {}
AException::AException(int code, const Str& text) : code_(code), text_(text.str()) {}
AException::AException(int code, const std::string& text) : code_(code), text_(text) {}

AException& AException::operator<<(const Str& s) {
    text_ += s.str();
    return *this;
}

AException& AException::operator<<(const char* s) {
    // A null pointer appends nothing.
    if (s) text_ += s;
    return *this;
}

AException& AException::operator<<(int n) {
    text_ += std::to_string(n);
    return *this;
}

AException& AException::WithServerError(unsigned int number, const char* sqlState, const std::string& message) {
    serverError_ = number;
    sqlState_ = sqlState ? sqlState : "";
    // Only a whole SQLSTATE means anything; the client library gives "00000" for no error.
    if (sqlState_.size() != 5 || sqlState_ == "00000") sqlState_.clear();
    // Only the separate message is set. text_, and so what(), stays unchanged.
    message_ = message;
    return *this;
}
