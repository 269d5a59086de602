#include "views/components/SettingsControls.h"

#include "views/components/ElidingLabel.h"
#include "views/components/PlainTextLabel.h"
#include "views/components/StyledButton.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

namespace tavro {

using namespace Qt::Literals::StringLiterals;

namespace {
QList<PickerChoice> choicesOf(const QComboBox *picker)
{
    QList<PickerChoice> choices;
    for (int i = 0; i < picker->count(); ++i)
        choices.append({picker->itemText(i), picker->itemData(i).toString()});
    return choices;
}
} // namespace

void selectPickerValue(QComboBox *picker, const QString &value)
{
    const QSignalBlocker block(picker);
    const int index = picker->findData(value);
    if (picker->currentIndex() != index)
        picker->setCurrentIndex(index);
}

void fillPicker(QComboBox *picker, const QList<PickerChoice> &choices, const QString &selected)
{
    if (choicesOf(picker) != choices) {
        const QSignalBlocker block(picker);
        picker->clear();
        for (const PickerChoice &choice : choices)
            picker->addItem(choice.text, choice.value);
    }
    selectPickerValue(picker, selected);
}

ElidingLabel *styledText(const QString &text, TextStyle style, ViewColor color, int lines,
                         std::optional<QFont::Weight> weight)
{
    auto *label = new ElidingLabel(text);
    label->setTextStyle(style, weight);
    label->setTextColor(color);
    label->setMaximumLines(lines);
    return label;
}

QWidget *labelledRow(const QString &title, QWidget *content)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel *label = plainTextLabel(title);
    label->setMinimumWidth(110);
    // Its title is the content's name for assistive technologies too.
    label->setBuddy(content);
    if (content->accessibleName().isEmpty())
        content->setAccessibleName(title);
    layout->addWidget(label);
    layout->addWidget(content, 1);
    return row;
}

SettingsStepper::SettingsStepper(double lower, double upper, double step, Format format, QWidget *parent)
    : QWidget(parent)
    , m_lower(lower)
    , m_upper(upper)
    , m_step(step)
    , m_format(std::move(format))
    , m_value(lower)
    , m_label(plainTextLabel({}, this))
    , m_minus(new StyledButton(u"\u2212"_s, {}, ButtonStyle::bordered, this))
    , m_plus(new StyledButton(u"+"_s, {}, ButtonStyle::bordered, this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_label->setMinimumWidth(64);
    m_minus->setHelp(u"Decrease"_s);
    m_plus->setHelp(u"Increase"_s);
    layout->addWidget(m_label);
    layout->addWidget(m_minus);
    layout->addWidget(m_plus);
    connect(m_minus, &QAbstractButton::clicked, this, [this] { stepBy(-1); });
    connect(m_plus, &QAbstractButton::clicked, this, [this] { stepBy(1); });
    setValue(lower);
}

void SettingsStepper::setTitle(const QString &title)
{
    setAccessibleName(title);
    m_minus->setAccessibleName(u"Decrease "_s + title);
    m_plus->setAccessibleName(u"Increase "_s + title);
}

void SettingsStepper::setValue(double value)
{
    m_value = value;
    m_label->setText(valueText());
    m_minus->setEnabled(m_value > m_lower);
    m_plus->setEnabled(m_value < m_upper);
}

QString SettingsStepper::valueText() const
{
    return m_format(m_value);
}

void SettingsStepper::stepBy(int direction)
{
    const double next = std::clamp(m_value + direction * m_step, m_lower, m_upper);
    if (next != m_value)
        Q_EMIT stepped(next);
}

} // namespace tavro
