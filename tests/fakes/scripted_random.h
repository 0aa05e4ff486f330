#pragma once

#include "platform/random_source.h"

#include <QList>

// Gives the scripted values in turn, then starts over.
class ScriptedRandom : public RandomSource {
public:
    explicit ScriptedRandom(QList<double> values) : m_values(std::move(values)) {}
    double next() override
    {
        ++draws;
        const double v = m_values.at(m_pos);
        m_pos = (m_pos + 1) % m_values.size();
        return v;
    }
    int draws = 0;

private:
    QList<double> m_values;
    qsizetype m_pos = 0;
};
