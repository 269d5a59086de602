#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace tavro {

// One stored value of the user's defaults: text, data, a number or a Boolean.
using DefaultsValue = std::variant<QString, QByteArray, double, bool>;

// What a typed read found: nothing, a value of another kind, or the value.
template <typename T>
struct DefaultsRead {
    enum class Status { absent, wrongKind, present };
    Status status = Status::absent;
    T value{};

    bool isPresent() const { return status == Status::present; }
    bool isAbsent() const { return status == Status::absent; }
    bool isWrongKind() const { return status == Status::wrongKind; }
    std::optional<T> optional() const { return isPresent() ? std::optional<T>(value) : std::nullopt; }
};

// The user's defaults: a flat map of keys to values that survives restarts.
class Defaults {
public:
    virtual ~Defaults() = default;

    virtual std::optional<DefaultsValue> value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const DefaultsValue &value) = 0;
    virtual void remove(const QString &key) = 0;
    // False when the stored defaults are there but could not be read: every value then
    // reads as never set, whatever the user chose before.
    virtual bool isReadable() const { return true; }

    DefaultsRead<QString> text(const QString &key) const { return read<QString>(key); }
    DefaultsRead<QByteArray> data(const QString &key) const { return read<QByteArray>(key); }
    DefaultsRead<double> number(const QString &key) const { return read<double>(key); }
    DefaultsRead<bool> boolean(const QString &key) const { return read<bool>(key); }

    void setText(const QString &key, const QString &v) { setValue(key, v); }
    void setData(const QString &key, const QByteArray &v) { setValue(key, v); }
    void setNumber(const QString &key, double v) { setValue(key, v); }
    void setBoolean(const QString &key, bool v) { setValue(key, v); }

    // Data that `make` produces, for a value that is costly to make (a long list of
    // records): a backend may call it later, once, on another thread, so it must use only
    // what it holds. This one makes it at once.
    virtual void setDataMadeLater(const QString &key, std::function<QByteArray()> make) { setData(key, make()); }

private:
    template <typename T>
    DefaultsRead<T> read(const QString &key) const
    {
        const auto stored = value(key);
        if (!stored)
            return {};
        if (const T *v = std::get_if<T>(&*stored))
            return {DefaultsRead<T>::Status::present, *v};
        return {DefaultsRead<T>::Status::wrongKind, T{}};
    }
};

} // namespace tavro
