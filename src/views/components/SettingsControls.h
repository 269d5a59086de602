#pragma once

#include "views/components/TextStyle.h"
#include "views/components/ViewColor.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;

namespace tavro {

class ElidingLabel;
class StyledButton;

// One choice of a picker: the text shown and the value it stands for.
struct PickerChoice {
    QString text;
    QString value;
    bool operator==(const PickerChoice &) const = default;
};

// Fills a picker without firing its handlers and selects `selected` (nothing when it is
// not among the choices). Rebuilds only when the choices changed.
void fillPicker(QComboBox *picker, const QList<PickerChoice> &choices, const QString &selected);
// Selects the choice standing for `value` without firing handlers; none when absent.
void selectPickerValue(QComboBox *picker, const QString &value);

// A text in a text style and colour, wrapping, at most `lines` lines (0: no limit).
ElidingLabel *styledText(const QString &text, TextStyle style, ViewColor color = ColorRole::primary, int lines = 0,
                         std::optional<QFont::Weight> weight = std::nullopt);

// A title at the leading edge and its control beside it; the title names the control for
// screen readers unless it has a name.
QWidget *labelledRow(const QString &title, QWidget *content);

// A number with a minus and a plus button: each press moves the value by the step,
// kept within the range; the label shows the value through `format`. Each button is
// disabled at its end of the range. Presses go to `onChange`; the shown value follows
// only setValue, so a value the owner refuses is never shown.
class SettingsStepper : public QWidget {
    Q_OBJECT
public:
    using Format = std::function<QString(double)>;
    SettingsStepper(double lower, double upper, double step, Format format, QWidget *parent = nullptr);

    void setValue(double value);
    double value() const { return m_value; }
    // What the number is: screen readers call the buttons "Decrease" and "Increase" it.
    void setTitle(const QString &title);
    QString valueText() const;
    StyledButton *decrementButton() const { return m_minus; }
    StyledButton *incrementButton() const { return m_plus; }

Q_SIGNALS:
    void stepped(double newValue);

private:
    void stepBy(int direction);

    double m_lower;
    double m_upper;
    double m_step;
    Format m_format;
    double m_value;
    QLabel *m_label;
    StyledButton *m_minus;
    StyledButton *m_plus;
};

} // namespace tavro
