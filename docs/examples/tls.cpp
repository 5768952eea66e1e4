// Connects only over TLS, to a server whose certificate chains to the shop's authority and
// names the host the program connects to.
#include <cstdio>
#include <map>
#include <string>

#include "sqlrel/sqlrel.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s user:password@database/host:port\n", argv[0]);
        return 2;
    }
    std::map<std::string, std::string> parameters = ASSession::ParseConnectionString(Str(argv[1]));
    parameters["Tls"] = "verify-full";
    parameters["TlsCa"] = "/etc/ssl/shop/ca.pem";
    try {
        ASSession session(parameters, 0, false);
        std::printf("connected over TLS\n");
    } catch (const AException& e) {
        std::printf("refused: %s\n", e.Message());  // says why: no TLS, not trusted, wrong name
        return 1;
    }
    return 0;
}
