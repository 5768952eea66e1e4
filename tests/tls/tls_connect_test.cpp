// TLS connections against two throwaway servers of scripts/test-tls.sh: one that requires TLS
// (its certificate from a test authority, naming 127.0.0.1, ::1 and localhost but not
// 127.0.0.2) and one without TLS. What each connection really got is read on the server's side
// (Ssl_cipher, Ssl_version).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <atomic>
#include <sstream>
#include <vector>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mysql.h>

#include "basert/AException.h"
#include "basert/Str.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/session/ConnectionSetup.h"
#include "sqlrel/session/SessionOptions.h"
#include "sqlrel/session/SessionState.h"
#include "support/TestDb.h"

namespace {

using Params = std::map<std::string, std::string>;
using testing::HasSubstr;
using testing::Not;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        throw std::runtime_error(std::string(name) +
                                 " is not set: run these tests through scripts/test-tls.sh (ctest runs it as "
                                 "tls.tier), which makes the certificates and starts the servers");
    return value;
}

std::string certificate(const std::string& name) {
    return environment("SQLREL_TLS_CERTS") + "/" + name;
}

std::string password() {
    return environment("SQLREL_TEST_PASSWORD");
}

enum class Server { Tls, Plain };

// The parameters of the test user on a server, one connection only, with the extra ones.
Params parameters(Server server, const Params& extra = {}) {
    Params p{{"UserName", "sqlrel"},
             {"Password", password()},
             {"Database", "sqlrel_test"},
             {"Host", "127.0.0.1"},
             {"Port", environment(server == Server::Tls ? "SQLREL_TLS_PORT" : "SQLREL_PLAIN_PORT")},
             {"EmulateSequences", "no"}};
    for (const auto& e : extra) p[e.first] = e.second;
    return p;
}

// A connection as root through a server's socket (no TLS needed there): to look at and steer
// the server.
class Admin {
  public:
    explicit Admin(Server server) : mysql_(mysql_init(nullptr)) {
        const std::string socket =
            environment(server == Server::Tls ? "SQLREL_TLS_SOCKET" : "SQLREL_PLAIN_SOCKET");
        if (!mysql_real_connect(mysql_.get(), "localhost", "root", "", nullptr, 0, socket.c_str(), 0))
            throw std::runtime_error("cannot reach the server through " + socket + ": " +
                                     mysql_error(mysql_.get()));
    }
    void query(const std::string& sql) {
        if (mysql_query(mysql_.get(), sql.c_str()) != 0)
            throw std::runtime_error(sql + ": " + mysql_error(mysql_.get()));
        mysql_free_result(mysql_store_result(mysql_.get()));
    }
    std::optional<std::string> scalar(const std::string& sql) {
        if (mysql_query(mysql_.get(), sql.c_str()) != 0)
            throw std::runtime_error(sql + ": " + mysql_error(mysql_.get()));
        MYSQL_RES* r = mysql_store_result(mysql_.get());
        std::optional<std::string> value;
        MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr;
        if (row && row[0]) value = row[0];
        mysql_free_result(r);
        return value;
    }
    long long status(const std::string& name) {
        return std::stoll(
            scalar("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = '" +
                   name + "'")
                .value_or("-1"));
    }
    // A global status value once it reaches at least the given one (the server counts an ended
    // connection when its thread has seen the end), or as it is after 20 s (a loaded machine
    // may take seconds to end a thread).
    long long statusReaching(const std::string& name, long long wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        long long value = status(name);
        while (value < wanted && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            value = status(name);
        }
        return value;
    }
    // Ends a connection and waits until the server no longer lists it.
    void kill(unsigned long id) {
        query("KILL CONNECTION " + std::to_string(id));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                      std::to_string(id)) != "0") {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("connection still listed");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

  private:
    struct Closer {
        void operator()(MYSQL* m) const { mysql_close(m); }
    };
    std::unique_ptr<MYSQL, Closer> mysql_;
};

// A session status value of the connection, as the server sees it.
std::string sessionStatus(MYSQL* handle, const std::string& name) {
    const std::string sql = "SHOW SESSION STATUS LIKE '" + name + "'";
    if (mysql_query(handle, sql.c_str()) != 0) return "<" + std::string(mysql_error(handle)) + ">";
    MYSQL_RES* r = mysql_store_result(handle);
    MYSQL_ROW row = r ? mysql_fetch_row(r) : nullptr;
    const std::string value = row && row[1] ? row[1] : "";
    mysql_free_result(r);
    return value;
}

std::string sessionStatus(ASSession& session, const std::string& name) {
    return testdb::sessionScalar(
               session,
               "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = '" + name +
                   "'")
        .value_or("");
}

// A server certificate put in place of the TLS server's own (FLUSH SSL) for the object's life.
class ServerCertificate {
  public:
    ServerCertificate(Admin& admin, const std::string& name) : admin_(admin) { Use(name); }
    ~ServerCertificate() {
        try {
            Use("server");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the server's own certificate could not be put back: " << e.what();
        }
    }
    ServerCertificate(const ServerCertificate&) = delete;
    ServerCertificate& operator=(const ServerCertificate&) = delete;

