#pragma once

#include <QtGlobal>

namespace tavro::test {

// A small fixed-seed generator, so randomized cases are the same on every run.
class SeededRandom {
public:
    explicit SeededRandom(quint32 seed)
        : m_seed(seed)
    {
    }
    // A number in [0, bound).
    quint32 below(quint32 bound)
    {
        m_seed = m_seed * 1103515245u + 12345u;
        return (m_seed >> 16) % bound;
    }

private:
    quint32 m_seed;
};

} // namespace tavro::test
