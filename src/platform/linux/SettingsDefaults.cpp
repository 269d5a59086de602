#include "platform/linux/SettingsDefaults.h"

#include "core/AtomicFile.h"
#include "core/RecordStorage.h"
#include "core/WriteQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>

#include <array>
#include <utility>

namespace {
Q_LOGGING_CATEGORY(lcDefaults, "tavro.defaults")
}

namespace tavro {

namespace {

// In the order of DefaultsValue's alternatives; a key found in two groups is read from
// the first.
const std::array<QString, 4> &groups()
{
    static const std::array<QString, 4> names{QStringLiteral("text"), QStringLiteral("data"),
                                              QStringLiteral("number"), QStringLiteral("boolean")};
    return names;
}

DefaultsValue readValue(size_t kind, const QVariant &stored)
{
    switch (kind) {
    case 0:
        return stored.toString();
    case 1:
        return stored.toByteArray();
    case 2: {
        bool ok = false;
        const double d = stored.toString().toDouble(&ok);
        if (ok)
            return d;
        return stored.toString();
    }
    default:
        return stored.toString() == QLatin1String("true");
    }
}

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

char upperHex(unsigned digit)
{
    return "0123456789ABCDEF"[digit & 0xF];
}

// A key as QSettings spells it in an INI file.
void appendKey(QByteArray &out, QStringView key)
{
    for (const QChar ch : key) {
        const char16_t c = ch.unicode();
        if (c == u'/') {
            out += '\\';
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                   c == u'-' || c == u'.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += upperHex(c >> 4);
            out += upperHex(c);
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += upperHex(c >> shift);
        }
    }
}

// A value as QSettings spells it: escapes for control characters, quotes around text
// with separators or spaces at its ends, UTF-8 for text and \x escapes for the bytes of
// a byte array (`utf8` false).
void appendValue(QByteArray &out, QStringView text, bool utf8)
{
    const qsizetype start = out.size();
    bool quote = false;
    // A hexadecimal digit after a numeric escape would be read as part of it.
    bool escapeHexDigit = false;
    const auto numeric = [&out, &escapeHexDigit](char16_t c) {
        out += "\\x" + QByteArray::number(c, 16);
        escapeHexDigit = true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u';' || c == u',' || c == u'=')
            quote = true;
        if (escapeHexDigit && isHexDigit(c)) {
            numeric(c);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
        case 0:
            out += "\\0";
            escapeHexDigit = true;
            break;
        case u'\a': out += "\\a"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\v': out += "\\v"; break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(c);
            break;
        default: {
            const bool pair = QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            // The reader drops a byte-order mark at a value's start or after an escape, and
            // UTF-8 has no form for half a surrogate pair: both go as numeric escapes.
            if (c <= 0x1F || (c >= 0x7F && !utf8) || c == 0xFEFF || (QChar::isSurrogate(c) && !pair)) {
                numeric(c);
            } else if (c < 0x80) {
                out += char(c);
            } else {
                out += text.sliced(i, pair ? 2 : 1).toUtf8();
                i += pair ? 1 : 0;
            }
        }
        }
    }
    if (quote || (out.size() > start && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

void appendStoredValue(QByteArray &out, const DefaultsValue &value)
{
    std::visit(
        [&out](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>) {
                // A leading "@" marks a typed value; a text starting with one doubles it.
                appendValue(out, v.startsWith(u'@') ? u'@' + v : v, true);
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                appendValue(out, QString(QStringLiteral("@ByteArray(") + QString::fromLatin1(v) + u')'), false);
            } else if constexpr (std::is_same_v<T, double>) {
                appendValue(out, QString::number(v, 'g', 17), true);
            } else {
                out += v ? "true" : "false";
            }
        },
        value);
}

// Whether the bytes can be a settings file: UTF-8 text without NUL bytes whose lines are
// each a group heading, a key with its value (maybe continued on the next line), a
// comment or blank.
bool readsAsSettings(QByteArrayView bytes)
{
    if (bytes.contains('\0') || !bytes.isValidUtf8())
        return false;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    bool continued = false;
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf('\n');
        const QByteArrayView line = (end < 0 ? bytes : bytes.first(end)).trimmed();
        bytes = end < 0 ? QByteArrayView() : bytes.sliced(end + 1);
        const bool wasContinued = std::exchange(continued, line.endsWith('\\'));
        if (wasContinued || line.isEmpty() || line.startsWith(';') || line.startsWith('#') || line.startsWith('[') ||
            line.contains('='))
            continue;
        return false;
    }
    return true;
}

} // namespace

SettingsDefaults::SettingsDefaults() = default;

SettingsDefaults::SettingsDefaults(const QString &filePath)
    : m_path(filePath)
{
}

void SettingsDefaults::readOnFirstUse() const
{
    if (m_read)
        return;
    m_read = true;
    // Never made const: the defaults are read, once, where they are first asked for.
    auto *self = const_cast<SettingsDefaults *>(this);
    const bool ownFolder = m_path.isEmpty();
    if (ownFolder)
        self->m_path = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tavro"),
                                 QStringLiteral("TavroAgent"))
                           .fileName();
    // Before the first write: a write cut short (kill -9) left its hidden copy beside the file.
    const QFileInfo file(m_path);
    records::WriteQueue::shared().run([ownFolder, folder = file.absolutePath(), name = file.fileName()] {
        // Written with the default mode by earlier versions; it holds the conversation.
        if (ownFolder)
            files::makePrivate(folder);
        files::removeStagedCopies(folder, {name});
    });
    self->read();
}

