#pragma once

#include "platform/FilePicker.h"

#include <QPointer>
#include <QWidget>

namespace tavro {

// The desktop's open dialog (QFileDialog), shown without blocking the event loop, above
// the parent window. The dialog belongs to the call that shows it and lives until the
// call has read the choice.
class DialogFilePicker final : public FilePicker {
public:
    void setParentWindow(QWidget *window) { m_parent = window; }

    QCoro::Task<QList<QUrl>> chooseFiles(Options options) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace tavro
