/*
 * Picks specialist roles by looking for fixed phrases in the lower-cased request, turns the chosen
 * roles into runs, and later joins the summaries of those runs into one plain-text report. The
 * roles pass through selectedRoles only when the caller of makeRuns gives no list of its own. The
 * phrase table is shared by all coordinators, and no method here changes the coordinator, so calls
 * can come in any order.
 */
#include "services/SubagentCoordinator.h"

#include "core/TextUtils.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tavro {

namespace {

// The phrases are compared case-sensitively with lower-cased text, so a phrase written with a
// capital letter would never match.
struct KeywordGroup {
    SubagentRole role;
    QStringList phrases;
};

// Tested in this order; a phrase may serve two groups.
const QList<KeywordGroup> &keywordGroups()
{
    // Filled on the first call from the included rows; later calls return the same list.
    static const QList<KeywordGroup> groups{
#include "services/SubagentCoordinator.inc"
    };
    return groups;
}

// The six base roles count towards this limit, which leaves room for six keyword roles.
constexpr qsizetype maxFocusedRoles = 12;

bool containsAnyPhrase(const QString &text, const QStringList &phrases)
{
    return std::any_of(phrases.cbegin(), phrases.cend(), [&](const QString &p) { return text.contains(p); });
}

} // namespace

SubagentCoordinator::SubagentCoordinator(const Clock &clock, QList<SubagentProfile> profiles)
    : m_clock(clock)
    , m_profiles(std::move(profiles))
{
}

// The contains test keeps a role single when it is already a base role or two groups name it, so a
// repeat takes no place under the limit.
void SubagentCoordinator::append(SubagentRole role, QList<SubagentRole> &roles, bool condition)
{
    if (condition && !roles.contains(role))
        roles.append(role);
}

QList<SubagentRole> SubagentCoordinator::selectedRoles(const QString &request) const
{
    const QString text = text::lowered(request);
    // Returns before the limit below is applied, so a request for the whole swarm is not cut to
    // twelve.
    if (containsAnyPhrase(text, {u"all 30"_s, u"30 agents"_s, u"full swarm"_s, u"whole swarm"_s})) {
        const auto all = allCases<SubagentRole>();
        return QList<SubagentRole>(all.begin(), all.end());
    }
    QList<SubagentRole> roles{SubagentRole::planner,       SubagentRole::decomposer,     SubagentRole::researcher,
                              SubagentRole::operatorAgent, SubagentRole::safetyReviewer, SubagentRole::synthesisLead};
    for (const KeywordGroup &group : keywordGroups())
        append(group.role, roles, containsAnyPhrase(text, group.phrases));
    // Cuts from the end, so the base roles always stay and earlier keyword groups win. With eight
    // new keyword roles the list has 6 + 8 = 14 entries, and the last two are dropped.
    if (roles.size() > maxFocusedRoles)
        roles.resize(maxFocusedRoles);
    return roles;
}

QList<SubagentRun> SubagentCoordinator::makeRuns(const QString &request,
                                                 const std::optional<QList<SubagentRole>> &roles) const
{
    const QList<SubagentRole> chosen = roles ? *roles : selectedRoles(request);
    const QDateTime now = m_clock.now();
    QList<SubagentRun> runs;
    // Walking the profiles rather than the chosen roles gives table order and ignores repeats in
    // the caller's list. A chosen role without a profile gets no run.
    for (const SubagentProfile &profile : m_profiles) {
        if (chosen.contains(profile.id))
            runs.append(SubagentRun::make(profile.id, profile.title, request, now));
    }
    return runs;
}

std::optional<SubagentProfile> SubagentCoordinator::profile(SubagentRole role) const
{
    // The fallback below calls first(), which needs a list that is not empty.
    if (m_profiles.isEmpty())
        return std::nullopt;
    const auto it = std::find_if(m_profiles.cbegin(), m_profiles.cend(),
                                 [&](const SubagentProfile &p) { return p.id == role; });
    return it != m_profiles.cend() ? *it : m_profiles.first();
}

// Runs in any other state count only in the total: five runs with three completed and one failed
// give 5, 3 and 1.
QString SubagentCoordinator::synthesize(const QString &prompt, const QList<SubagentRun> &runs) const
{
    const auto countIn = [&](SubagentRun::State state) {
        return std::count_if(runs.cbegin(), runs.cend(), [&](const SubagentRun &r) { return r.state == state; });
    };
    QStringList blocks;
    for (const SubagentRun &run : runs)
        blocks.append(run.title + u":\n"_s + run.summary);
    const QStringList lines{
        u"Agent swarm review for: "_s + prompt,
        QString(),
        u"Agents used: "_s + QString::number(runs.size()),
        u"Completed: "_s + QString::number(countIn(SubagentRun::State::completed)),
        u"Failed: "_s + QString::number(countIn(SubagentRun::State::failed)),
        QString(),
        blocks.join(u"\n\n"_s),
        QString(),
        u"Recommended next move:"_s,
        u"Use the safety notes first, then ask me to run the next concrete action."_s,
    };
    return lines.join(u'\n');
}

} // namespace tavro
