#pragma once

#include "platform/random_source.h"

#include <cstdint>

// Reseeds from the clock before every draw by mixing the clock reading into a running
// state, so two draws never repeat even when the clock has not moved in between.
class ClockRandomSource : public RandomSource {
public:
    ClockRandomSource();
    double next() override;

private:
    std::uint64_t m_state;
    double m_last = -1.0;
};
