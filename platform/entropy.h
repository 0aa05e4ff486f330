#pragma once

#include <cstdint>
#include <span>

// The system's entropy, and the one bit mixer the program's random numbers go through.
namespace Entropy {

// Whether a read waits for the system's entropy to be ready (it is, but at early boot).
enum class Wait { UntilReady, Never };

// Fills `value` from the system's entropy (getrandom; its random device on a kernel without
// the call). False when there is none to give: not ready and `wait` is Never, or no source.
bool fromSystem(std::uint64_t& value, Wait wait) noexcept;
// The same for every value of `values`, in one read where the system gives that many at once.
bool fromSystem(std::span<std::uint64_t> values, Wait wait) noexcept;

// An odd step that takes a 64-bit counter through every value (the golden ratio's bits).
constexpr std::uint64_t kStep = 0x9e3779b97f4a7c15ULL;

// Spreads every bit of `z` over all 64; one value to one value.
constexpr std::uint64_t mix(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace Entropy
