// The TLS settings of a session and the client option files that complete them, without a
// server.

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <stdlib.h>
#include <unistd.h>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basert/AException.h"
#include "sqlrel/session/OptionFile.h"
#include "sqlrel/session/TlsOptions.h"

namespace {

using Params = std::map<std::string, std::string>;
using testing::HasSubstr;
using testing::Not;

// A scratch folder, removed with what it holds.
class ScratchFolder {
  public:
    ScratchFolder() {
        char name[] = "/tmp/sqlrel-tls-unit-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~ScratchFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Writes a file into the folder and returns its path.
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string file = path_ + "/" + name;
        std::ofstream(file) << text;
        return file;
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Sets an environment variable for the life of the object, then restores it.
class EnvironmentVariable {
  public:
    EnvironmentVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~EnvironmentVariable() {
        if (hadOld_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

  private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

struct ModeCase {
    const char* text;
    bool known;
    TlsMode mode;
};

// Readable case names in the test list (the default prints the bytes of the pointers).
void PrintTo(const ModeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TlsModeNames : public testing::TestWithParam<ModeCase> {};

TEST_P(TlsModeNames, ReadInAnyLetterCase) {
    TlsMode mode = TlsMode::Off;
    EXPECT_EQ(TlsOptions::ParseMode(GetParam().text, mode), GetParam().known);
    if (GetParam().known) {
        EXPECT_EQ(mode, GetParam().mode);
    } else {
        EXPECT_EQ(mode, TlsMode::Off);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TlsModeNames,
    testing::Values(ModeCase{"off", true, TlsMode::Off}, ModeCase{"PREFERRED", true, TlsMode::Preferred},
                    ModeCase{"Required", true, TlsMode::Required},
                    ModeCase{"verify-ca", true, TlsMode::VerifyCa},
                    ModeCase{"Verify-Full", true, TlsMode::VerifyFull},
                    ModeCase{"verify_full", false, TlsMode::Off}, ModeCase{"on", false, TlsMode::Off},
                    ModeCase{"", false, TlsMode::Off}, ModeCase{"required ", false, TlsMode::Off}));

TEST(TlsOptions, PreferredWhenNothingIsSaid) {
    const TlsOptions tls = TlsOptions::Read({{"UserName", "u"}});
    EXPECT_EQ(tls.mode, TlsMode::Preferred);
    EXPECT_FALSE(tls.EncryptionRequired());
    EXPECT_EQ(TlsOptions::Read({{"Tls", ""}}).mode, TlsMode::Preferred);
}

TEST(TlsOptions, ParametersReadAsGiven) {
    const TlsOptions tls =
        TlsOptions::Read({{"Tls", "verify-ca"},
                          {"TlsCa", "/a/ca.pem"},
                          {"TlsCaPath", "/a/cas"},
                          {"TlsCrl", "/a/crl.pem"},
                          {"TlsCrlPath", "/a/crls"},
                          {"TlsCert", "/a/me.pem"},
                          {"TlsKey", "/a/me-key.pem"},
                          {"TlsVersion", "TLSv1.2, TLSv1.3"},
                          {"TlsCipher", "ECDHE-ECDSA-AES256-GCM-SHA384"},
                          {"TlsFingerprint", "90:6D:EE:77:5B:50:F1:26:CA:B7:C7:17:DA:74:C1:B3:76:B0:E5:E7"}});
    EXPECT_EQ(tls.mode, TlsMode::VerifyCa);
    EXPECT_EQ(tls.ca, "/a/ca.pem");
    EXPECT_EQ(tls.caPath, "/a/cas");
    EXPECT_EQ(tls.crl, "/a/crl.pem");
    EXPECT_EQ(tls.crlPath, "/a/crls");
    EXPECT_EQ(tls.cert, "/a/me.pem");
    EXPECT_EQ(tls.key, "/a/me-key.pem");
    EXPECT_EQ(tls.version, "TLSv1.2, TLSv1.3");
    EXPECT_EQ(tls.cipher, "ECDHE-ECDSA-AES256-GCM-SHA384");
    EXPECT_EQ(tls.fingerprint, "90:6D:EE:77:5B:50:F1:26:CA:B7:C7:17:DA:74:C1:B3:76:B0:E5:E7");
    EXPECT_TRUE(tls.EncryptionRequired());
}

TEST(TlsOptions, AFingerprintRequiresEncryptionUnlessTlsIsOff) {
    const std::string fingerprint = "906dee775b50f126cab7c717da74c1b376b0e5e7";
    EXPECT_TRUE(TlsOptions::Read({{"TlsFingerprint", fingerprint}}).EncryptionRequired());
    EXPECT_FALSE(TlsOptions::Read({{"Tls", "off"}, {"TlsFingerprint", fingerprint}}).EncryptionRequired());
}

// Settings the client library would ignore or misread are refused before anything connects.
class TlsOptionsRefused : public testing::TestWithParam<Params> {};

TEST_P(TlsOptionsRefused, ThrowsAException) {
    EXPECT_THROW(TlsOptions::Read(GetParam()), AException);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TlsOptionsRefused,
    testing::Values(Params{{"Tls", "yes"}}, Params{{"Tls", "verify-ca"}},
                    Params{{"Tls", "required"}, {"TlsVersion", "TLSv9"}}, Params{{"TlsVersion", "TLSv1.2,"}},
                    Params{{"TlsVersion", "tlsv1.2"}},
                    Params{{"TlsFingerprint", "906dee775b50f126cab7c717da74c1b376b0e5e"}},
                    Params{{"TlsFingerprint",
                            "C9:6A:0B:44:5E:73:F2:D5:4C:FB:3D:D2:F0:83:91:4F:F8:E0:ED:07:B4:2F:45:EB:"
                            "43:61:B2:DC:58:A6:2E:FD"}},
                    Params{{"TlsFingerprint", "906dee775b50f126cab7c717da74c1b376b0e5eg"}},
                    Params{{"OptionFile", "/nonexistent/sqlrel-client.cnf"}},
                    // A revocation list is consulted only when the chain is checked: without
                    // authorities (or verify-full's default ones) a revoked server would pass.
                    Params{{"Tls", "required"}, {"TlsCrl", "/a/crl.pem"}}, Params{{"TlsCrlPath", "/a/crls"}},
                    // The text of a file instead of its path.
                    Params{{"TlsCa", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n"}}));

TEST(TlsOptions, RefusalsSayWhatIsWrong) {
    try {
        TlsOptions::Read({{"Tls", "verify-ca"}});
        ADD_FAILURE() << "no exception";
    } catch (const AException& e) {
        EXPECT_STREQ(
            e.what(),
            "Tls=verify-ca needs TlsCa or TlsCaPath: the authorities the server's certificate must chain to");
    }
    try {
        TlsOptions::Read({{"Tls", "strict"}});
        ADD_FAILURE() << "no exception";
    } catch (const AException& e) {
        EXPECT_STREQ(
            e.what(),
            "The parameter Tls is not one of off, preferred, required, verify-ca, verify-full: strict");
    }
}

TEST(TlsOptions, ARevocationListIsTakenWhereTheChainIsChecked) {
    EXPECT_EQ(TlsOptions::Read({{"Tls", "verify-full"}, {"TlsCrl", "/a/crl.pem"}}).crl, "/a/crl.pem");
    EXPECT_EQ(
        TlsOptions::Read({{"Tls", "required"}, {"TlsCaPath", "/a/cas"}, {"TlsCrlPath", "/a/crls"}}).crlPath,
        "/a/crls");
    try {
        TlsOptions::Read({{"Tls", "required"}, {"TlsCrl", "/a/crl.pem"}});
        ADD_FAILURE() << "no exception";
    } catch (const AException& e) {
        EXPECT_STREQ(e.what(),
                     "TlsCrl (ssl-crl in an option file) is consulted only when the server's certificate is "
                     "checked: give TlsCa or TlsCaPath, or Tls=verify-full");
    }
}

// A key given as its text is refused, and the refusal does not repeat it.
TEST(TlsOptions, AKeyGivenAsItsTextIsRefusedWithoutQuotingIt) {
    const std::string keyText =
        "-----BEGIN PRIVATE KEY-----\n"
        "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgS3cr3tK3yM4t3r1aLx\n"
        "-----END PRIVATE KEY-----\n";
    try {
        TlsOptions::Read({{"Tls", "required"}, {"TlsCert", "/a/me.pem"}, {"TlsKey", keyText}});
        ADD_FAILURE() << "no exception";
    } catch (const AException& e) {
        EXPECT_THAT(e.what(), HasSubstr("TlsKey"));
        EXPECT_THAT(e.what(), Not(HasSubstr("S3cr3tK3yM4t3r1aLx")));
        EXPECT_THAT(e.what(), Not(HasSubstr("PRIVATE KEY")));
    }
}

// A fingerprint from one side and "off" from the other: the off side cannot weaken the
// fingerprint, as it cannot weaken a mode. The side that gives both keeps its own choice.
struct FingerprintCase {
    const char* fileLines;  // in [client]
    Params parameters;
    TlsMode expected;
};

void PrintTo(const FingerprintCase& c, std::ostream* os) {
    *os << '"' << c.fileLines << '"';
    for (const auto& p : c.parameters) *os << ' ' << p.first << '=' << p.second;
}

class TlsFingerprintAcrossSources : public testing::TestWithParam<FingerprintCase> {};

TEST_P(TlsFingerprintAcrossSources, OffDoesNotDropTheOtherSidesFingerprint) {
    ScratchFolder folder;
    Params parameters = GetParam().parameters;
    parameters["OptionFile"] =
        folder.Write("my.cnf", std::string("[client]\n") + GetParam().fileLines + "\n");
    const TlsOptions tls = TlsOptions::Read(parameters);
    EXPECT_EQ(tls.mode, GetParam().expected);
    EXPECT_EQ(tls.EncryptionRequired(), GetParam().expected != TlsMode::Off);
}

constexpr const char* kFingerprint = "906dee775b50f126cab7c717da74c1b376b0e5e7";

INSTANTIATE_TEST_SUITE_P(
    Table, TlsFingerprintAcrossSources,
    testing::Values(
        FingerprintCase{
            "ssl-fp = 906dee775b50f126cab7c717da74c1b376b0e5e7", {{"Tls", "off"}}, TlsMode::Required},
        FingerprintCase{"skip-ssl", {{"TlsFingerprint", kFingerprint}}, TlsMode::Required},
        FingerprintCase{
            "ssl=0", {{"Tls", "preferred"}, {"TlsFingerprint", kFingerprint}}, TlsMode::Preferred},
        FingerprintCase{"skip-ssl\nssl-fp = 906dee775b50f126cab7c717da74c1b376b0e5e7", {}, TlsMode::Off},
        FingerprintCase{"", {{"Tls", "off"}, {"TlsFingerprint", kFingerprint}}, TlsMode::Off}));

// The mode of the option files and of the parameters: the stricter applies, neither side can
// weaken the other.
struct PrecedenceCase {
    const char* fileLines;  // in [client]
    const char* parameter;  // Tls, "" when not given
    TlsMode expected;
};

void PrintTo(const PrecedenceCase& c, std::ostream* os) {
    std::string lines = c.fileLines;
    for (std::size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at))
        lines.replace(at, 1, "\\n");
    *os << '"' << lines << "\" Tls=\"" << c.parameter << '"';
}

class TlsModeFromOptionFile : public testing::TestWithParam<PrecedenceCase> {};

TEST_P(TlsModeFromOptionFile, StricterOfFileAndParameter) {
    ScratchFolder folder;
    const std::string file = folder.Write("my.cnf", std::string("[client]\n") + GetParam().fileLines + "\n");
    Params parameters{{"OptionFile", file}};
    if (*GetParam().parameter) parameters["Tls"] = GetParam().parameter;
    EXPECT_EQ(TlsOptions::Read(parameters).mode, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TlsModeFromOptionFile,
    testing::Values(PrecedenceCase{"", "", TlsMode::Preferred}, PrecedenceCase{"", "off", TlsMode::Off},
                    // A bare flag is on, as the client programs read it.
                    PrecedenceCase{"ssl-verify-server-cert", "", TlsMode::VerifyFull},
                    PrecedenceCase{"ssl_verify_server_cert = 1", "preferred", TlsMode::VerifyFull},
                    PrecedenceCase{"ssl-verify-server-cert=ON", "off", TlsMode::VerifyFull},
                    PrecedenceCase{"ssl-verify-server-cert=0", "", TlsMode::Preferred},
                    PrecedenceCase{"ssl-verify-server-cert=0", "required", TlsMode::Required},
                    PrecedenceCase{"ssl-enforce", "", TlsMode::Required},
                    PrecedenceCase{"ssl", "", TlsMode::Preferred},
                    PrecedenceCase{"skip-ssl", "", TlsMode::Off}, PrecedenceCase{"ssl=0", "", TlsMode::Off},
                    PrecedenceCase{"disable-ssl", "", TlsMode::Off},
                    PrecedenceCase{"skip-ssl", "required", TlsMode::Required},
                    PrecedenceCase{"loose-ssl-enforce=true", "off", TlsMode::Required},
                    PrecedenceCase{"ssl-verify-server-cert\nskip-ssl-verify-server-cert", "",
                                   TlsMode::Preferred}));

TEST(TlsOptions, ParametersWinOverTheOptionFilesPaths) {
    ScratchFolder folder;
    const std::string file = folder.Write("my.cnf",
                                          "[client]\n"
                                          "ssl-ca = /file/ca.pem\n"
                                          "ssl-cert = \"/file/client cert.pem\"  # quoted: holds a blank\n"
                                          "ssl_key = /file/key.pem # comment\n"
                                          "tls_version = TLSv1.3\n"
                                          "ssl-fp = 906dee775b50f126cab7c717da74c1b376b0e5e7\n");
    const TlsOptions tls =
        TlsOptions::Read({{"OptionFile", file}, {"TlsCa", "/param/ca.pem"}, {"TlsCipher", ""}});
    EXPECT_EQ(tls.ca, "/param/ca.pem");
    EXPECT_EQ(tls.cert, "/file/client cert.pem");
    EXPECT_EQ(tls.key, "/file/key.pem");
    EXPECT_EQ(tls.version, "TLSv1.3");
    EXPECT_EQ(tls.cipher, "");
    EXPECT_EQ(tls.fingerprint, "906dee775b50f126cab7c717da74c1b376b0e5e7");
}

TEST(TlsOptions, TheNamedGroupIsReadAfterTheClientGroupsAndNoOtherGroup) {
    ScratchFolder folder;
    const std::string file = folder.Write("my.cnf",
                                          "[client]\nssl-ca=/client.pem\nssl-cert=/client-cert.pem\n"
                                          "[orders]\nssl-ca=/orders.pem\nssl-verify-server-cert\n"
                                          "[mysqld]\nssl-key=/server-key.pem\n"
                                          "[billing]\nssl-enforce\nssl-cipher=NONE\n"
                                          "[client-mariadb]\nssl-crl=/crl.pem\n");
    const TlsOptions tls = TlsOptions::Read({{"OptionFile", file}, {"OptionGroup", "orders"}});
    EXPECT_EQ(tls.mode, TlsMode::VerifyFull);
    EXPECT_EQ(tls.ca, "/orders.pem");
    EXPECT_EQ(tls.cert, "/client-cert.pem");
    EXPECT_EQ(tls.crl, "/crl.pem");
    EXPECT_EQ(tls.key, "");
    EXPECT_EQ(tls.cipher, "");
    // Without a group only the client groups.
    EXPECT_EQ(TlsOptions::Read({{"OptionFile", file}}).ca, "/client.pem");
}

TEST(TlsOptions, AGroupAloneReadsTheDefaultFilesAndNoFileMeansNoReading) {
    ScratchFolder folder;
    folder.Write(".my.cnf", "[client]\nssl-enforce\n[app]\nssl-ca=/home/ca.pem\n");
    folder.Write("my.cnf", "[app]\nssl-ca=/mysql-home/ca.pem\nssl-cert=/mysql-home/cert.pem\n");
    EnvironmentVariable home("HOME", folder.path());
    EnvironmentVariable mysqlHome("MYSQL_HOME", folder.path());
    const TlsOptions tls = TlsOptions::Read({{"OptionGroup", "app"}});
    EXPECT_EQ(tls.mode, TlsMode::Required);
    EXPECT_EQ(tls.ca, "/home/ca.pem");  // ~/.my.cnf comes after $MYSQL_HOME/my.cnf
    EXPECT_EQ(tls.cert, "/mysql-home/cert.pem");
    // Neither OptionFile nor OptionGroup: the option files are not read.
    EXPECT_EQ(TlsOptions::Read({}).mode, TlsMode::Preferred);
}

TEST(OptionFile, IncludesReadInPlace) {
    ScratchFolder included;
    included.Write("a.cnf", "[client]\nssl-cert=/a.pem\nssl-key=/a-key.pem\nssl-capath=/a-path\n");
    included.Write("b.cnf", "[client]\nssl-cert=/b.pem\n");
    included.Write("ignored.conf", "[client]\nssl-cert=/ignored.pem\n");
    ScratchFolder folder;
    const std::string top =
        folder.Write("top.txt", "[client]\nssl-ca=/top.pem\n!includedir " + included.path() +
                                    "\nssl-crl=/top-crl.pem\n[client]\nssl-key=/top-key.pem\n!include " +
                                    included.path() + "/b.cnf\n");
    const std::map<std::string, std::string> expected = {{"ssl-ca", "/top.pem"},
                                                         {"ssl-cert", "/b.pem"},
                                                         {"ssl-key", "/top-key.pem"},
                                                         {"ssl-crl", "/top-crl.pem"},
                                                         {"ssl-capath", "/a-path"}};
    EXPECT_EQ(OptionFile::Read(top, {"client"}), expected);
}

TEST(OptionFile, AMissingIncludeAndAnIncludeLoopAreRefused) {
    ScratchFolder folder;
    const std::string missing = folder.Write("missing.txt", "!include /nonexistent/x.cnf\n");
    EXPECT_THROW(OptionFile::Read(missing, {"client"}), AException);
    const std::string loop = folder.Write("loop.cnf", "[client]\nssl\n!includedir " + folder.path() + "\n");
    EXPECT_THROW(OptionFile::Read(loop, {"client"}), AException);
}

TEST(OptionFile, LinesAsTheClientProgramsReadThem) {
    const std::map<std::string, std::string> expected = {
        {"ssl", "1"},          {"ssl-verify-server-cert", ""}, {"ssl-ca", "/a b/ca.pem"},
        {"ssl-cipher", "X#Y"}, {"ssl-crl", "/c.pem"},          {"tls-version", "TLSv1.3"},
        {"ssl-enforce", "0"}};
    EXPECT_EQ(OptionFile::ReadText("# comment\n"
                                   "; comment\n"
                                   "[client]\n"
                                   "  SSL_Verify_Server_Cert  \n"
                                   "ssl-ca = '/a b/ca.pem'\n"
                                   "ssl-cipher=\"X#Y\" trailing\n"
                                   "ssl-crl = /c.pem # comment\n"
                                   "loose-tls_version=TLSv1.3\n"
                                   "skip-ssl-enforce\n"
                                   "enable-ssl\n"
                                   "[mysqld]\n"
                                   "ssl-key=/server.pem\n",
                                   {"client"}),
              expected);
}

// What is not a readable text file is refused, named as the option file, included or found
// among the default files: reading nothing from it would drop its settings without a word.
TEST(OptionFile, WhatIsNotAReadableTextFileIsRefused) {
    ScratchFolder folder;
    EXPECT_THROW(OptionFile::Read(folder.path(), {"client"}), AException);
    const std::string includesAFolder = folder.Write("top.cnf", "[client]\n!include " + folder.path() + "\n");
    EXPECT_THROW(OptionFile::Read(includesAFolder, {"client"}), AException);
    // A NUL byte would cut the value where the client library reads it.
    const std::string binary =
        folder.Write("binary.cnf", std::string("[client]\nssl-ca=/a.pem\0/b.pem\n", 30));
    EXPECT_THROW(OptionFile::Read(binary, {"client"}), AException);
    EXPECT_THROW(OptionFile::ReadText(std::string("[x]\0\n", 5), {"client"}), AException);
    // An include folder that is a file.
    const std::string includesAFile = folder.Write("dir.cnf", "!includedir " + binary + "\n");
    EXPECT_THROW(OptionFile::Read(includesAFile, {"client"}), AException);

    ScratchFolder home;
    ASSERT_EQ(mkdir((home.path() + "/.my.cnf").c_str(), 0700), 0);
    EnvironmentVariable homeVariable("HOME", home.path());
    EnvironmentVariable mysqlHome("MYSQL_HOME", home.path() + "/absent");
    EXPECT_THROW(TlsOptions::Read({{"OptionGroup", "app"}}), AException);
}

// A byte order mark, as some editors write one, does not hide the group that follows it.
TEST(OptionFile, AByteOrderMarkDoesNotHideTheFirstGroup) {
    const std::map<std::string, std::string> expected = {{"ssl-verify-server-cert", ""}};
    EXPECT_EQ(OptionFile::ReadText("\xEF\xBB\xBF[client]\nssl-verify-server-cert\n", {"client"}), expected);
}

// A file every user may write could be made to switch TLS off or trust another authority.
TEST(OptionFile, AFileEveryUserMayWriteIsRefused) {
    ScratchFolder folder;
    const std::string file = folder.Write("my.cnf", "[client]\nssl-verify-server-cert\n");
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    EXPECT_THROW(OptionFile::Read(file, {"client"}), AException);
    const std::string including = folder.Write("top.cnf", "!include " + file + "\n");
    EXPECT_THROW(OptionFile::Read(including, {"client"}), AException);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(OptionFile::Read(file, {"client"}).count("ssl-verify-server-cert"), 1u);
}

// A TLS key of the option files that the session does not apply (another client's spelling, a
// misspelling, a setting it does not have) is refused rather than ignored, without its value.
class TlsFileKeyNotApplied : public testing::TestWithParam<const char*> {};

TEST_P(TlsFileKeyNotApplied, IsRefused) {
    ScratchFolder folder;
    const std::string file = folder.Write("my.cnf", std::string("[client]\n") + GetParam() + "\n");
    try {
        TlsOptions::Read({{"OptionFile", file}});
        ADD_FAILURE() << "no exception";
    } catch (const AException& e) {
        EXPECT_THAT(e.what(), HasSubstr("is not a TLS setting the session applies"));
        EXPECT_THAT(e.what(), Not(HasSubstr("hunter2")));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TlsFileKeyNotApplied,
                         testing::Values("ssl-mode = VERIFY_IDENTITY", "ssl_verify_server_certificate",
                                         "loose-ssl-fplist = /etc/fingerprints", "ssl-passphrase = hunter2",
                                         "tls-ciphersuites = TLS_AES_128_GCM_SHA256"));

struct FlagCase {
    const char* text;
    int expected;  // -1: refused
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class OptionFlag : public testing::TestWithParam<FlagCase> {};

TEST_P(OptionFlag, ReadsOnOrOff) {
    if (GetParam().expected < 0) {
        EXPECT_THROW(OptionFile::Flag("ssl", GetParam().text), AException);
    } else {
        EXPECT_EQ(OptionFile::Flag("ssl", GetParam().text), GetParam().expected == 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OptionFlag,
                         testing::Values(FlagCase{"", 1}, FlagCase{"1", 1}, FlagCase{"ON", 1},
                                         FlagCase{"true", 1}, FlagCase{"yes", 1}, FlagCase{"0", 0},
                                         FlagCase{"off", 0}, FlagCase{"False", 0}, FlagCase{"no", 0},
                                         FlagCase{"2", -1}, FlagCase{"enabled", -1}));

}  // namespace
