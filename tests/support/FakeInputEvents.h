#pragma once

#include "platform/InputEvents.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace tavro::test {

// Records every event pair it is asked to post; can be told to refuse.
class FakeInputEvents final : public InputEvents {
public:
    struct Event {
        enum class Kind { click, key, character, scroll, move };
        Kind kind = Kind::click;
        QPointF point;
        int keyCode = -1;
        bool command = false;
        QString character;
        int lines = 0;
        bool operator==(const Event &) const = default;
    };

    QList<Event> events;
    bool canCreate = true;
    // Refuse from this many posted characters on (-1: never).
    int refuseCharacterAfter = -1;
    // Called after each posted character (tests cancel from here).
    std::function<void()> onCharacter;
    // Called after each posted click, with its point.
    std::function<void(QPointF)> onClick;
    std::optional<QPointF> pointer = QPointF(640, 400);

    bool postLeftClick(QPointF point) override
    {
        if (!canCreate)
            return false;
        events.append({Event::Kind::click, point, -1, false, {}, 0});
        if (onClick)
            onClick(point);
        return true;
    }
    bool postKey(KeyCode key, bool command) override
    {
        if (!canCreate)
            return false;
        events.append({Event::Kind::key, {}, int(key), command, {}, 0});
        return true;
    }
    bool postCharacter(const QString &character) override
    {
        if (!canCreate || (refuseCharacterAfter >= 0 && typedText().size() >= refuseCharacterAfter))
            return false;
        events.append({Event::Kind::character, {}, -1, false, character, 0});
        if (onCharacter)
            onCharacter();
        return true;
    }
    // Recorded at the pointer.
    bool postScrollLines(int lines) override
    {
        if (!canCreate)
            return false;
        events.append({Event::Kind::scroll, pointer.value_or(QPointF()), -1, false, {}, lines});
        return true;
    }
    bool movePointer(QPointF to) override
    {
        if (!canCreate)
            return false;
        events.append({Event::Kind::move, to, -1, false, {}, 0});
        pointer = to;
        return true;
    }

    std::optional<QPointF> pointerPosition() override { return pointer; }

    // The characters posted so far, one per entry.
    QStringList typedText() const
    {
        QStringList out;
        for (const Event &e : events)
            if (e.kind == Event::Kind::character)
                out.append(e.character);
        return out;
    }
};

} // namespace tavro::test
