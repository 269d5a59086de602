#include "platform/linux/DialogFilePicker.h"

#include "core/Clock.h"

#include <QFileDialog>
#include <QLoggingCategory>
#include <QScopeGuard>

namespace {
Q_LOGGING_CATEGORY(lcFilePicker, "tavro.filepicker")
}

namespace tavro {

QCoro::Task<QList<QUrl>> DialogFilePicker::chooseFiles(Options options)
{
    // Owned here, not deleted on close: an await on the dialog's own signal resumes from
    // the event loop, and a dialog that deleted itself on close would be gone by then,
    // so the call would never come back with the choice.
    QPointer<QFileDialog> dialog = new QFileDialog(m_parent, options.title);
    detail::Waiter closed;
    QObject::connect(dialog, &QDialog::finished, &closed,
                     [&closed](int result) { closed.finish(result == QDialog::Accepted); });
    // Its parent window may take it along first; the call then ends as a cancel.
    QObject::connect(dialog, &QObject::destroyed, &closed, [&closed] {
        if (closed.isFinished())
            return;
        qCWarning(lcFilePicker) << "the file dialog went with its window before a choice was made";
        closed.finish(false);
    });
    const auto close = qScopeGuard([&dialog] { delete dialog.data(); });

    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!options.resolvesAliases)
        dialog->setOption(QFileDialog::DontResolveSymlinks);
    if (!options.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, options.prompt);
    dialog->open();
    const bool accepted = co_await closed.wait();
    if (!accepted || !dialog)
        co_return QList<QUrl>{};
    co_return dialog->selectedUrls();
}

} // namespace tavro