SettingsDefaults::~SettingsDefaults()
{
    sync();
}

bool SettingsDefaults::isReadable() const
{
    readOnFirstUse();
    return m_readable;
}

const QString &SettingsDefaults::fileName() const
{
    readOnFirstUse();
    return m_path;
}

void SettingsDefaults::read()
{
    const QFileInfo info(m_path);
    if (!info.exists())
        return;
    // One that is there but cannot be read is kept aside, so the next write cannot
    // replace the values with the few set since.
    QFile file(m_path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDefaults) << "could not read the settings file" << m_path << ":" << file.errorString();
        records::keepUnreadableFile(m_path);
        m_readable = false;
        return;
    }
    const QByteArray bytes = file.readAll();
    const bool readError = file.error() != QFileDevice::NoError;
    file.close();
    // The settings reader takes anything (NUL bytes, random bytes) for a file without
    // settings and says nothing.
    if (readError || !readsAsSettings(bytes)) {
        qCWarning(lcDefaults) << "the settings file does not read as settings:" << m_path
                              << (readError ? file.errorString() : QString());
        records::keepUnreadableFile(m_path);
        m_readable = false;
        return;
    }
    QSettings settings(m_path, QSettings::IniFormat);
    for (size_t kind = 0; kind < groups().size(); ++kind) {
        settings.beginGroup(groups()[kind]);
        for (const QString &key : settings.allKeys()) {
            if (!m_values.contains(key))
                m_values.insert(key, readValue(kind, settings.value(key)));
        }
        settings.endGroup();
    }
    if (settings.status() != QSettings::NoError) {
        // What could be read is written back whole; the file as it was is kept aside.
        qCWarning(lcDefaults) << "the settings file could not be read as settings:" << m_path;
        records::keepUnreadableFile(m_path);
        m_readable = false;
        changed();
    }
}

const QByteArray &SettingsDefaults::LaterData::bytes()
{
    std::call_once(m_once, [this] {
        m_bytes = m_make();
        m_make = nullptr;
    });
    return m_bytes;
}

std::optional<DefaultsValue> SettingsDefaults::value(const QString &key) const
{
    readOnFirstUse();
    if (const auto later = m_later.constFind(key); later != m_later.constEnd())
        return DefaultsValue((*later)->bytes());
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void SettingsDefaults::setValue(const QString &key, const DefaultsValue &value)
{
    readOnFirstUse();
    m_later.remove(key);
    m_values.insert(key, value);
    changed();
}

void SettingsDefaults::setDataMadeLater(const QString &key, std::function<QByteArray()> make)
{
    readOnFirstUse();
    m_values.remove(key);
    m_later.insert(key, std::make_shared<LaterData>(std::move(make)));
    changed();
}

void SettingsDefaults::remove(const QString &key)
{
    readOnFirstUse();
    if (m_values.remove(key) + m_later.remove(key) > 0)
        changed();
}

void SettingsDefaults::changed()
{
    // Both maps are shared with the worker, not copied; the queue logs a write that fails.
    records::WriteQueue::shared().submit(m_path, [values = m_values, later = m_later] {
        QMap<QString, DefaultsValue> all = values;
        for (auto it = later.cbegin(); it != later.cend(); ++it)
            all.insert(it.key(), (*it)->bytes());
        return iniContent(all);
    });
}

void SettingsDefaults::sync()
{
    records::WriteQueue::shared().finish();
}

QByteArray SettingsDefaults::iniContent(const QMap<QString, DefaultsValue> &values)
{
    QByteArray out;
    for (size_t kind = 0; kind < groups().size(); ++kind) {
        bool opened = false;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (it->index() != kind)
                continue;
            if (!opened) {
                out += (out.isEmpty() ? "[" : "\n[") + groups()[kind].toLatin1() + "]\n";
                opened = true;
            }
            appendKey(out, it.key());
            out += '=';
            appendStoredValue(out, *it);
            out += '\n';
        }
    }
    return out;
}

} // namespace tavro
