#pragma once

#include <QList>
#include <QString>

namespace tavro {

// A quick-start button of the chat tab that submits a ready prompt.
struct SkillCard {
    QString id;
    QString title;
    QString subtitle;
    QString systemImage;
    QString prompt;
    // The card's skill needs a permission the assistant does not offer yet.
    bool requiresFuturePermission = false;

    // The fifteen cards of the skill strip, in strip order.
    static const QList<SkillCard> &defaults();

    bool operator==(const SkillCard &) const = default;
};

} // namespace tavro
