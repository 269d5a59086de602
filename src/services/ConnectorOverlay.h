#pragma once

#include <QList>
#include <QSet>
#include <QString>

namespace tavro::connectors {

// Lays a stored connector list over the built-ins: every built-in keeps its place,
// replaced whole by the first stored profile with its identity; the stored profiles
// with other identities follow in stored order. Later duplicates of an identity are
// dropped, so stored data can change the built-ins but never remove them.
template <typename Profile>
QList<Profile> overlayOnBuiltIns(const QList<Profile> &stored, const QList<Profile> &builtIns)
{
    QList<Profile> firstOfEach;
    QSet<QString> seen;
    for (const Profile &profile : stored) {
        if (seen.contains(profile.id))
            continue;
        seen.insert(profile.id);
        firstOfEach.append(profile);
    }

    QList<Profile> result;
    result.reserve(builtIns.size() + firstOfEach.size());
    QSet<QString> builtInIds;
    for (const Profile &builtIn : builtIns) {
        builtInIds.insert(builtIn.id);
        const Profile *replacement = nullptr;
        for (const Profile &profile : firstOfEach) {
            if (profile.id == builtIn.id) {
                replacement = &profile;
                break;
            }
        }
        result.append(replacement ? *replacement : builtIn);
    }
    for (const Profile &profile : firstOfEach) {
        if (!builtInIds.contains(profile.id))
            result.append(profile);
    }
    return result;
}

} // namespace tavro::connectors
