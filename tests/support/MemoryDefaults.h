#pragma once

#include "platform/Defaults.h"

#include <QHash>

namespace tavro::test {

// User defaults held in memory; tests may also read and plant raw values.
class MemoryDefaults final : public Defaults {
public:
    std::optional<DefaultsValue> value(const QString &key) const override
    {
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd())
            return std::nullopt;
        return *it;
    }
    void setValue(const QString &key, const DefaultsValue &value) override { m_values.insert(key, value); }
    void remove(const QString &key) override { m_values.remove(key); }
    bool isReadable() const override { return readable; }

    // False plays a settings file that is there but cannot be read.
    bool readable = true;

    QStringList keys() const { return m_values.keys(); }
    // Forgets every value, as a settings file that is gone.
    void clear() { m_values.clear(); }

private:
    QHash<QString, DefaultsValue> m_values;
};

} // namespace tavro::test
