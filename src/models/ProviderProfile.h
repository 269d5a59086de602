#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace tavro {

// One row of the chat provider catalog.
struct ProviderProfile {
    QString id;
    QString name;
    // The OpenAI-compatible base address, without a trailing slash.
    QString baseURL;
    QString defaultModel;
    // Offered when no live model list has been loaded, in this order.
    QStringList fallbackModels;
    QString notes;

    bool operator==(const ProviderProfile &) const = default;
};

inline size_t qHash(const ProviderProfile &p, size_t seed = 0)
{
    return qHashMulti(seed, p.id, p.name, p.baseURL, p.defaultModel, p.fallbackModels, p.notes);
}

} // namespace tavro
