/*
 * Holds three values and announces each write through one signal that names the field, so code
 * that listens to a model can be tested without the real one. Its setters do not compare old and
 * new, so writing an equal value emits again.
 */
#pragma once

#include <QObject>
#include <QString>

namespace tavro::test {

// A model shaped like the application model: published fields and one change signal.
class FakeModel : public QObject {
    Q_OBJECT
public:
    enum class Field { status, typedMessage, count };

    QString status() const { return m_status; }
    void setStatus(const QString &status)
    {
        m_status = status;
        emit changed(Field::status);
    }

    QString typedMessage() const { return m_typed; }
    void setTypedMessage(const QString &text)
    {
        // Counted before the signal goes out, so a slot that runs on it already sees the new
        // total. Writes of an equal text count too.
        ++typedWrites;
        m_typed = text;
        emit changed(Field::typedMessage);
    }

    int count() const { return m_count; }
    void setCount(int count)
    {
        m_count = count;
        emit changed(Field::count);
    }

    int typedWrites = 0;

signals:
    void changed(tavro::test::FakeModel::Field field);

private:
    QString m_status;
    QString m_typed;
    int m_count = 0;
};

} // namespace tavro::test
