// Palm database files from anywhere: the reader takes any bytes without reading outside
// them, and what it takes it writes back so that a second read finds the same database.
#include <cstdlib>
#include <cstring>

#include "palm_database.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const oz::palmdb::ParseResult first = oz::palmdb::parseDatabase(data, size);
  if (!first.database) return 0;
  const oz::palmdb::SerializeResult written = oz::palmdb::serializeDatabase(*first.database);
  if (!written.problem.empty()) return 0;
  const oz::palmdb::ParseResult second = oz::palmdb::parseDatabase(written.bytes.data(), written.bytes.size());
  if (!second.database) std::abort();
  const oz::palmdb::Database& a = *first.database;
  const oz::palmdb::Database& b = *second.database;
  if (a.name != b.name || a.type != b.type || a.creator != b.creator || a.appInfo != b.appInfo ||
      a.sortInfo != b.sortInfo || a.records.size() != b.records.size())
    std::abort();
  for (std::size_t i = 0; i < a.records.size(); ++i) {
    if (a.records[i].uniqueId != b.records[i].uniqueId || a.records[i].attributes != b.records[i].attributes ||
        a.records[i].data != b.records[i].data)
      std::abort();
  }
  return 0;
}
