#pragma once

#include "core/EnumText.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <expected>
#include <optional>

// The stored JSON form shared by every record: dates as seconds since
// 2001-01-01T00:00:00Z, identifiers as upper-case UUID text, enumerations as their
// texts, absent optionals left out, and a strict reader.
namespace tavro::json {

// A value that could not be read; the message is what the user sees.
struct JsonError {
    QString text;
    QString message() const { return text; }
    bool operator==(const JsonError &) const = default;
};

double dateToSeconds(const QDateTime &date);
QDateTime dateFromSeconds(double seconds);

QString uuidText(const QUuid &id);
// Accepts exactly 8-4-4-4-12 hexadecimal digits (either case), no braces.
std::optional<QUuid> parseUuid(QStringView text);

std::expected<QJsonArray, JsonError> parseArray(const QByteArray &data);
std::expected<QJsonObject, JsonError> parseObject(const QByteArray &data);
QByteArray toBytes(const QJsonArray &array);
QByteArray toBytes(const QJsonObject &object);

// Reads the fields of one object. The first failure is kept and later reads return
// empty values, so a codec reads every field and checks ok() once:
//
//   ObjectReader r(object);
//   Foo foo{r.uuid("id"), r.string("title"), r.optionalString("note")};
//   if (!r.ok()) return std::unexpected(r.error());
class ObjectReader {
public:
    explicit ObjectReader(QJsonObject object, QString context = {});

    bool ok() const { return !m_error.has_value(); }
    JsonError error() const { return m_error.value_or(JsonError{}); }
    const QJsonObject &object() const { return m_object; }
    bool has(const QString &key) const;

    QString string(const QString &key);
    std::optional<QString> optionalString(const QString &key);
    bool boolean(const QString &key);
    std::optional<bool> optionalBoolean(const QString &key);
    double number(const QString &key);
    std::optional<double> optionalNumber(const QString &key);
    qint64 integer(const QString &key);
    std::optional<qint64> optionalInteger(const QString &key);
    QDateTime date(const QString &key);
    std::optional<QDateTime> optionalDate(const QString &key);
    QUuid uuid(const QString &key);
    std::optional<QUuid> optionalUuid(const QString &key);
    QUrl url(const QString &key);
    std::optional<QUrl> optionalUrl(const QString &key);
    QJsonArray array(const QString &key);
    QJsonObject objectValue(const QString &key);
    QStringList stringList(const QString &key);

    template <typename E>
    E enumeration(const QString &key)
    {
        return optionalEnumeration<E>(key, true).value_or(E{});
    }
    template <typename E>
    std::optional<E> optionalEnumeration(const QString &key, bool required = false)
    {
        const std::optional<QString> text = required ? std::optional(string(key)) : optionalString(key);
        if (!ok() || !text)
            return std::nullopt;
        auto value = enumFromText<E>(*text);
        if (!value)
            fail(key, QStringLiteral("is not one of the known values"));
        return value;
    }

    // Records a failure found by the codec itself (for instance a rule across fields).
    void fail(const QString &key, const QString &what);

private:
    std::optional<QJsonValue> present(const QString &key, bool required);
    QJsonObject m_object;
    QString m_context;
    std::optional<JsonError> m_error;
};

// Strict value readers, usable on array elements too.
std::optional<qint64> strictInteger(const QJsonValue &value);
std::optional<double> strictNumber(const QJsonValue &value);

// Writers of the stored forms.
inline QJsonValue dateValue(const QDateTime &date) { return dateToSeconds(date); }
inline QJsonValue uuidValue(const QUuid &id) { return uuidText(id); }
// The stored form of an address (fully encoded); nothing when that form would not read
// back as the same address ("#" inside a fragment, for one), so such an address is
// refused before it is stored. The reader refuses a stored form that is not this.
std::optional<QString> storedUrl(const QUrl &url);
// Only for addresses that storedUrl accepts.
QJsonValue urlValue(const QUrl &url);
template <typename E>
QJsonValue enumValue(E value)
{
    return toText(value);
}
QJsonArray stringArray(const QStringList &list);

// Sets key only when the optional has a value.
template <typename T, typename F>
void putOptional(QJsonObject &object, const QString &key, const std::optional<T> &value, F toJson)
{
    if (value)
        object.insert(key, toJson(*value));
}

// Reads every element of an array with `decode`; the first element that fails fails the whole list.
template <typename T, typename F>
std::expected<QList<T>, JsonError> decodeList(const QJsonArray &array, F decode)
{
    QList<T> out;
    out.reserve(array.size());
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            return std::unexpected(JsonError{QStringLiteral("The data couldn't be read: an element is not an object.")});
        std::expected<T, JsonError> item = decode(value.toObject());
        if (!item)
            return std::unexpected(item.error());
        out.append(std::move(*item));
    }
    return out;
}

template <typename T, typename F>
QJsonArray encodeList(const QList<T> &items, F encode)
{
    QJsonArray array;
    for (const T &item : items)
        array.append(encode(item));
    return array;
}

} // namespace tavro::json
