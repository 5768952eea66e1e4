#ifndef SQLREL_SESSION_TLSOPTIONS_H
#define SQLREL_SESSION_TLSOPTIONS_H

#include <map>
#include <string>

// How a connection uses TLS, from the weakest to the strictest. Whenever TLS is used and TlsCa
// or TlsCaPath is given, the server's certificate must chain to it.
enum class TlsMode {
    Off,         ///< plain, even when the server offers TLS
    Preferred,   ///< TLS when the server offers it, plain otherwise
    Required,    ///< TLS or no connection
    VerifyCa,    ///< Required, and the certificate chains to TlsCa/TlsCaPath (one must be given)
    VerifyFull,  ///< VerifyCa (else the system's authorities), and the certificate names the host
};

// The TLS settings every connection of a session is made with: the parameters Tls, TlsCa,
// TlsCaPath, TlsCrl, TlsCrlPath, TlsCert, TlsKey, TlsVersion, TlsCipher and TlsFingerprint,
// completed by the TLS keys of the option files that OptionFile and OptionGroup name. Read once,
// so that every connection and every reconnection is made with the same settings.
struct TlsOptions {
    TlsMode mode = TlsMode::Preferred;  ///< Tls
    std::string ca;                     ///< TlsCa: a file of trusted authorities (PEM)
    std::string caPath;                 ///< TlsCaPath: a folder of them, by hashed names
    std::string crl;                    ///< TlsCrl: a file of revocation lists (PEM)
    std::string crlPath;                ///< TlsCrlPath: a folder of them
    std::string cert;                   ///< TlsCert: the client's own certificate (PEM)
    std::string key;                    ///< TlsKey: the private key of TlsCert (PEM)
    std::string version;                ///< TlsVersion: the versions allowed, as "TLSv1.2,TLSv1.3"
    std::string cipher;                 ///< TlsCipher: the ciphers allowed (OpenSSL's list syntax)
    // TlsFingerprint: the SHA-1 fingerprint the server's certificate must have, as 40
    // hexadecimal digits (colons between the bytes allowed). A server without TLS is refused.
    std::string fingerprint;

    // Reads the TLS parameters and the option files they name (OptionFile: that file alone,
    // else the client library's default files; OptionGroup: a group read after [client],
    // [client-server] and [client-mariadb]). The option files are read only when one of the two
    // is given. A path given as a parameter wins over the option files; the mode is the
    // stricter of the parameter's and the files', Preferred when neither sets one. Throws
    // AException for an unknown mode, TlsVersion or fingerprint, verify-ca without TlsCa or
    // TlsCaPath, and an OptionFile that cannot be read.
    static TlsOptions Read(const std::map<std::string, std::string>& parameters);

    // The name of a mode as the parameter Tls writes it ("verify-ca").
    static const char* ModeName(TlsMode mode);
    // Reads a mode's name in any letter case; false (mode unchanged) for another word.
    static bool ParseMode(const std::string& text, TlsMode& mode);
    // True when a connection must be encrypted: Required and above, or a fingerprint given.
    bool EncryptionRequired() const;
};

#endif
