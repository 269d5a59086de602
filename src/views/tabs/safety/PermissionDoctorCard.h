#pragma once

#include "AppModel.h"
#include "models/ReadinessItem.h"
#include "platform/PermissionProbe.h"
#include "views/components/ModelBinder.h"
#include "views/components/ViewColor.h"

#include <QWidget>

#include <functional>

namespace tavro {

class ElidingLabel;
class StatusDot;
class StyledButton;

// One permission line of the doctor: a dot, the title over the model's explanation, the
// request button and "Open Settings".
class PermissionActionRow : public QWidget {
    Q_OBJECT
public:
    PermissionActionRow(const QString &title, const QString &requestTitle, std::function<void()> onRequest,
                        std::function<void()> onOpen, QWidget *parent = nullptr);

    void setDetail(const QString &detail);
    void setState(ReadinessItem::State state);
    void setOpenEnabled(bool enabled);

    ReadinessItem::State state() const { return m_state; }
    ElidingLabel *detailLabel() const { return m_detail; }
    StatusDot *dot() const { return m_dot; }
    StyledButton *requestButton() const { return m_request; }
    StyledButton *openButton() const { return m_open; }

    // ready green, warning orange, action needed red.
    static NamedColor color(ReadinessItem::State state);

private:
    StatusDot *m_dot;
    ElidingLabel *m_detail;
    StyledButton *m_request;
    StyledButton *m_open;
    ReadinessItem::State m_state = ReadinessItem::State::warning;
};

// The four permissions the assistant depends on, with "Check", a request and an
// "Open Settings" per row. The states are the model's; the desktop's settings pages and
// the screen-capture request go through the model's permission probe.
class PermissionDoctorCard : public QWidget {
    Q_OBJECT
public:
    explicit PermissionDoctorCard(AppModel &model, QWidget *parent = nullptr);

    PermissionActionRow *row(PermissionProbe::Pane pane) const;

    // Opens the accessibility settings page where there is one, then asks again whether
    // the process is trusted, letting the desktop turn accessibility on. The Safety tab's
    // "Grant Permission" and "Accessibility" buttons do the same.
    static void requestAccessibility(AppModel &model);

private:
    void check();
    void showOpenable();

    AppModel &m_model;
    ModelBinder<AppModel> m_bind;
    QList<PermissionActionRow *> m_rows;
    ElidingLabel *m_restartNote;
    bool m_requestedControl = false;
};

} // namespace tavro
