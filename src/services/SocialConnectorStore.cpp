/*
 * Loads the connector profiles from the defaults, lays them over the built-ins and completes them
 * from the keychain. The plain load gives the list as stored; loadWithCredentials adds the secret
 * flag, webhook address and status, and moves addresses out of older lists. Edits of credentials
 * go through storeCredentials, which writes to the keychain but not to the list, so the caller
 * saves that separately.
 */
#include "services/SocialConnectorStore.h"

#include "core/TextUtils.h"
#include "platform/DefaultsRecords.h"
#include "services/ConnectorOverlay.h"
#include "services/SocialConnectorService.h"

#include <QLoggingCategory>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcConnectors, "tavro.connectors")
}

namespace tavro {

using namespace Qt::Literals::StringLiterals;

SocialConnectorStore::SocialConnectorStore(Defaults &defaults, QString defaultsKey, KeychainService &keychain)
    : m_defaults(defaults)
    , m_defaultsKey(std::move(defaultsKey))
    , m_keychain(keychain)
{
}

QList<SocialConnectorProfile> SocialConnectorStore::load() const
{
    const auto stored =
        records::loadList<SocialConnectorProfile>(m_defaults, m_defaultsKey, SocialConnectorProfile::fromJson);
    if (!stored.isLoaded())
        return SocialConnectorProfile::defaults();
    const QList<SocialConnectorProfile> builtIns = SocialConnectorProfile::defaults();
    QList<SocialConnectorProfile> profiles = connectors::overlayOnBuiltIns(stored.items, builtIns);
    // A built-in's note is its description, which nobody edits: a list saved under older
    // wording shows today's.
    for (SocialConnectorProfile &p : profiles) {
        // Matched by id; a profile whose id no built-in has keeps its stored note.
        const auto builtIn = std::find_if(builtIns.begin(), builtIns.end(),
                                          [&p](const SocialConnectorProfile &b) { return b.id == p.id; });
        if (builtIn != builtIns.end())
            p.notes = builtIn->notes;
    }
    return profiles;
}

void SocialConnectorStore::save(const QList<SocialConnectorProfile> &profiles)
{
    records::saveList(m_defaults, m_defaultsKey, profiles, [](const SocialConnectorProfile &p) { return p.toJson(); });
}

QCoro::Task<QList<SocialConnectorProfile>> SocialConnectorStore::loadWithCredentials()
{
    // Kept unchanged beside the working copy, so that the rewrite at the end does not store flags
    // and statuses worked out here.
    const QList<SocialConnectorProfile> stored = load();
    QList<SocialConnectorProfile> profiles = stored;
    bool clearTextLeft = false;
    bool clearTextMoved = false;
    for (SocialConnectorProfile &p : profiles) {
        const auto secret = co_await m_keychain.read(secretAccount(p.id));
        p.botTokenSaved = secret.has_value();
        const auto webhook = co_await m_keychain.read(webhookAccount(p.id));
        if (webhook) {
            // The keychain's address wins over one in the list. The list's copy is then redundant
            // and counts as moved, which lets the rewrite drop it.
            clearTextMoved = clearTextMoved || !p.webhookURL.isEmpty();
            p.webhookURL = *webhook;
        } else if (!p.webhookURL.isEmpty()) {
            // An older list kept the address in the clear: move it, and keep it when the
            // keychain refuses, so it is not lost.
            if (webhook.error().kind != KeychainError::Kind::missingItem) {
                // Only a missing item allows the move. After any other error the keychain may hold
                // a newer address, which saving the old one would overwrite.
                qCWarning(lcConnectors) << "kept the webhook address of" << p.id
                                        << "in the settings; the keyring could not be read:"
                                        << webhook.error().message();
                clearTextLeft = true;
            } else if (const auto moved = co_await m_keychain.save(p.webhookURL, webhookAccount(p.id)); !moved) {
                qCWarning(lcConnectors) << "kept the webhook address of" << p.id
                                        << "in the settings; the keyring refused it:" << moved.error().message();
                clearTextLeft = true;
            } else {
                clearTextMoved = true;
            }
        }
        // Comes last because the status depends on the webhook address and secret flag set above.
        p.status = SocialConnectorService::validationStatus(p);
    }
    // The rewrite drops the addresses of all profiles at once, so a single one left behind blocks
    // it. If A is moved and B refused, nothing is written; on the next call A is found in the
    // keychain and B is tried again.
    if (clearTextMoved && !clearTextLeft)
        save(stored);
    co_return profiles;
}

// The arguments are taken by value because the coroutine can suspend at each keychain call and
// outlive the caller's temporaries. The two saves are independent: a refused webhook address does
// not stop the secret from being saved.
QCoro::Task<SocialConnectorStore::CredentialResult>
SocialConnectorStore::storeCredentials(SocialConnectorProfile profile, QString webhookURL, QString secret)
{
    CredentialErrors errors;
    const QString address = text::trimmed(webhookURL);
    // Compared after trimming, so added blanks around the same address cause no write. An emptied
    // field differs from a set address and goes through as a change.
    if (address != profile.webhookURL) {
        const auto saved = co_await m_keychain.save(address, webhookAccount(profile.id));
        if (saved)
            profile.webhookURL = address;
        else
            errors.webhook = saved.error();
    }
    const QString token = text::trimmed(secret);
    if (!token.isEmpty()) {
        const auto saved = co_await m_keychain.save(token, secretAccount(profile.id));
        if (saved)
            profile.botTokenSaved = true;
        else
            errors.secret = saved.error();
    }
    // The status is still the one passed in; the caller runs validationStatus again if the
    // credentials changed it.
    co_return CredentialResult{std::move(profile), errors};
}

} // namespace tavro
