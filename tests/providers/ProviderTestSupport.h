#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace tavro::test {

// The bytes in gzip's format, as a server that compresses sends them.
inline QByteArray gzip(const QByteArray &plain)
{
    // qCompress gives a length, then a zlib stream: a 2-byte head, the deflate data, an
    // Adler-32; gzip wants its own head, the same deflate data, a CRC-32 and the length.
    const QByteArray zlib = qCompress(plain, 9).mid(4);
    quint32 crc = 0xffffffffu;
    for (const char c : plain) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xffffffffu;
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    out += zlib.mid(2, zlib.size() - 6);
    for (const quint32 value : {crc, quint32(plain.size())}) {
        for (int i = 0; i < 4; ++i)
            out += char((value >> (8 * i)) & 0xff);
    }
    return out;
}

// Sets (or, with no value, unsets) environment variables for its lifetime.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<QPair<const char *, std::optional<QByteArray>>> values)
    {
        for (const auto &[name, value] : values) {
            m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    QList<QPair<const char *, std::optional<QByteArray>>> m_saved;
};

} // namespace tavro::test

#include "support/LocalHttpServer.h"

#include <array>

namespace tavro::test {

// Every provider road is tried over both: the same outcome, the same text.
inline constexpr std::array kBothSchemes{LocalHttpServer::Scheme::http, LocalHttpServer::Scheme::https};

inline const char *schemeName(LocalHttpServer::Scheme scheme)
{
    return scheme == LocalHttpServer::Scheme::http ? "over http" : "over https";
}

} // namespace tavro::test
