// SHA-256 of a byte string, as lower-case hex: golden tables name every output by its
// digest, so that a table stays short text that a reviewer can diff.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace oz::test {

std::string sha256Hex(const uint8_t* data, std::size_t size);

}  // namespace oz::test
