#pragma once

#include <QAbstractAnimation>
#include <QCoreApplication>

#include <chrono>

namespace tavro::test {

// Animations of this thread move only when the test steps them, as a manual clock's
// waits do.
class ManualAnimations final : public QAnimationDriver {
public:
    ManualAnimations() { install(); }
    ~ManualAnimations() override { uninstall(); }

    // Serves what the started animations are waiting for (a start is taken up one turn
    // of the event loop later), then moves them on.
    void step(std::chrono::milliseconds by)
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        m_elapsed += by.count();
        advance();
        QCoreApplication::processEvents();
    }
    // Since the animations started, as the animation timer counts.
    qint64 elapsed() const override { return m_elapsed; }

protected:
    void start() override
    {
        m_elapsed = 0;
        QAnimationDriver::start();
    }

private:
    qint64 m_elapsed = 0;
};

} // namespace tavro::test
