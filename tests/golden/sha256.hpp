// SHA-256 of a byte string, as lower-case hex: the golden table names every output file
// by its digest, so that the table stays a short text file that a reviewer can diff.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace oz::golden {

std::string sha256Hex(const uint8_t* data, std::size_t size);

}  // namespace oz::golden
