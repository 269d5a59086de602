#pragma once

#include "models/BrowserResultCandidate.h"
#include "services/AutomationService.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

namespace tavro {

class ComputerControlService;

// What the result reader needs of one inspected element of the front application.
struct BrowserElement {
    int id = 0;
    QString role;
    QString title;
    QString value;
    bool canPress = false;

    bool operator==(const BrowserElement &) const = default;
};

// Web-search addresses and the openable results of an inspected browser window.
class BrowserUseService {
public:
    static inline const QString searchEngine = QStringLiteral("https://www.google.com");

    // The computer-control service is only held here: the caller inspects the browser
    // through it and hands the snapshots to readResultCandidates.
    explicit BrowserUseService(AutomationService &automation, ComputerControlService *computerControl = nullptr);

    AutomationService &automation() const { return m_automation; }
    ComputerControlService *computerControl() const { return m_computerControl; }

    // The search page for the query; the whole query is one value of "q".
    QUrl searchURL(const QString &query) const;

    // At most 10 results, numbered from 1, in element order.
    QList<BrowserResultCandidate> readResultCandidates(const QList<BrowserElement> &elements) const;

    // Any inspected element record with id, role, title, value and canPress.
    template <typename Snapshot>
    QList<BrowserResultCandidate> readResultCandidates(const QList<Snapshot> &snapshots) const
    {
        QList<BrowserElement> elements;
        elements.reserve(snapshots.size());
        for (const Snapshot &s : snapshots)
            elements.append(BrowserElement{s.id, s.role, s.title, s.value, s.canPress});
        return readResultCandidates(elements);
    }

    static BrowserResultCandidate::Kind classify(QStringView text);
    static QString cleanedTitle(QStringView text);

private:
    AutomationService &m_automation;
    ComputerControlService *m_computerControl = nullptr;
};

} // namespace tavro
