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

    // What a local TLS server presents.
    QSslConfiguration serverConfiguration() const
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        QFile certificate(certificateFile);
        QFile key(keyFile);
        if (certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            configuration.setLocalCertificate(QSslCertificate(certificate.readAll()));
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

// The files, made on first use.
inline const TestCertificates &testCertificates()
{
    static const TestCertificates made = [] {
        TestCertificates c = testCertificatePaths();
        const QString dir = QFileInfo(c.authorityFile).path();
        QFile extensions(dir + QStringLiteral("/server.ext"));
        if (!extensions.open(QIODevice::WriteOnly)
            || extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                                "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
                   < 0) {
            c.error = QStringLiteral("could not write ") + extensions.fileName();
            return c;
        }
        extensions.close();
        const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                             QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
        const QList<QStringList> steps{
            QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                + QStringList{QStringLiteral("-keyout"), dir + QStringLiteral("/authority.key"), QStringLiteral("-out"),
                              c.authorityFile, QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-subj"),
                              QStringLiteral("/CN=Tavro Test Authority"), QStringLiteral("-addext"),
                              QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                              QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
            QStringList{QStringLiteral("req")} + ec
                + QStringList{QStringLiteral("-keyout"), c.keyFile, QStringLiteral("-out"),
                              dir + QStringLiteral("/server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
            QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                        dir + QStringLiteral("/server.csr"), QStringLiteral("-CA"), c.authorityFile,
                        QStringLiteral("-CAkey"), dir + QStringLiteral("/authority.key"), QStringLiteral("-CAcreateserial"),
                        QStringLiteral("-out"), c.certificateFile, QStringLiteral("-days"), QStringLiteral("3650"),
                        QStringLiteral("-extfile"), extensions.fileName()},
        };
        for (const QStringList &arguments : steps) {
            QProcess openssl;
            openssl.setProcessChannelMode(QProcess::MergedChannels);
            openssl.start(QStringLiteral("openssl"), arguments);
            if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit
                || openssl.exitCode() != 0) {
                c.error = QStringLiteral("openssl %1 failed: %2")
                              .arg(arguments.first(), QString::fromLocal8Bit(openssl.readAll()) + openssl.errorString());
                return c;
            }
        }
        return c;
    }();
    return made;
}

} // namespace tavro::test
