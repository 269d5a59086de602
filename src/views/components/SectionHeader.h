#pragma once

#include <QWidget>

namespace tavro {

class ElidingLabel;

// The title over subtitle that heads a card or a screen.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    SectionHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    QString title() const;
    QString subtitle() const;

private:
    ElidingLabel *m_title;
    ElidingLabel *m_subtitle;
};

} // namespace tavro
