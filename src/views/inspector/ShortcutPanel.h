#pragma once

#include "AppModel.h"
#include "views/components/ModelBinder.h"

#include <QWidget>

namespace tavro {

class ElidingLabel;

// One global shortcut: its keys on a key cap, then what it does.
class ShortcutRow : public QWidget {
    Q_OBJECT
public:
    ShortcutRow(const QString &keys, const QString &text, QWidget *parent = nullptr);

    ElidingLabel *keysLabel() const { return m_keys; }
    ElidingLabel *textLabel() const { return m_text; }

private:
    ElidingLabel *m_keys;
    ElidingLabel *m_text;
};

// "Quick access": the three global shortcuts (fixed texts) and the model's shortcut status.
class ShortcutPanel : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutPanel(AppModel &model, QWidget *parent = nullptr);

    QList<ShortcutRow *> rows() const { return m_rows; }
    ElidingLabel *statusLabel() const { return m_status; }

private:
    ModelBinder<AppModel> m_bind;
    QList<ShortcutRow *> m_rows;
    ElidingLabel *m_status;
};

} // namespace tavro
