#include "views/tabs/memory/MemoryEditorField.h"

#include "views/components/AccessibleNames.h"
#include "views/components/PlainTextLines.h"

namespace tavro {

MemoryEditorField::MemoryEditorField(QWidget *parent) : QPlainTextEdit(parent)
{
    setPlaceholderText(QStringLiteral("Memory"));
    nameScrollArea(this, QStringLiteral("Memory"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(3);
    connect(this, &QPlainTextEdit::textChanged, this, &MemoryEditorField::fitHeight);
    fitHeight();
}

void MemoryEditorField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void MemoryEditorField::fitHeight()
{
    // A field whose lines fill it exactly still offers to scroll; one pixel more keeps
    // the scroll bar away until a fourth line.
    const int height = heightForFirstLines(*this, kMaxVisibleLines) + 1;
    if (height != minimumHeight() || height != maximumHeight())
        setFixedHeight(height);
}

} // namespace tavro
