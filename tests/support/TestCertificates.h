#pragma once

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tavro::test {

// A certificate authority of the test's own, and a certificate it signed for a server on
// 127.0.0.1 and localhost: made once per process with openssl, in a folder that lasts as
// long as the process. Header only, so the benchmarks use it too.
struct TestCertificates {
    QString authorityFile;   // what a client trusts instead of the system's certificates
    QString certificateFile; // the server's
    QString keyFile;         // the server's
    QString error;           // why they could not be made; empty when they were

    bool ok() const { return error.isEmpty(); }

    // What a local TLS server presents: its certificate, or another one for its key.
    QSslConfiguration serverConfiguration(const QString &certificate = {}) const
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        QFile certificateData(certificate.isEmpty() ? certificateFile : certificate);
        QFile key(keyFile);
        if (certificateData.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            configuration.setLocalCertificate(QSslCertificate(certificateData.readAll()));
            configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
        }
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        return configuration;
    }
};

// Where the files are, made or not: a client may be given the authority's file before any
// TLS server needs the certificates (it reads the file only for an https connection).
inline const TestCertificates &testCertificatePaths()
{
    static const std::unique_ptr<QTemporaryDir> folder = std::make_unique<QTemporaryDir>();
    static const TestCertificates paths{folder->path() + QStringLiteral("/authority.pem"),
                                        folder->path() + QStringLiteral("/server.pem"),
                                        folder->path() + QStringLiteral("/server.key"), {}};
    return paths;
}

namespace detail {

inline QString folderOf(const TestCertificates &c)
{
    return QFileInfo(c.authorityFile).path();
}

// Runs openssl once per step; why the first that failed did, or nothing.
inline QString runOpenssl(const QList<QStringList> &steps)
{
    for (const QStringList &arguments : steps) {
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), arguments);
        if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit
            || openssl.exitCode() != 0) {
            return QStringLiteral("openssl %1 failed: %2")
                .arg(arguments.first(), QString::fromLocal8Bit(openssl.readAll()) + openssl.errorString());
        }
    }
    return {};
}

// A certificate for the server's key from a request for it, with these extensions.
inline QStringList signedBy(const QString &request, const QStringList &signer, const QString &out, const QString &days,
                            const QString &extensions)
{
    return QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request} + signer
           + QStringList{QStringLiteral("-out"), out, QStringLiteral("-days"), days, QStringLiteral("-extfile"),
                         extensions};
}

inline QStringList byTheAuthority(const TestCertificates &c)
{
    return {QStringLiteral("-CA"), c.authorityFile, QStringLiteral("-CAkey"),
            folderOf(c) + QStringLiteral("/authority.key"), QStringLiteral("-CAcreateserial")};
}

// A server's extensions; without names, it is made out only by its common name.
inline bool writeExtensions(const QString &path, const QByteArray &names)
{
    QFile extensions(path);
    const QByteArray alternatives = names.isEmpty() ? QByteArray() : "subjectAltName=" + names + "\n";
    return extensions.open(QIODevice::WriteOnly)
           && extensions.write(alternatives + "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                              "extendedKeyUsage=serverAuth\n")
                  >= 0;
}

} // namespace detail

// The files, made on first use.
inline const TestCertificates &testCertificates()
{
    static const TestCertificates made = [] {
        TestCertificates c = testCertificatePaths();
        const QString dir = detail::folderOf(c);
        const QString extensions = dir + QStringLiteral("/server.ext");
        if (!detail::writeExtensions(extensions, "IP:127.0.0.1,DNS:localhost")) {
            c.error = QStringLiteral("could not write ") + extensions;
            return c;
        }
        const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        c.error = detail::runOpenssl({
            QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                + QStringList{QStringLiteral("-keyout"), dir + QStringLiteral("/authority.key"), QStringLiteral("-out"),
                              c.authorityFile, QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
                              QStringLiteral("/CN=Tavro Test Authority"), QStringLiteral("-addext"),
                              QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                              QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
            QStringList{QStringLiteral("req")} + ec
                + QStringList{QStringLiteral("-keyout"), c.keyFile, QStringLiteral("-out"),
                              dir + QStringLiteral("/server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
            detail::signedBy(dir + QStringLiteral("/server.csr"), detail::byTheAuthority(c), c.certificateFile,
                             QStringLiteral("3650"), extensions),
        });
        return c;
    }();
    return made;
}

// Certificates for the server's key that a client trusting the authority still refuses.
struct RefusedCertificates {
    QString otherName;        // signed by the authority, made out only to elsewhere.test
    QString otherCommonName;  // the same, by its common name alone
    QString unknownAuthority; // made out to 127.0.0.1 and localhost, signed by itself
    QString expired;          // signed by the authority for 127.0.0.1, ended a day before it began
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// Made on first use, after the server's own.
inline const RefusedCertificates &refusedCertificates()
{
    static const RefusedCertificates made = [] {
        const TestCertificates &c = testCertificates();
        const QString dir = detail::folderOf(c);
        RefusedCertificates r{dir + QStringLiteral("/other-name.pem"), dir + QStringLiteral("/other-common-name.pem"),
                              dir + QStringLiteral("/self-signed.pem"), dir + QStringLiteral("/expired.pem"), c.error};
        if (!r.ok())
            return r;
        const QString otherName = dir + QStringLiteral("/other-name.ext");
        const QString commonNameOnly = dir + QStringLiteral("/common-name-only.ext");
        if (!detail::writeExtensions(otherName, "DNS:elsewhere.test") || !detail::writeExtensions(commonNameOnly, {})) {
            r.error = QStringLiteral("could not write the extensions in ") + dir;
            return r;
        }
        const QString here = dir + QStringLiteral("/server.ext");
        const QString request = dir + QStringLiteral("/server.csr");
        const QString elsewhere = dir + QStringLiteral("/elsewhere.csr");
        r.error = detail::runOpenssl({
            detail::signedBy(request, detail::byTheAuthority(c), r.otherName, QStringLiteral("3650"), otherName),
            {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"), c.keyFile, QStringLiteral("-out"),
             elsewhere, QStringLiteral("-subj"), QStringLiteral("/CN=elsewhere.test")},
            detail::signedBy(elsewhere, detail::byTheAuthority(c), r.otherCommonName, QStringLiteral("3650"),
                             commonNameOnly),
            detail::signedBy(request, {QStringLiteral("-key"), c.keyFile}, r.unknownAuthority, QStringLiteral("3650"),
                             here),
            detail::signedBy(request, detail::byTheAuthority(c), r.expired, QStringLiteral("-1"), here),
        });
        return r;
    }();
    return made;
}

} // namespace tavro::test
