#include "services/StreamingChatParser.h"

#include "core/TextUtils.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

StreamEventError unreadable(const QString &text)
{
    return {StreamEventError::Kind::unreadable, text};
}

// The content of one payload's first choice, or the failure of reading it.
std::expected<std::optional<QString>, StreamEventError> payloadContent(QStringView payload)
{
    const auto object = json::parseObject(payload.toUtf8());
    if (!object)
        return std::unexpected(unreadable(object.error().message()));

    // A provider that fails mid-stream sends its error body as an event.
    const QJsonValue error = object->value(u"error"_s);
    if (error.isObject()) {
        const QJsonValue message = error.toObject().value(u"message"_s);
        if (message.isString())
            return std::unexpected(StreamEventError{StreamEventError::Kind::provider, message.toString()});
    }

    json::ObjectReader reader(*object);
    const QJsonArray choices = reader.array(u"choices"_s);
    if (!reader.ok())
        return std::unexpected(unreadable(reader.error().message()));
    std::optional<QString> first;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        if (!choices[i].isObject())
            return std::unexpected(unreadable(u"The data couldn't be read: a choice is not an object."_s));
        json::ObjectReader choice(choices[i].toObject(), u"a choice"_s);
        // A choice without a delta carries no text.
        if (!choice.has(u"delta"_s))
            continue;
        json::ObjectReader delta(choice.objectValue(u"delta"_s), u"a delta"_s);
        std::optional<QString> content = choice.ok() ? delta.optionalString(u"content"_s) : std::nullopt;
        if (!choice.ok())
            return std::unexpected(unreadable(choice.error().message()));
        if (!delta.ok())
            return std::unexpected(unreadable(delta.error().message()));
        if (i == 0)
            first = std::move(content);
    }
    return first;
}

} // namespace

StreamToken StreamingChatParser::token(QStringView event)
{
    QString result;
    qsizetype start = 0;
    while (start < event.size()) {
        // The framing hands over lines without CR or LF; nothing else ends a line.
        qsizetype end = start;
        while (end < event.size() && event[end] != u'\n' && event[end] != u'\r')
            ++end;
        const QStringView line = event.sliced(start, end - start);
        start = end + 1;
        if (!line.startsWith(u"data:"))
            continue;
        const QString payload = text::trimmed(line.sliced(5));
        if (payload.isEmpty() || payload == u"[DONE]")
            continue;
        auto content = payloadContent(payload);
        if (!content)
            return std::unexpected(content.error());
        if (*content)
            result += **content;
    }
    if (result.isEmpty())
        return std::optional<QString>();
    return std::optional<QString>(std::move(result));
}

StreamToken ChatStreamFramer::line(QStringView line)
{
    if (!line.isEmpty()) {
        m_event += line;
        m_event += u'\n';
        return std::optional<QString>();
    }
    StreamToken token = StreamingChatParser::token(m_event);
    m_event.truncate(0);
    return token;
}

StreamToken ChatStreamFramer::finish()
{
    StreamToken token = StreamingChatParser::token(m_event);
    m_event.truncate(0);
    return token;
}

} // namespace tavro
