#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace tavro {

class SettingsCard;

// The frame of every management screen: a vertically scrolling column, padded 18, whose
// sections and cards stand 16 apart at the leading edge, from the top down.
class ScreenFrame : public QScrollArea {
    Q_OBJECT
public:
    explicit ScreenFrame(QWidget *parent = nullptr);

    // Adds below what is there.
    void addWidget(QWidget *widget);
    // A section header followed by its card, which is returned for its content.
    SettingsCard *addSection(const QString &title, const QString &subtitle);

    QWidget *column() const { return m_column; }

private:
    QWidget *m_column;
    QVBoxLayout *m_stack;
};

} // namespace tavro
