#pragma once

#include "views/components/TextFieldSync.h"

#include <QHash>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>

namespace tavro {

// Sets a widget's text only when it differs, so an unchanged field causes no relayout.
template <class Widget>
bool setTextIfChanged(Widget *widget, const QString &text)
{
    if (!widget || widget->text() == text)
        return false;
    widget->setText(text);
    return true;
}

inline bool setVisibleIfChanged(QWidget *widget, bool visible)
{
    if (!widget || widget->isHidden() != visible)
        return false;
    widget->setVisible(visible);
    return true;
}

inline bool setEnabledIfChanged(QWidget *widget, bool enabled)
{
    if (!widget || widget->isEnabled() == enabled)
        return false;
    widget->setEnabled(enabled);
    return true;
}

// Binds widgets to a model that announces each change of a published field with one
// signal, `void changed(Model::Field)`. The binder connects to that signal once; every
// binding names the fields it reads, runs once at once, and again only after a change of
// one of them, re-reading the model. The bindings live as long as `context` (the view).
//
//   ModelBinder<AppModel> bind(model, this);
//   bind.text(statusLabel, AppModel::Field::status, [=] { return toText(model->status()); });
//   bind.on({AppModel::Field::messages}, [=] { transcript.sync(model->messages()); });
//   bind.textField(composer, AppModel::Field::typedMessage, [=] { return model->typedMessage(); },
//                  [=](const QString &t) { model->setTypedMessage(t); });
template <class Model>
class ModelBinder {
public:
    using Field = typename Model::Field;

    ModelBinder(Model *model, QObject *context) : m_state(std::make_shared<State>())
    {
        QObject::connect(model, &Model::changed, context, [state = m_state](Field field) { state->dispatch(field); });
    }

    // Runs `apply` now and after each change of one of `fields`.
    void on(std::initializer_list<Field> fields, std::function<void()> apply)
    {
        auto binding = std::make_shared<std::function<void()>>(std::move(apply));
        for (Field f : fields)
            m_state->byField[int(f)].append(binding);
        (*binding)();
    }

    // A label-like widget (setText/text) showing `read()`.
    template <class Widget>
    void text(Widget *widget, std::initializer_list<Field> fields, std::function<QString()> read)
    {
        on(fields, [w = QPointer<Widget>(widget), read = std::move(read)] {
            if (w)
                setTextIfChanged(w.data(), read());
        });
    }
    template <class Widget>
    void text(Widget *widget, Field field, std::function<QString()> read)
    {
        text(widget, {field}, std::move(read));
    }

    void visible(QWidget *widget, std::initializer_list<Field> fields, std::function<bool()> read)
    {
        on(fields, [w = QPointer<QWidget>(widget), read = std::move(read)] {
            if (w)
                setVisibleIfChanged(w.data(), read());
        });
    }

    void enabled(QWidget *widget, std::initializer_list<Field> fields, std::function<bool()> read)
    {
        on(fields, [w = QPointer<QWidget>(widget), read = std::move(read)] {
            if (w)
                setEnabledIfChanged(w.data(), read());
        });
    }

    // A two-way text field: the user's edits go to `write`, the model's text comes back
    // only when it differs and never while an input method composes (see TextFieldSync).
    // Without `write` the field is filled from the model until the user edits it.
    template <class Field_>
    void textField(Field_ *field, Field modelField, std::function<QString()> read,
                   TextFieldSync::Write write = nullptr)
    {
        static_assert(std::is_base_of_v<QLineEdit, Field_> || std::is_base_of_v<QPlainTextEdit, Field_>);
        auto *sync = new TextFieldSync(field, std::move(read), std::move(write));
        on({modelField}, [s = QPointer<TextFieldSync>(sync)] {
            if (s)
                s->refresh();
        });
    }

private:
    struct State {
        QHash<int, QList<std::shared_ptr<std::function<void()>>>> byField;

        void dispatch(Field field)
        {
            const auto it = byField.constFind(int(field));
            if (it == byField.constEnd())
                return;
            // A binding may add bindings (a row built on the fly): run a copy of the list.
            const auto bindings = *it;
            for (const auto &binding : bindings)
                (*binding)();
        }
    };
    std::shared_ptr<State> m_state;
};

} // namespace tavro
