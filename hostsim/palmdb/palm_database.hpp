// Palm database files (.PDB), the form in which a HotSync backup keeps a handheld
// database: a 78-byte header (name, attributes, dates, type, creator), the record list
// (each record's data offset, attribute byte and 24-bit unique identifier), the
// application information block, the sort information block and the records, all
// numbers big-endian.
//
// parseDatabase() takes any bytes: every offset is checked against the file before it is
// used, and a file whose offsets run backwards or out of the file is refused with plain
// words rather than read in part. Resource databases (another record list layout) are
// refused too. serializeDatabase() writes the standard layout back: header, record list,
// the customary two zero bytes, the two blocks, the records in list order. The header's
// fields travel unchanged, so a read followed by a write keeps every record, attribute
// and identifier.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace oz::palmdb {

constexpr std::size_t kHeaderSize = 78;
constexpr std::size_t kRecordEntrySize = 8;
constexpr std::size_t kNameFieldSize = 32;  // the name and its terminating NUL
constexpr uint16_t kResourceDatabase = 0x0001;
constexpr uint32_t kMaxUniqueId = 0xFFFFFF;

using FourCharCode = std::array<char, 4>;

struct Record {
  uint8_t attributes = 0;
  uint32_t uniqueId = 0;  // 24 bits
  std::vector<uint8_t> data;
};

struct Database {
  std::string name;  // at most 31 characters
  uint16_t attributes = 0;
  uint16_t version = 0;
  uint32_t creationTime = 0;  // seconds since 1 January 1904, as the handheld counts
  uint32_t modificationTime = 0;
  uint32_t backupTime = 0;
  uint32_t modificationNumber = 0;
  FourCharCode type{{'D', 'A', 'T', 'A'}};
  FourCharCode creator{{' ', ' ', ' ', ' '}};
  uint32_t uniqueIdSeed = 0;
  std::vector<uint8_t> appInfo;   // empty: the file has none
  std::vector<uint8_t> sortInfo;  // empty: the file has none
  std::vector<Record> records;
};

struct ParseResult {
  std::optional<Database> database;
  std::string problem;  // why the bytes are not a database we can read
};

ParseResult parseDatabase(const uint8_t* bytes, std::size_t size);

// Refuses (with a problem text) what the layout cannot hold: a name of 32 characters or
// more, more than 65535 records, an identifier above 24 bits, a file beyond 4 GiB.
struct SerializeResult {
  std::vector<uint8_t> bytes;
  std::string problem;
};
SerializeResult serializeDatabase(const Database& database);

// True when the bytes start like a Palm record database with this creator: what a tool
// looks at to tell a picture database from other files, whatever its name.
bool hasCreator(const uint8_t* bytes, std::size_t size, const FourCharCode& creator);

// Whole files. writeDatabaseFile writes a temporary file beside `path` and renames it over
// `path`, so that the file is either the old one or the new one, never half written.
ParseResult readDatabaseFile(const std::string& path);
std::string writeDatabaseFile(const std::string& path, const Database& database);  // empty on success

}  // namespace oz::palmdb