  private:
    void Use(const std::string& name) {
        copy(certificate(name + ".pem"), certificate("live-cert.pem"));
        copy(certificate(name + "-key.pem"), certificate("live-key.pem"));
        admin_.query("FLUSH SSL");
    }
    static void copy(const std::string& from, const std::string& to) {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        if (!in || !out) throw std::runtime_error("cannot copy " + from + " to " + to);
    }
    Admin& admin_;
};

// A file of the test, removed with the object.
class ScratchFile {
  public:
    ScratchFile(const std::string& name, const std::string& text) : path_(certificate(name)) {
        std::ofstream(path_) << text;
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// What a connection came to.
enum class Outcome {
    Encrypted,  // connected with TLS
    Plain,      // connected without TLS
    Refused,    // no connection
};

struct ConnectCase {
    const char* name;
    Server server;
    Params extra;  // file names are in the certificate folder
    Outcome outcome;
    const char* refusal = "";         // part of the failure text
    bool refusedBeforeLogin = false;  // the server saw no login
    const char* version = "";         // Ssl_version, when it matters
    const char* cipher = "";          // Ssl_cipher, when it matters
};

std::ostream& operator<<(std::ostream& os, const ConnectCase& c) {
    return os << c.name;
}

// The parameters of a case, file names resolved.
Params caseParameters(const ConnectCase& c) {
    Params extra = c.extra;
    for (const char* key : {"TlsCa", "TlsCaPath", "TlsCrl", "TlsCrlPath", "TlsCert", "TlsKey"})
        if (extra.count(key)) extra[key] = certificate(extra[key]);
    if (extra.count("TlsFingerprint") && extra["TlsFingerprint"] == "server")
        extra["TlsFingerprint"] = environment("SQLREL_TLS_SERVER_FINGERPRINT");
    return parameters(c.server, extra);
}

class TlsConnect : public testing::TestWithParam<ConnectCase> {};

// Every connection of a session is opened by the one set-up, the main connection, the sequence
// connection and every reconnection alike: the table goes through it directly (a refused
// session waits a second before it throws).
TEST_P(TlsConnect, ConnectsAsTheModeAsks) {
    const ConnectCase& c = GetParam();
    Admin admin(c.server);
    const SessionOptions options = SessionOptions::Read(caseParameters(c));
    const long long preauth = admin.status("ABORTED_CONNECTS_PREAUTH");
    ConnectionSetup::Failure failure;
    ConnectionHandle handle = ConnectionSetup::Open(options, ConnectionRole::Main, SessionState(), failure);
    if (c.outcome == Outcome::Refused) {
        EXPECT_FALSE(handle) << "connected, Ssl_cipher " << sessionStatus(handle.get(), "Ssl_cipher");
        EXPECT_THAT(failure.text, HasSubstr(c.refusal));
        EXPECT_THAT(failure.text, Not(HasSubstr(password())));
        if (c.refusedBeforeLogin) {
            EXPECT_EQ(admin.statusReaching("ABORTED_CONNECTS_PREAUTH", preauth + 1), preauth + 1);
        }
        return;
    }
    ASSERT_TRUE(handle) << failure.number << " " << failure.text;
    const std::string cipher = sessionStatus(handle.get(), "Ssl_cipher");
    if (c.outcome == Outcome::Plain) {
        EXPECT_EQ(cipher, "");
        EXPECT_EQ(mysql_get_ssl_cipher(handle.get()), nullptr);
        return;
    }
    EXPECT_NE(cipher, "");
    EXPECT_THAT(sessionStatus(handle.get(), "Ssl_version"), HasSubstr(*c.version ? c.version : "TLSv1."));
    if (*c.cipher) {
        EXPECT_EQ(cipher, c.cipher);
    }
}

constexpr const char* kNoTls = "the server offers no TLS, and a plain connection is refused";
constexpr const char* kUntrusted = "the server's certificate is not trusted";
constexpr const char* kOtherName = "the server's certificate does not name the host";
constexpr const char* kServerRefused = "the server refused the TLS handshake";

INSTANTIATE_TEST_SUITE_P(
    Table, TlsConnect,
    testing::Values(
        // Each mode against each server.
        ConnectCase{"OffPlain", Server::Plain, {{"Tls", "off"}}, Outcome::Plain},
        ConnectCase{"OffTlsOnly", Server::Tls, {{"Tls", "off"}}, Outcome::Refused, "Access denied"},
        ConnectCase{"DefaultPlain", Server::Plain, {}, Outcome::Plain},
        ConnectCase{"DefaultTlsOnly", Server::Tls, {}, Outcome::Encrypted},
        ConnectCase{"PreferredPlain", Server::Plain, {{"Tls", "preferred"}}, Outcome::Plain},
        ConnectCase{"PreferredTlsOnly", Server::Tls, {{"Tls", "Preferred"}}, Outcome::Encrypted},
        ConnectCase{"RequiredPlain", Server::Plain, {{"Tls", "required"}}, Outcome::Refused, kNoTls, true},
        ConnectCase{"RequiredTlsOnly", Server::Tls, {{"Tls", "required"}}, Outcome::Encrypted},
        ConnectCase{"VerifyCaPlain",
                    Server::Plain,
                    {{"Tls", "verify-ca"}, {"TlsCa", "ca.pem"}},
                    Outcome::Refused,
                    kNoTls,
                    true},
        ConnectCase{
            "VerifyCaTlsOnly", Server::Tls, {{"Tls", "verify-ca"}, {"TlsCa", "ca.pem"}}, Outcome::Encrypted},
        ConnectCase{"VerifyFullPlain",
                    Server::Plain,
                    {{"Tls", "verify-full"}, {"TlsCa", "ca.pem"}},
                    Outcome::Refused,
                    kNoTls,
                    true},
        ConnectCase{"VerifyFullTlsOnly",
                    Server::Tls,
                    {{"Tls", "verify-full"}, {"TlsCa", "ca.pem"}},
                    Outcome::Encrypted},
        ConnectCase{"VerifyFullCaPath",
                    Server::Tls,
                    {{"Tls", "verify-full"}, {"TlsCaPath", "capath"}},
                    Outcome::Encrypted},
        // Without TlsCa the client library's default authorities, which do not know the test's.
        ConnectCase{"VerifyFullDefaultAuthorities",
                    Server::Tls,
                    {{"Tls", "verify-full"}},
                    Outcome::Refused,
                    kUntrusted,
                    true},
        // A wrong authority, in every mode that is given one.
        ConnectCase{"VerifyCaOtherAuthority",
                    Server::Tls,
                    {{"Tls", "verify-ca"}, {"TlsCa", "other-ca.pem"}},
                    Outcome::Refused,
                    kUntrusted,
                    true},
        ConnectCase{"VerifyFullOtherAuthority",
                    Server::Tls,
                    {{"Tls", "verify-full"}, {"TlsCa", "other-ca.pem"}},
                    Outcome::Refused,
                    kUntrusted,
                    true},
        ConnectCase{"RequiredOtherAuthority",
                    Server::Tls,
                    {{"Tls", "required"}, {"TlsCa", "other-ca.pem"}},
                    Outcome::Refused,
                    kUntrusted,
                    true},
        // The name: 127.0.0.2 reaches the same server, whose certificate does not name it.
        ConnectCase{"VerifyFullOtherName",
                    Server::Tls,
                    {{"Tls", "verify-full"}, {"TlsCa", "ca.pem"}, {"Host", "127.0.0.2"}},
                    Outcome::Refused,
                    kOtherName,
                    true},
        ConnectCase{"VerifyCaOtherName",
                    Server::Tls,
                    {{"Tls", "verify-ca"}, {"TlsCa", "ca.pem"}, {"Host", "127.0.0.2"}},
                    Outcome::Encrypted},
        // A client certificate for an account created REQUIRE X509. A certificate the server does
        // not trust is refused inside the handshake with TLS 1.2; with TLS 1.3 the server may
        // learn of it only after the handshake and close the connection then.
        ConnectCase{"ClientCertificate",
                    Server::Tls,
                    {{"Tls", "verify-full"},
                     {"TlsCa", "ca.pem"},
                     {"UserName", "sqlrel_x509"},
                     {"TlsCert", "client.pem"},
                     {"TlsKey", "client-key.pem"}},
                    Outcome::Encrypted},
        ConnectCase{"ClientCertificateMissing",
                    Server::Tls,
                    {{"Tls", "verify-full"}, {"TlsCa", "ca.pem"}, {"UserName", "sqlrel_x509"}},
                    Outcome::Refused,
                    "Access denied"},
        ConnectCase{"ClientCertificateOfAnotherAuthority",
                    Server::Tls,
                    {{"Tls", "verify-full"},
                     {"TlsCa", "ca.pem"},
                     {"UserName", "sqlrel_x509"},
                     {"TlsCert", "stranger.pem"},
                     {"TlsKey", "stranger-key.pem"},
                     {"TlsVersion", "TLSv1.2"}},
                    Outcome::Refused,
                    kServerRefused,
                    true},
        ConnectCase{"ClientKeyOfAnotherCertificate",
                    Server::Tls,
                    {{"Tls", "required"}, {"TlsCert", "client.pem"}, {"TlsKey", "server-key.pem"}},
                    Outcome::Refused,
                    "TLS could not be set up",
                    true},
        // Revocation lists, as a file and as a folder.
        ConnectCase{"RevocationListWithoutTheServer",
                    Server::Tls,
                    {{"Tls", "verify-full"}, {"TlsCa", "ca.pem"}, {"TlsCrl", "crl-none.pem"}},
                    Outcome::Encrypted},
        ConnectCase{"RevocationListWithTheServer",
                    Server::Tls,
                    {{"Tls", "verify-full"}, {"TlsCa", "ca.pem"}, {"TlsCrl", "crl-server-revoked.pem"}},
                    Outcome::Refused,
                    kUntrusted,
                    true},
        ConnectCase{"RevocationFolderWithTheServer",
                    Server::Tls,
                    {{"Tls", "verify-ca"}, {"TlsCa", "ca.pem"}, {"TlsCrlPath", "crlpath"}},
                    Outcome::Refused,
                    kUntrusted,
                    true},
        // The fingerprint of the server's certificate, another one, and no TLS at all.
        ConnectCase{"Fingerprint", Server::Tls, {{"TlsFingerprint", "server"}}, Outcome::Encrypted},
        ConnectCase{"OtherFingerprint",
                    Server::Tls,
                    {{"TlsFingerprint", "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33"}},
                    Outcome::Refused,
                    "fingerprint",
                    true},
        ConnectCase{"FingerprintPlain",
                    Server::Plain,
                    {{"TlsFingerprint", "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33"}},
                    Outcome::Refused,
                    kNoTls,
                    true},
        // Versions and ciphers.
        ConnectCase{
            "Version12", Server::Tls, {{"TlsVersion", "TLSv1.2"}}, Outcome::Encrypted, "", false, "TLSv1.2"},
        ConnectCase{
            "Version13", Server::Tls, {{"TlsVersion", "TLSv1.3"}}, Outcome::Encrypted, "", false, "TLSv1.3"},
        ConnectCase{
            "Cipher",
            Server::Tls,
            {{"Tls", "required"}, {"TlsVersion", "TLSv1.2"}, {"TlsCipher", "ECDHE-ECDSA-AES128-GCM-SHA256"}},
            Outcome::Encrypted,
            "",
            false,
            "TLSv1.2",
            "ECDHE-ECDSA-AES128-GCM-SHA256"},
        // Set-up failures are not reported as an untrusted certificate.
        ConnectCase{"CipherListNamingNone",
                    Server::Tls,
                    {{"Tls", "required"}, {"TlsCipher", "NO-SUCH-CIPHER"}},
                    Outcome::Refused,
                    "TLS could not be set up"},
        ConnectCase{"VersionTheServerRefuses",
                    Server::Tls,
                    {{"TlsVersion", "TLSv1.1"}},
                    Outcome::Refused,
                    kServerRefused,
                    true}),
    [](const testing::TestParamInfo<ConnectCase>& info) { return std::string(info.param.name); });

// The session's own refusal: the exception and the failure line at debug level 1 name the cause
// and never the password.
TEST(TlsSession, ARefusalNamesItsCauseInTheExceptionAndAtDebugLevelOne) {
    const Params p = parameters(
        Server::Tls, {{"Tls", "verify-full"}, {"TlsCa", certificate("ca.pem")}, {"Host", "127.0.0.2"}});
    testing::internal::CaptureStderr();
    std::string thrown;
    int code = -1;
    try {
        ASSession session(p, 1, false);
    } catch (const AException& e) {
        thrown = e.what();
        code = e.code();
    }
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(thrown, "mysql_real_connect failed\n Error 2026 (" + std::string(kOtherName) +
                          " (Tls=verify-full, host 127.0.0.2): TLS/SSL error: Validation of SSL server "
                          "certificate failed)\n");
    EXPECT_THAT(written, HasSubstr(kOtherName));
    EXPECT_THAT(written + thrown, Not(HasSubstr(password())));
}

// The parameter listing shows where the key is (a path is no secret) and masks the password.
TEST(TlsSession, TheParameterListingShowsTheKeyPathAndMasksThePassword) {
    const std::string key = certificate("client-key.pem");
    const Params p = parameters(Server::Tls, {{"Tls", "verify-full"},
                                              {"TlsCa", certificate("ca.pem")},
                                              {"UserName", "sqlrel_x509"},
                                              {"TlsCert", certificate("client.pem")},
                                              {"TlsKey", key}});
    testing::internal::CaptureStderr();
    { ASSession session(p, 2, false); }
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_THAT(written, HasSubstr("  TlsKey=" + key + "\n"));
    EXPECT_THAT(written, HasSubstr("  Tls=verify-full\n"));
    EXPECT_THAT(written, Not(HasSubstr(password())));
}

// A reconnection after KILL is made with the same settings: encrypted again, and verified
// again (a server that now shows an untrusted certificate is refused, not accepted).
TEST(TlsSession, AReconnectionIsEncryptedAndVerifiedAgain) {
    Admin admin(Server::Tls);
    ASSession session(
        parameters(Server::Tls,
                   {{"Tls", "verify-full"}, {"TlsCa", certificate("ca.pem")}, {"AutoCommit", "on"}}),
        0, false);
    const unsigned long first = testdb::sessionConnectionId(session);
    EXPECT_NE(sessionStatus(session, "SSL_CIPHER"), "");

    admin.kill(first);
    const unsigned long second = testdb::sessionConnectionId(session);
    EXPECT_NE(second, first);
    EXPECT_NE(sessionStatus(session, "SSL_CIPHER"), "");

    {
        ServerCertificate untrusted(admin, "untrusted");
        admin.kill(second);
        Str select("SELECT 1");
        try {
            session.Execute(select);
            ADD_FAILURE() << "the session reconnected to a server with an untrusted certificate";
        } catch (const AException& e) {
            EXPECT_EQ(e.code(), 102);
            EXPECT_THAT(std::string(e.what()), HasSubstr(kUntrusted));
        }
    }
    // The server's own certificate back: the next call connects again, encrypted.
    EXPECT_NE(sessionStatus(session, "SSL_CIPHER"), "");
}

// The sequence connection (SequenceHost, the client library's default port) is made with the
// same settings: encrypted, and refused when its host is not the certificate's.
TEST(TlsSession, TheSequenceConnectionIsEncryptedAndVerified) {
    Admin admin(Server::Tls);
    const std::string table = "sqlrel_test.sqlrel_t_tls_sequence";
    admin.query("DROP TABLE IF EXISTS " + table);
    admin.query("CREATE TABLE " + table + " (cipher VARCHAR(100))");
    Params p = parameters(Server::Tls, {{"Tls", "verify-full"},
                                        {"TlsCa", certificate("ca.pem")},
                                        {"EmulateSequences", "yes"},
                                        {"SequenceHost", "127.0.0.1"}});
    {
        ASSession session(p, 0, false);
        Str record("INSERT INTO " + table +
                   " SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = "
                   "'SSL_CIPHER'");
        EXPECT_FALSE(session.ExecuteSeq(record));
    }
    EXPECT_NE(admin.scalar("SELECT cipher FROM " + table).value_or(""), "");
    admin.query("DROP TABLE " + table);

    p["SequenceHost"] = "127.0.0.2";
    ASSession session(p, 0, false);
    Str draw("SELECT 1");
    try {
        session.ExecuteSeq(draw);
        ADD_FAILURE() << "the sequence connection reached a server whose certificate does not name its host";
    } catch (const AException& e) {
        EXPECT_THAT(std::string(e.what()), HasSubstr(kOtherName));
    }
}

// An operator switches verification on in an option file, the application naming only the
// group: a bare ssl-verify-server-cert means on.
TEST(TlsSession, AnOptionFileGroupTurnsVerificationOn) {
    const ScratchFile file("client.cnf",
                           "[client]\n"
                           "ssl-ca = " +
                               certificate("other-ca.pem") +
                               "\n"
                               "[orders]\n"
                               "ssl-ca = " +
                               certificate("ca.pem") +
                               "\n"
                               "ssl-verify-server-cert\n");
    const Params p = parameters(Server::Tls, {{"OptionFile", file.path()}, {"OptionGroup", "orders"}});
    ASSession session(p, 0, false);
    EXPECT_NE(sessionStatus(session, "SSL_CIPHER"), "");

    Params otherName = p;
    otherName["Host"] = "127.0.0.2";
    ConnectionSetup::Failure failure;
    EXPECT_FALSE(ConnectionSetup::Open(SessionOptions::Read(otherName), ConnectionRole::Main, SessionState(),
                                       failure));
    EXPECT_THAT(failure.text, HasSubstr(kOtherName));
    // Without the group only [client], whose authority is the other one.
    Params clientGroup = p;
    clientGroup.erase("OptionGroup");
    EXPECT_FALSE(ConnectionSetup::Open(SessionOptions::Read(clientGroup), ConnectionRole::Main,
                                       SessionState(), failure));
    EXPECT_THAT(failure.text, HasSubstr(kUntrusted));
}

// Socket reaches the server of that socket; without it the short form takes the client
// library's default socket (MYSQL_UNIX_PORT, the server without TLS here).
TEST(TlsSession, SocketChoosesTheLocalServer) {
    const std::string tlsPort = environment("SQLREL_TLS_PORT");
    const std::string shortForm = "sqlrel:" + password() + "@sqlrel_test";
    Params p = ASSession::ParseConnectionString(Str(shortForm));
    p["EmulateSequences"] = "no";
    {
        ASSession session(p, 0, false);
        EXPECT_EQ(testdb::sessionScalar(session, "SELECT @@port"), environment("SQLREL_PLAIN_PORT"));
    }
    p["Socket"] = environment("SQLREL_TLS_SOCKET");
    ASSession session(p, 0, false);
    EXPECT_EQ(testdb::sessionScalar(session, "SELECT @@port"), tlsPort);
    EXPECT_EQ(testdb::sessionScalar(session, "SELECT USER()"), "sqlrel@localhost");
}

// An IPv6 address in the connection string, in brackets; verified by its name in the
// certificate.
TEST(TlsSession, AnIpv6HostInBrackets) {
    if (environment("SQLREL_TLS_IPV6") != "1") GTEST_SKIP() << "this machine has no IPv6 loopback";
    const std::string port = environment("SQLREL_TLS_PORT");
    ASSession session(Str("sqlrel:" + password() + "@sqlrel_test/[::1]:" + port), 0, false);
    EXPECT_EQ(testdb::sessionScalar(session, "SELECT USER()"), "sqlrel@::1");
    EXPECT_NE(sessionStatus(session, "SSL_CIPHER"), "");

    Params p = ASSession::ParseConnectionString(Str("sqlrel:" + password() + "@sqlrel_test/[::1]:" + port));
    p["Tls"] = "verify-full";
    p["TlsCa"] = certificate("ca.pem");
    p["EmulateSequences"] = "no";
    ASSession verified(p, 0, false);
    EXPECT_EQ(testdb::sessionScalar(verified, "SELECT @@port"), port);
}

// What became of one connection made directly by the set-up: refused by the settings
// themselves (SessionOptions::Read threw), refused on connecting, or connected.
struct Attempt {
    ConnectionHandle handle;
    std::string refusal;  // the exception's or the failure's text
};

Attempt attempt(const Params& p) {
    Attempt a;
    try {
        const SessionOptions options = SessionOptions::Read(p);
        ConnectionSetup::Failure failure;
        a.handle = ConnectionSetup::Open(options, ConnectionRole::Main, SessionState(), failure);
        if (!a.handle) a.refusal = failure.text;
    } catch (const AException& e) {
        a.refusal = e.what();
    }
    return a;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A server certificate of the authority outside its validity is not trusted wherever the chain
// is checked, and the refusal comes before the login.
TEST(TlsSession, ACertificateOutsideItsValidityIsNotTrusted) {
    Admin admin(Server::Tls);
    for (const char* name : {"expired", "future"}) {
        ServerCertificate shown(admin, name);
        for (const char* mode : {"preferred", "verify-ca", "verify-full"}) {
            const long long preauth = admin.status("ABORTED_CONNECTS_PREAUTH");
            const Attempt a =
                attempt(parameters(Server::Tls, {{"Tls", mode}, {"TlsCa", certificate("ca.pem")}}));
            EXPECT_FALSE(a.handle) << name << " " << mode;
            EXPECT_THAT(a.refusal, HasSubstr(kUntrusted)) << name << " " << mode;
            EXPECT_EQ(admin.statusReaching("ABORTED_CONNECTS_PREAUTH", preauth + 1), preauth + 1)
                << name << " " << mode;
        }
    }
}

// verify-full compares the host as written with the certificate's names: an address with its
// addresses, a name with its names, never one for the other. The local socket is reached by the
// name localhost.
TEST(TlsSession, TheHostIsMatchedAsWrittenAddressOrName) {
    Admin admin(Server::Tls);
    struct Case {
        const char* certificate;
        const char* host;  // "localhost": through the TLS server's socket
        bool named;
    };
    const Case cases[] = {{"name-only", "127.0.0.1", false},    {"name-only", "localhost", true},
                          {"address-only", "localhost", false}, {"address-only", "127.0.0.1", true},
                          {"address-only", "127.0.0.2", false}, {"server", "localhost", true}};
    for (const Case& c : cases) {
        ServerCertificate shown(admin, c.certificate);
        Params extra{{"Tls", "verify-full"}, {"TlsCa", certificate("ca.pem")}, {"Host", c.host}};
        if (std::string(c.host) == "localhost") extra["Socket"] = environment("SQLREL_TLS_SOCKET");
        const Attempt a = attempt(parameters(Server::Tls, extra));
        const std::string what = std::string(c.certificate) + " reached as " + c.host;
        if (c.named) {
            ASSERT_TRUE(a.handle) << what << ": " << a.refusal;
            EXPECT_NE(sessionStatus(a.handle.get(), "Ssl_cipher"), "") << what;
        } else {
            EXPECT_FALSE(a.handle) << what;
            EXPECT_THAT(a.refusal, HasSubstr(kOtherName)) << what;
        }
    }
}

// A revocation list is never set aside: where nothing checks the chain it would be, so such
// settings are refused before anything connects (the server's certificate is revoked here).
TEST(TlsSession, ARevocationListIsNeverSetAside) {
    const Params settings[] = {
        {{"Tls", "required"}, {"TlsCrl", certificate("crl-server-revoked.pem")}},
        {{"Tls", "preferred"}, {"TlsCrlPath", certificate("crlpath")}},
        {{"Tls", "required"},
         {"TlsCa", certificate("ca.pem")},
         {"TlsCrl", certificate("crl-server-revoked.pem")}},
    };
    for (const Params& extra : settings) {
        const Attempt a = attempt(parameters(Server::Tls, extra));
        EXPECT_FALSE(a.handle) << "connected with " << testing::PrintToString(extra);
        EXPECT_THAT(a.refusal, testing::AnyOf(HasSubstr("TlsCrl"), HasSubstr(kUntrusted)));
    }
}

// An operator's fingerprint in an option file holds against the application's Tls=off: a
// server without TLS is refused before the login, the pinned server is reached encrypted.
TEST(TlsSession, AnOptionFilesFingerprintHoldsAgainstTlsOff) {
    const ScratchFile file("pinned.cnf",
                           "[client]\nssl-fp = " + environment("SQLREL_TLS_SERVER_FINGERPRINT") + "\n");
    Admin plain(Server::Plain);
    const long long preauth = plain.status("ABORTED_CONNECTS_PREAUTH");
    const Attempt refused = attempt(parameters(Server::Plain, {{"Tls", "off"}, {"OptionFile", file.path()}}));
    EXPECT_FALSE(refused.handle) << "connected, Ssl_cipher "
                                 << sessionStatus(refused.handle.get(), "Ssl_cipher");
    EXPECT_THAT(refused.refusal, HasSubstr(kNoTls));
    EXPECT_EQ(plain.statusReaching("ABORTED_CONNECTS_PREAUTH", preauth + 1), preauth + 1);

    const Attempt pinned = attempt(parameters(Server::Tls, {{"Tls", "off"}, {"OptionFile", file.path()}}));
    ASSERT_TRUE(pinned.handle) << pinned.refusal;
    EXPECT_NE(sessionStatus(pinned.handle.get(), "Ssl_cipher"), "");
}

// Neither a key's text given for its path nor an option file's password line reaches an
// exception or the debug output, whatever the level.
TEST(TlsSession, SecretsAreInNoMessage) {
    const std::string keyText = fileText(certificate("client-key.pem"));
    const std::string keyLine = keyText.substr(keyText.find('\n') + 1, 40);
    const ScratchFile file("secret.cnf", "[client]\npassword = " + password() + "\n[orders]\npassword=\"" +
                                             password() + "\"\nssl-verify-server-cert\n");
    const Params attempts[] = {
        parameters(Server::Tls, {{"Tls", "verify-full"},
                                 {"TlsCa", certificate("ca.pem")},
                                 {"UserName", "sqlrel_x509"},
                                 {"TlsCert", certificate("client.pem")},
                                 {"TlsKey", keyText}}),
        // Refused: the certificate names 127.0.0.1, not 127.0.0.2.
        parameters(Server::Tls, {{"Host", "127.0.0.2"},
                                 {"TlsCa", certificate("ca.pem")},
                                 {"OptionFile", file.path()},
                                 {"OptionGroup", "orders"}}),
    };
    for (const Params& p : attempts) {
        testing::internal::CaptureStderr();
        std::string thrown;
        try {
            ASSession session(p, 5, false);
            ADD_FAILURE() << "connected";
        } catch (const AException& e) {
            thrown = std::string(e.what()) + "\n" + e.Message();
        }
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_NE(thrown, "");
        EXPECT_THAT(thrown + written, Not(HasSubstr(keyLine)));
        EXPECT_THAT(thrown + written, Not(HasSubstr("PRIVATE KEY")));
        EXPECT_THAT(thrown + written, Not(HasSubstr(password())));
    }
}

// A TCP relay on 127.0.0.1 in front of one server or another, switched at will: each
// connection it accepts goes to the server chosen at that moment. Sever() cuts the connections
// it carries.
class Relay {
  public:
    explicit Relay(const std::string& target) : target_(std::stoi(target)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the relay cannot listen");
        port_ = ntohs(address.sin_port);
        accepter_ = std::thread([this] { Accept(); });
    }
    ~Relay() {
        stop_ = true;
        accepter_.join();
        for (std::thread& pump : pumps_) pump.join();
        close(listener_);
    }
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    void Target(const std::string& port) { target_ = std::stoi(port); }
    void Sever() { ++generation_; }
    std::string Port() const { return std::to_string(port_); }

  private:
    void Accept() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0) continue;
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<unsigned short>(target_.load()));
            if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                close(server);
                close(client);
                continue;
            }
            const int generation = generation_;
            pumps_.emplace_back([this, client, server, generation] { Pump(client, server, generation); });
        }
    }
    // Copies both ways until either side closes or the connection is severed.
    void Pump(int client, int server, int generation) {
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[16384];
        bool open = true;
        while (open && !stop_ && generation_ == generation) {
            if (poll(ends, 2, 50) <= 0) continue;
            for (int i = 0; i < 2 && open; ++i) {
                if (!ends[i].revents) continue;
                const ssize_t got = read(ends[i].fd, buffer, sizeof buffer);
                open = got > 0 && write(ends[1 - i].fd, buffer, static_cast<std::size_t>(got)) == got;
            }
        }
        close(client);
        close(server);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> target_;
    std::atomic<bool> stop_{false};
    std::atomic<int> generation_{0};
    std::thread accepter_;
    std::vector<std::thread> pumps_;
};

