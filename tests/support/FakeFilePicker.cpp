/*
 * Answers a dialog from the scripted queue, or suspends the calling coroutine until answer()
 * supplies the files.
 */
#include "support/FakeFilePicker.h"

#include <coroutine>

namespace tavro::test {

struct FakeFilePicker::Pending {
    std::optional<QList<QUrl>> files;
    std::coroutine_handle<> waiter;

    bool await_ready() const noexcept { return files.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { waiter = handle; }
    QList<QUrl> await_resume() const { return *files; }
};

QCoro::Task<QList<QUrl>> FakeFilePicker::chooseFiles(Options options)
{
    shown.append(options);
    if (!m_answers.empty()) {
        QList<QUrl> files = std::move(m_answers.front());
        m_answers.pop_front();
        co_return files;
    }
    auto pending = std::make_shared<Pending>();
    m_open.push_back(pending);
    co_return co_await *pending;
}

void FakeFilePicker::answer(QList<QUrl> files)
{
    if (m_open.empty())
        return;
    // This reference keeps the entry alive while the resumed coroutine finishes and drops its own.
    std::shared_ptr<Pending> pending = m_open.front();
    // Removed before resuming, so resumed code that opens or answers another dialog finds the
    // queue already up to date.
    m_open.pop_front();
    pending->files = std::move(files);
    if (pending->waiter)
        pending->waiter.resume();
}

} // namespace tavro::test
