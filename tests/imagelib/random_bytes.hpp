// Deterministic random bytes for the chroma and adjustment tests: only the raw output of
// std::mt19937 is used, so every platform makes the same bytes. (Photo-like pictures come
// from the shared oz::camera::syntheticPhoto.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace oz::test {

inline std::vector<uint8_t> randomBytes(std::size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> bytes(count);
  for (auto& b : bytes) b = uint8_t(rng() >> 24);
  return bytes;
}

}  // namespace oz::test
