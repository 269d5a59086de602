#pragma once

#include "core/EnumText.h"
#include "core/StoredJson.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <expected>
#include <optional>

namespace tavro {

// One file attached to a message: a picked or dropped file, or a screen capture.
struct ChatAttachment {
    enum class Kind { photo, video, document, file };

    QUuid id;
    QUrl url;
    QString name;
    Kind kind = Kind::file;
    qint64 byteCount = 0;
    std::optional<QString> textPreview;

    bool operator==(const ChatAttachment &) const = default;

    QJsonObject toJson() const;
    static std::expected<ChatAttachment, json::JsonError> fromJson(const QJsonObject &object);
};

template <>
struct EnumTexts<ChatAttachment::Kind> {
    static constexpr std::array<std::u16string_view, 4> texts{u"Photo", u"Video", u"Document", u"File"};
};

} // namespace tavro
