#ifndef SQLREL_SESSION_TLSOPTIONS_H
#define SQLREL_SESSION_TLSOPTIONS_H

#include <map>
#include <string>

// How a connection uses TLS (the parameter Tls), from the weakest to the strictest. Whenever
// TLS is used and TlsCa or TlsCaPath is given, the server's certificate must chain to it.
enum class TlsMode {
    Off,         ///< plain, even when the server offers TLS
    Preferred,   ///< the default: TLS when the server offers it, else plain (a reconnection too)
    Required,    ///< TLS or no connection
    VerifyCa,    ///< Required, and the certificate chains to TlsCa/TlsCaPath (one must be given)
    VerifyFull,  ///< VerifyCa (else the system's authorities), and the certificate names the host
};

// The TLS settings every connection of a session is made with: the parameters Tls, TlsCa,
// TlsCaPath, TlsCrl, TlsCrlPath, TlsCert, TlsKey, TlsVersion, TlsCipher and TlsFingerprint,
// completed by the TLS keys of the option files that OptionFile and OptionGroup name. Read once,
// so that every connection and every reconnection is made with the same settings. An empty
// setting is not given: the paths default to none, the versions and ciphers to the client
// library's.
//
// A connection these settings refuse fails, before the login, with error 2026 and the text
// "<cause> (Tls=<mode>, host <host>): <the client library's text>"; the session's constructor
// throws it as AException (code 0, "mysql_real_connect failed", a line break, then
// " Error 2026 (<that text>)"), a call that reconnected as code 102. The causes: "the server
// offers no TLS, and a plain connection is refused"; "the server's certificate is not trusted"
// (another authority, revoked, expired, not yet valid); "the server's certificate does not name
// the host" (verify-full); "the server's certificate does not have the fingerprint
// TlsFingerprint gives"; "the server refused the TLS handshake" (no version or cipher in common,
// a client certificate it does not trust); "TLS could not be set up" (anything else: a file that
// cannot be read, a key that is not the certificate's). Neither the password nor a key's text
// is ever part of it.
struct TlsOptions {
    TlsMode mode = TlsMode::Preferred;  ///< Tls: Preferred unless it or an option file says
    std::string ca;                     ///< TlsCa: a file of trusted authorities (PEM)
    std::string caPath;                 ///< TlsCaPath: a folder of them, by hashed names
    // TlsCrl: a file of revocation lists (PEM). Consulted only while the chain is checked: it
    // needs TlsCa, TlsCaPath or VerifyFull.
    std::string crl;
    std::string crlPath;  ///< TlsCrlPath: a folder of them, as TlsCrl
    std::string cert;     ///< TlsCert: the client's own certificate (PEM)
    std::string key;      ///< TlsKey: the path of the private key of TlsCert (PEM), not its text
    std::string version;  ///< TlsVersion: the versions allowed, as "TLSv1.2,TLSv1.3"
    std::string cipher;   ///< TlsCipher: the ciphers allowed (OpenSSL's list syntax)
    // TlsFingerprint: the SHA-1 fingerprint the server's certificate must have, as 40
    // hexadecimal digits (colons between the bytes allowed). A server without TLS is refused,
    // unless the side that gives the fingerprint (the parameters or the option files) also
    // turns TLS off.
    std::string fingerprint;

    // Reads the TLS parameters and the option files they name (OptionFile: that file alone,
    // else the client library's default files; OptionGroup: a group read after [client],
    // [client-server] and [client-mariadb]). The option files are read only when one of the two
    // is given. A path given as a parameter wins over the option files; the mode is the
    // stricter of the parameter's and the files', Preferred when neither sets one, and one
    // side's Off does not drop the other side's fingerprint (the mode is then Required). Throws
    // AException, naming the parameter or key, for an unknown mode, TlsVersion or fingerprint,
    // verify-ca without TlsCa or TlsCaPath, a revocation list without anything that checks the
    // chain, a path holding a line break (a PEM file's text, not repeated), a TLS key of the
    // option files the session does not apply, and option files that OptionFile::Read refuses.
    static TlsOptions Read(const std::map<std::string, std::string>& parameters);

    // The name of a mode as the parameter Tls writes it ("verify-ca").
    static const char* ModeName(TlsMode mode);
    // Reads a mode's name in any letter case; false (mode unchanged) for another word.
    static bool ParseMode(const std::string& text, TlsMode& mode);
    // True when a connection must be encrypted: Required and above, or a fingerprint given.
    bool EncryptionRequired() const;
};

#endif
