#pragma once

#include "support/LocalHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tavro::test {

// A provider's streamed answer of one piece, then the end of the stream.
inline LocalHttpServer::Reply streamedAnswer(const QString &content)
{
    const QJsonObject choice{{QStringLiteral("index"), 0},
                             {QStringLiteral("delta"), QJsonObject{{QStringLiteral("content"), content}}}};
    const QByteArray event =
        "data: "
        + QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{choice}}}).toJson(QJsonDocument::Compact)
        + "\n\n";
    return LocalHttpServer::chunked(200, {event, "data: [DONE]\n\n"}, 1, {{"Content-Type", "text/event-stream"}});
}

} // namespace tavro::test