// A reconnection after KILL to a server that no longer offers TLS (the relay now leads to the
// server without TLS) is refused before the login in every mode that asks for TLS, and the
// session connects encrypted again once TLS is back.
TEST(TlsSession, AReconnectionToAServerThatStoppedOfferingTlsIsRefused) {
    Admin tlsAdmin(Server::Tls);
    Admin plainAdmin(Server::Plain);
    const Params settings[] = {{{"Tls", "required"}},
                               {{"Tls", "verify-ca"}, {"TlsCa", certificate("ca.pem")}},
                               {{"TlsFingerprint", environment("SQLREL_TLS_SERVER_FINGERPRINT")}}};
    for (const Params& extra : settings) {
        Relay relay(environment("SQLREL_TLS_PORT"));
        Params p = parameters(Server::Tls, extra);
        p["Port"] = relay.Port();
        p["AutoCommit"] = "on";
        ASSession session(p, 0, false);
        EXPECT_NE(sessionStatus(session, "SSL_CIPHER"), "");

        relay.Target(environment("SQLREL_PLAIN_PORT"));
        const long long preauth = plainAdmin.status("ABORTED_CONNECTS_PREAUTH");
        tlsAdmin.kill(testdb::sessionConnectionId(session));
        Str select("SELECT 1");
        try {
            session.Execute(select);
            ADD_FAILURE() << "reconnected to the server without TLS with " << testing::PrintToString(extra);
        } catch (const AException& e) {
            EXPECT_EQ(e.code(), 102);
            EXPECT_THAT(std::string(e.what()), HasSubstr(kNoTls));
        }
        EXPECT_EQ(plainAdmin.statusReaching("ABORTED_CONNECTS_PREAUTH", preauth + 1), preauth + 1);

        // Connect() called by the application makes them the same way.
        try {
            session.Connect(false);
            ADD_FAILURE() << "Connect() reached the server without TLS with " << testing::PrintToString(extra);
        } catch (const AException& e) {
            EXPECT_THAT(std::string(e.what()), HasSubstr(kNoTls));
        }

        relay.Target(environment("SQLREL_TLS_PORT"));
        session.Connect(false);
        EXPECT_NE(sessionStatus(session, "SSL_CIPHER"), "");
    }
}

