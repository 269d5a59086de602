#include "services/KeyOrigin.h"

#include "core/TextUtils.h"

using namespace Qt::Literals::StringLiterals;

namespace tavro {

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

namespace {
QString originKey(const QString &account)
{
    return account + u"-origin"_s;
}
} // namespace

QString storedKeyOrigin(const Defaults &defaults, const QString &account, QStringView savedBaseAddress)
{
    if (const auto stored = defaults.text(originKey(account)).optional())
        return *stored;
    return keyOrigin(savedBaseAddress);
}

void storeKeyOrigin(Defaults &defaults, const QString &account, const QString &origin)
{
    defaults.setText(originKey(account), origin);
}

} // namespace tavro
