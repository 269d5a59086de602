#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace tavro {

class CancelToken;

// Owns the right to cancel; hands out tokens that long operations check between steps.
class CancelSource {
public:
    CancelSource();
    CancelToken token() const;
    void cancel();
    bool isCancelled() const;

private:
    struct State;
    friend class CancelToken;
    std::shared_ptr<State> m_state;
};

// A shared cancellation flag. A default-made token is never cancelled.
class CancelToken {
public:
    CancelToken() = default;

    bool isCancelled() const;

    // Keeps a callback registered while it lives; the callback runs once, on the thread
    // that cancels. Destroying the registration waits for a running callback to return,
    // and a callback whose registration is gone never runs, not even when an earlier
    // callback of the same cancel destroyed it; so the callback may use objects that
    // outlive the registration.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration &&other) noexcept;
        Registration &operator=(Registration &&other) noexcept;
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;
        ~Registration();

    private:
        friend class CancelToken;
        std::weak_ptr<CancelSource::State> m_state;
        quint64 m_id = 0;
        void reset();
    };

    // Runs the callback at once when already cancelled.
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

private:
    friend class CancelSource;
    explicit CancelToken(std::shared_ptr<CancelSource::State> state)
        : m_state(std::move(state))
    {
    }
    std::shared_ptr<CancelSource::State> m_state;
};

struct CancelSource::State {
    std::atomic<bool> cancelled{false};
    std::recursive_mutex mutex;
    quint64 nextId = 1;
    std::map<quint64, std::function<void()>> callbacks;
};

} // namespace tavro
