#include "core/StoredJson.h"

#include <QRegularExpression>


#include <cmath>
#include <limits>

namespace tavro::json {

namespace {

const QDateTime &referenceDate()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference;
}

} // namespace

double dateToSeconds(const QDateTime &date)
{
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime dateFromSeconds(double seconds)
{
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(QStringView text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!pattern.match(text.toString()).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

namespace {

// Qt's reader drops a U+FEFF that starts a text (as if it marked the byte order), so a
// text would not come back as it was written; as an escape it is kept. Its UTF-8 bytes
// stand for nothing else, and outside a text they are an error either way. A mark that
// starts the whole document stays one.
QJsonDocument parsed(const QByteArray &data, QJsonParseError *error)
{
    static const QByteArray mark("\xEF\xBB\xBF");
    if (data.indexOf(mark, 1) < 0)
        return QJsonDocument::fromJson(data, error);
    QByteArray escaped = data;
    qsizetype from = escaped.startsWith(mark) ? mark.size() : 0;
    for (qsizetype at = escaped.indexOf(mark, from); at >= 0; at = escaped.indexOf(mark, at))
        escaped.replace(at, mark.size(), "\\ufeff");
    return QJsonDocument::fromJson(escaped, error);
}

} // namespace

std::expected<QJsonArray, JsonError> parseArray(const QByteArray &data)
{
    QJsonParseError parseError;
    const QJsonDocument doc = parsed(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return std::unexpected(JsonError{QStringLiteral("The data couldn't be read because it isn't valid JSON (%1).")
                                             .arg(parseError.errorString())});
    if (!doc.isArray())
        return std::unexpected(JsonError{QStringLiteral("The data couldn't be read because it isn't a list.")});
    return doc.array();
}

std::expected<QJsonObject, JsonError> parseObject(const QByteArray &data)
{
    QJsonParseError parseError;
    const QJsonDocument doc = parsed(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return std::unexpected(JsonError{QStringLiteral("The data couldn't be read because it isn't valid JSON (%1).")
                                             .arg(parseError.errorString())});
    if (!doc.isObject())
        return std::unexpected(JsonError{QStringLiteral("The data couldn't be read because it isn't an object.")});
    return doc.object();
}

QByteArray toBytes(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QByteArray toBytes(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<double> strictNumber(const QJsonValue &value)
{
    // A Boolean is not a number.
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<qint64> strictInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d)
        return std::nullopt;
    // Integers parsed from text keep their exact 64-bit value.
    const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min());
    if (exact != std::numeric_limits<qint64>::min() || d == double(std::numeric_limits<qint64>::min()))
        return exact;
    return std::nullopt;
}

std::optional<QString> storedUrl(const QUrl &url)
{
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString text = url.toString(QUrl::FullyEncoded);
    const QUrl back(text, QUrl::StrictMode);
    if (!back.isValid() || back != url || back.toString(QUrl::FullyEncoded) != text)
        return std::nullopt;
    return text;
}

QJsonValue urlValue(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

QJsonArray stringArray(const QStringList &list)
{
    QJsonArray array;
    for (const QString &s : list)
        array.append(s);
    return array;
}

ObjectReader::ObjectReader(QJsonObject object, QString context)
    : m_object(std::move(object))
    , m_context(std::move(context))
{
}

bool ObjectReader::has(const QString &key) const
{
    return m_object.contains(key) && !m_object.value(key).isNull();
}

void ObjectReader::fail(const QString &key, const QString &what)
{
    if (m_error)
        return;
    const QString where = m_context.isEmpty() ? QStringLiteral("\"%1\"").arg(key)
                                              : QStringLiteral("\"%1\" of %2").arg(key, m_context);
    m_error = JsonError{QStringLiteral("The data couldn't be read: %1 %2.").arg(where, what)};
}

std::optional<QJsonValue> ObjectReader::present(const QString &key, bool required)
{
    if (m_error)
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull()) {
        if (required)
            fail(key, QStringLiteral("is missing"));
        return std::nullopt;
    }
    return value;
}

QString ObjectReader::string(const QString &key)
{
    if (!present(key, true))
        return {};
    return optionalString(key).value_or(QString());
}

std::optional<QString> ObjectReader::optionalString(const QString &key)
{
    const auto value = present(key, false);
    if (!value)
        return std::nullopt;
    if (!value->isString()) {
        fail(key, QStringLiteral("is not a text"));
        return std::nullopt;
    }
    return value->toString();
}

std::optional<bool> ObjectReader::optionalBoolean(const QString &key)
{
    const auto value = present(key, false);
    if (!value)
        return std::nullopt;
    if (!value->isBool()) {
        fail(key, QStringLiteral("is not a Boolean"));
        return std::nullopt;
    }
    return value->toBool();
}

bool ObjectReader::boolean(const QString &key)
{
    if (!present(key, true))
        return false;
    return optionalBoolean(key).value_or(false);
}

std::optional<double> ObjectReader::optionalNumber(const QString &key)
{
    const auto value = present(key, false);
    if (!value)
        return std::nullopt;
    const auto number = strictNumber(*value);
    if (!number)
        fail(key, QStringLiteral("is not a number"));
    return number;
}

double ObjectReader::number(const QString &key)
{
    if (!present(key, true))
        return 0;
    return optionalNumber(key).value_or(0);
}

std::optional<qint64> ObjectReader::optionalInteger(const QString &key)
{
    const auto value = present(key, false);
    if (!value)
        return std::nullopt;
    const auto number = strictInteger(*value);
    if (!number)
        fail(key, QStringLiteral("is not an integer"));
    return number;
}

qint64 ObjectReader::integer(const QString &key)
{
    if (!present(key, true))
        return 0;
    return optionalInteger(key).value_or(0);
}

std::optional<QDateTime> ObjectReader::optionalDate(const QString &key)
{
    const auto seconds = optionalNumber(key);
    if (!seconds)
        return std::nullopt;
    return dateFromSeconds(*seconds);
}

QDateTime ObjectReader::date(const QString &key)
{
    if (!present(key, true))
        return {};
    return optionalDate(key).value_or(QDateTime());
}

std::optional<QUuid> ObjectReader::optionalUuid(const QString &key)
{
    const auto text = optionalString(key);
    if (!text)
        return std::nullopt;
    const auto id = parseUuid(*text);
    if (!id)
        fail(key, QStringLiteral("is not an identifier"));
    return id;
}

QUuid ObjectReader::uuid(const QString &key)
{
    if (!present(key, true))
        return {};
    return optionalUuid(key).value_or(QUuid());
}

std::optional<QUrl> ObjectReader::optionalUrl(const QString &key)
{
    const auto text = optionalString(key);
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    // A lone surrogate would come back changed, as an encoded replacement character; an
    // address that would be written back otherwise than it is stored is refused too.
    if (text->isEmpty() || !QStringView(*text).isValidUtf16() || storedUrl(url) != *text) {
        fail(key, QStringLiteral("is not a valid address"));
        return std::nullopt;
    }
    return url;
}

QUrl ObjectReader::url(const QString &key)
{
    if (!present(key, true))
        return {};
    return optionalUrl(key).value_or(QUrl());
}

QJsonArray ObjectReader::array(const QString &key)
{
    const auto value = present(key, true);
    if (!value)
        return {};
    if (!value->isArray()) {
        fail(key, QStringLiteral("is not a list"));
        return {};
    }
    return value->toArray();
}

QJsonObject ObjectReader::objectValue(const QString &key)
{
    const auto value = present(key, true);
    if (!value)
        return {};
    if (!value->isObject()) {
        fail(key, QStringLiteral("is not an object"));
        return {};
    }
    return value->toObject();
}

QStringList ObjectReader::stringList(const QString &key)
{
    const QJsonArray list = array(key);
    QStringList out;
    for (const QJsonValue &v : list) {
        if (!v.isString()) {
            fail(key, QStringLiteral("holds a value that is not a text"));
            return {};
        }
        out.append(v.toString());
    }
    return out;
}

} // namespace tavro::json
