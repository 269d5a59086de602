#pragma once

#include "platform/FilePicker.h"

#include <QList>

#include <deque>
#include <memory>

namespace tavro::test {

// Answers each dialog with the next scripted answer at once; with none scripted the
// dialog stays open until the test calls answer(). Records the options of every dialog.
class FakeFilePicker final : public FilePicker {
public:
    QList<Options> shown;

    // The next dialog chooses these files (an empty list cancels).
    void setNextAnswer(QList<QUrl> files) { m_answers.push_back(std::move(files)); }
    // Answers the oldest dialog that is still open.
    void answer(QList<QUrl> files);
    int openDialogs() const { return int(m_open.size()); }

    QCoro::Task<QList<QUrl>> chooseFiles(Options options) override;

private:
    struct Pending;
    std::deque<QList<QUrl>> m_answers;
    std::deque<std::shared_ptr<Pending>> m_open;
};

} // namespace tavro::test
