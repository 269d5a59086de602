#pragma once

#include "AppModel.h"
#include "views/components/KeyedRows.h"
#include "views/components/ModelBinder.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tavro {

class ElidingLabel;
class PermissionDoctorCard;
class ScreenFrame;

// The Safety tab: first-run readiness, the permission doctor, the safety mode, computer
// control with the latest inspected elements, a short memory list, and the logs with
// the export and the deletion of local data. It keeps no state of its own.
class SafetyTabView : public QWidget {
    Q_OBJECT
public:
    explicit SafetyTabView(AppModel &model, QWidget *parent = nullptr);
    ~SafetyTabView() override;

    // The sentence under the safety-mode picker.
    static QString modeDescription(SafetyMode mode);

private:
    void buildFirstRunCard(ScreenFrame *frame);
    void buildSafetyModeCard(ScreenFrame *frame);
    void buildComputerControlCard(ScreenFrame *frame);
    void buildMemoryCard(ScreenFrame *frame);
    void buildLogsCard(ScreenFrame *frame);

    AppModel &m_model;
    ModelBinder<AppModel> m_bind;
    QComboBox *m_modePicker = nullptr;
    std::unique_ptr<KeyedRows<AccessibilityElementSnapshot, int, QWidget>> m_elements;
    std::unique_ptr<KeyedRows<UserMemoryEntry, QUuid, QWidget>> m_memoryRows;
    std::unique_ptr<KeyedRows<LocalLogEntry, QUuid, QLabel>> m_logLines;
};

} // namespace tavro
