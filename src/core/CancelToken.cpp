#include "core/CancelToken.h"

namespace tavro {

CancelSource::CancelSource()
    : m_state(std::make_shared<State>())
{
}

CancelToken CancelSource::token() const
{
    return CancelToken(m_state);
}

void CancelSource::cancel()
{
    // A callback may end the owner of this source; the state stays for the loop.
    const std::shared_ptr<State> state = m_state;
    std::lock_guard lock(state->mutex);
    if (state->cancelled.exchange(true))
        return;
    // One at a time, taken out as it runs: a callback may end what a later one was
    // registered for (a wait that ends frees its registration with it), and a registration
    // destroyed meanwhile must not run its callback on what is gone.
    while (!state->callbacks.empty()) {
        const auto next = state->callbacks.begin();
        const std::function<void()> callback = std::move(next->second);
        state->callbacks.erase(next);
        callback();
    }
}

bool CancelSource::isCancelled() const
{
    return m_state->cancelled.load();
}

bool CancelToken::isCancelled() const
{
    return m_state && m_state->cancelled.load();
}

CancelToken::Registration CancelToken::onCancel(std::function<void()> callback) const
{
    Registration registration;
    if (!m_state)
        return registration;
    std::unique_lock lock(m_state->mutex);
    if (m_state->cancelled.load()) {
        lock.unlock();
        callback();
        return registration;
    }
    registration.m_state = m_state;
    registration.m_id = m_state->nextId++;
    m_state->callbacks.emplace(registration.m_id, std::move(callback));
    return registration;
}

CancelToken::Registration::Registration(Registration &&other) noexcept
    : m_state(std::move(other.m_state))
    , m_id(std::exchange(other.m_id, 0))
{
}

CancelToken::Registration &CancelToken::Registration::operator=(Registration &&other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancelToken::Registration::~Registration()
{
    reset();
}

void CancelToken::Registration::reset()
{
    if (auto state = m_state.lock()) {
        std::lock_guard lock(state->mutex);
        state->callbacks.erase(m_id);
    }
    m_state.reset();
    m_id = 0;
}

} // namespace tavro
