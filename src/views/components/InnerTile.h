#pragma once

#include "views/components/RoundedPanel.h"

class QVBoxLayout;

namespace tavro {

// One item inside a card (a tool, a queued prompt, a history row): its stack padded 10
// on the window background, rounded 8. Most tiles use an opacity of 0.62; some screens
// give their own.
class InnerTile : public RoundedPanel {
    Q_OBJECT
public:
    static constexpr qreal kDefaultOpacity = 0.62;

    explicit InnerTile(QWidget *parent = nullptr) : InnerTile(kDefaultOpacity, parent) {}
    explicit InnerTile(qreal opacity, QWidget *parent = nullptr);

    QVBoxLayout *body() const { return m_body; }

private:
    QVBoxLayout *m_body;
};

} // namespace tavro
