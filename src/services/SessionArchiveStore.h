#pragma once

#include "models/SessionArchiveEntry.h"
#include "models/SessionSearchResult.h"
#include "platform/Defaults.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tavro {

// The searchable record of the conversation, newest first, under one defaults key.
class SessionArchiveStore {
public:
    static inline const QString kDefaultsKey = QStringLiteral("tavro-agent-session-archive-v1");
    static constexpr qsizetype kMaxEntries = 600;
    static constexpr qsizetype kMaxHits = 20;

    SessionArchiveStore(Defaults &defaults, QString defaultsKey, qsizetype maxEntries);

    const QString &defaultsKey() const { return m_defaultsKey; }
    qsizetype maxEntries() const { return m_maxEntries; }

    // Empty when nothing readable is stored (an unreadable value is set aside first).
    QList<SessionArchiveEntry> load() const;
    void save(const QList<SessionArchiveEntry> &entries);

    // The entry first, then `current`, cut to maxEntries; saved before it is returned.
    QList<SessionArchiveEntry> append(const SessionArchiveEntry &entry, const QList<SessionArchiveEntry> &current);

    // Keyword search, newest first, at most kMaxHits hits, each with a snippet around the
    // first query word its text holds. Case and canonically equivalent spellings do not
    // matter; characters are user-perceived characters. Each entry is read through the
    // folded form it carries (made when it was made or loaded), so a query is a plain scan.
    static QList<SessionSearchResult> search(const QString &query, const QList<SessionArchiveEntry> &entries);

    // The query's words: lower-cased, split at white space and punctuation, those of two
    // characters or more, in query order.
    static QStringList searchTerms(QStringView query);

private:
    Defaults &m_defaults;
    const QString m_defaultsKey;
    const qsizetype m_maxEntries;
};

} // namespace tavro