// A TLS connection cut while a statement runs fails with the client library's TLS error, not
// its "lost connection": it is a lost connection all the same, so that a session that may not
// reconnect says so (code 103) and one that may makes the connection again.
TEST(TlsSession, AConnectionCutDuringAStatementIsALostConnection) {
    Relay relay(environment("SQLREL_TLS_PORT"));
    Params p = parameters(Server::Tls, {{"Tls", "required"}, {"AutoReconnect", "off"}, {"AutoCommit", "on"}});
    p["Port"] = relay.Port();
    ASSession session(p, 0, false);
    std::thread cutter([&relay] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        relay.Sever();
    });
    Str sleep("SELECT SLEEP(5)");
    try {
        session.Execute(sleep);
        ADD_FAILURE() << "the statement came back through a severed connection";
    } catch (const AException& e) {
        EXPECT_EQ(e.code(), 103) << e.what();
    }
    cutter.join();
}

// An IPv6 address in brackets without a port: the client library's default port, the TLS
// server's here, for both connections.
TEST(TlsSession, AnIpv6HostInBracketsWithoutAPort) {
    if (environment("SQLREL_TLS_IPV6") != "1") GTEST_SKIP() << "this machine has no IPv6 loopback";
    Params p = ASSession::ParseConnectionString(Str("sqlrel:" + password() + "@sqlrel_test/[::1]"));
    p["Tls"] = "verify-full";
    p["TlsCa"] = certificate("ca.pem");
    ASSession session(p, 0, false);
    EXPECT_EQ(testdb::sessionScalar(session, "SELECT @@port"), environment("SQLREL_TLS_PORT"));
    EXPECT_EQ(testdb::sessionScalar(session, "SELECT USER()"), "sqlrel@::1");
    Str draw("SELECT 1");
    EXPECT_FALSE(session.ExecuteSeq(draw));
}

// A socket path with blanks reaches its server, verified by the name localhost.
TEST(TlsSession, ASocketPathWithBlanks) {
    const std::string folder = certificate("socket folder");
    const std::string link = folder + "/the tls server.sock";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(symlink(environment("SQLREL_TLS_SOCKET").c_str(), link.c_str()), 0);
    const Attempt a = attempt(parameters(
        Server::Tls,
        {{"Host", "localhost"}, {"Socket", link}, {"Tls", "verify-full"}, {"TlsCa", certificate("ca.pem")}}));
    std::remove(link.c_str());
    rmdir(folder.c_str());
    ASSERT_TRUE(a.handle) << a.refusal;
    EXPECT_NE(sessionStatus(a.handle.get(), "Ssl_cipher"), "");
}

}  // namespace
