#include "services/KeyOrigin.h"

#include "core/TextUtils.h"

#include <QLoggingCategory>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {
Q_LOGGING_CATEGORY(lcKeyOrigin, "tavro.keyring.origin")

// The origin of a key saved for an address that cannot carry a request: no address has it.
const QString kNowhere = u"none"_s;
} // namespace

QString keyOrigin(QStringView baseAddress)
{
    const std::optional<QUrl> url = text::normalizedBaseAddress(baseAddress);
    if (!url)
        return {};
    const QString scheme = url->scheme().toLower();
    const int defaultPort = scheme == u"https"_s ? 443 : scheme == u"http"_s ? 80 : -1;
    const int port = url->port(defaultPort);
    return scheme + u"://"_s + url->host().toLower() + u":"_s + QString::number(port);
}

bool keyBelongsTo(const QString &origin, QStringView baseAddress)
{
    return !origin.isEmpty() && origin == keyOrigin(baseAddress);
}

SavedKey::SavedKey(Defaults &defaults, KeychainService &keychain, QString account,
                   StoredBaseAddress storedBaseAddress)
    : m_defaults(&defaults)
    , m_keychain(&keychain)
    , m_account(std::move(account))
    , m_storedBaseAddress(std::move(storedBaseAddress))
{
}

QString SavedKey::settingsKey() const
{
    return m_account + u"-origin"_s;
}

QString SavedKey::legacyOrigin() const
{
    if (const auto stored = m_defaults->text(settingsKey()).optional())
        return *stored;
    if (const std::optional<QString> storedBaseAddress = m_storedBaseAddress())
        return keyOrigin(*storedBaseAddress);
    return {};
}

void SavedKey::pinLegacyOrigin()
{
    if (m_defaults->text(settingsKey()).optional())
        return;
    const std::optional<QString> storedBaseAddress = m_storedBaseAddress();
    // Without a stored configuration nobody knows where such a key belongs, and the one
    // saved now must not decide it: an empty origin is none.
    m_defaults->setText(settingsKey(), storedBaseAddress ? keyOrigin(*storedBaseAddress) : QString());
}

QCoro::Task<std::expected<QString, KeychainError>> SavedKey::keyFor(QString baseAddress,
                                                                    KeychainService::Caller caller)
{
    const auto saved = co_await m_keychain->readWithOrigin(m_account, caller);
    if (!saved) {
        // No key is one no address has.
        if (saved.error().kind == KeychainError::Kind::missingItem)
            m_knownOrigin = QString();
        co_return std::unexpected(saved.error());
    }
    QString origin = saved->origin;
    if (origin.isEmpty()) {
        origin = legacyOrigin();
        if (origin.isEmpty()) {
            m_knownOrigin.reset();
            co_return std::unexpected(KeychainError::originUnknown());
        }
        // Bound in the keyring from now on; until that works the settings still say it.
        const auto bound = co_await m_keychain->save(saved->secret, m_account, origin, caller);
        if (!bound)
            qCWarning(lcKeyOrigin) << "could not keep the origin of" << m_account << "in the keyring:"
                                   << bound.error().message();
    }
    m_knownOrigin = origin;
    if (!keyBelongsTo(origin, baseAddress))
        co_return std::unexpected(KeychainError::missingItem());
    co_return saved->secret;
}

QCoro::Task<std::expected<void, KeychainError>> SavedKey::save(QString key, QString baseAddress)
{
    QString origin = keyOrigin(baseAddress);
    // Bound even so: an empty origin would read as a key of an earlier version.
    if (origin.isEmpty())
        origin = kNowhere;
    auto saved = co_await m_keychain->save(key, m_account, origin, KeychainService::Caller::user);
    if (saved)
        m_knownOrigin = origin;
    co_return saved;
}

} // namespace tavro
