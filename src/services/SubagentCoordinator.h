#pragma once

#include "core/Clock.h"
#include "models/SubagentProfile.h"
#include "models/SubagentRun.h"

#include <QList>
#include <QString>

#include <optional>

namespace tavro {

// Chooses the specialists for a request, makes their runs, finds their profiles and
// joins their answers into one report. Read-only after construction.
class SubagentCoordinator {
public:
    explicit SubagentCoordinator(const Clock &clock, QList<SubagentProfile> profiles = SubagentProfile::defaults());

    const QList<SubagentProfile> &profiles() const { return m_profiles; }

    // One pending run per profile whose role is chosen, in profile-table order. Without a
    // role list the roles are selected from the request.
    QList<SubagentRun> makeRuns(const QString &request, const std::optional<QList<SubagentRole>> &roles = std::nullopt) const;

    // The role's profile, else the table's first; none only for an empty table.
    std::optional<SubagentProfile> profile(SubagentRole role) const;

    // The swarm's closing report.
    QString synthesize(const QString &prompt, const QList<SubagentRun> &runs) const;

private:
    // Six base roles plus the keyword roles, at most twelve; the whole swarm on request.
    QList<SubagentRole> selectedRoles(const QString &request) const;
    static void append(SubagentRole role, QList<SubagentRole> &roles, bool condition);

    const Clock &m_clock;
    QList<SubagentProfile> m_profiles;
};

} // namespace tavro
