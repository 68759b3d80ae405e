/*
 * Turns the bytes of a record database into a `Database` and back, in memory or as whole files.
 * Parsing checks the header and the record list, gathers the offset of every block, and only then
 * copies data, because a block's length follows from the next block's offset. Writing first checks
 * what the layout can hold, then lays out a zeroed header and list, appends the blocks and fills
 * in their offsets. Refusals travel as text in `problem`.
 */
#include "palm_database.hpp"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace oz::palmdb {

namespace {

namespace offset {
constexpr std::size_t kName = 0;
constexpr std::size_t kAttributes = 32;
constexpr std::size_t kVersion = 34;
constexpr std::size_t kCreationTime = 36;
constexpr std::size_t kModificationTime = 40;
constexpr std::size_t kBackupTime = 44;
constexpr std::size_t kModificationNumber = 48;
constexpr std::size_t kAppInfo = 52;
constexpr std::size_t kSortInfo = 56;
constexpr std::size_t kType = 60;
constexpr std::size_t kCreator = 64;
constexpr std::size_t kUniqueIdSeed = 68;
constexpr std::size_t kNextRecordList = 72;
constexpr std::size_t kRecordCount = 76;
}  // namespace offset

// The two zero bytes that traditionally follow the record list.
constexpr std::size_t kListGap = 2;

uint32_t readBe16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t readBe24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
// The first byte is widened to uint32_t before the shift: as a promoted signed int, a value of
// 0x80 or more would reach the sign bit. The bytes 00 01 02 03 give 0x00010203.
uint32_t readBe32(const uint8_t* p) { return uint32_t(p[0]) << 24 | readBe24(p + 1); }

void putBe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void putBe24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  putBe16(p + 1, v);
}
void putBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  putBe24(p + 1, v);
}

FourCharCode fourChars(const uint8_t* p) { return {{char(p[0]), char(p[1]), char(p[2]), char(p[3])}}; }

// `database` stays empty in the result, which is how readDatabaseFile tells a refusal from a
// success.
ParseResult refuse(std::string problem) {
  ParseResult result;
  result.problem = std::move(problem);
  return result;
}

}  // namespace

ParseResult parseDatabase(const uint8_t* bytes, std::size_t size) {
  if (size < kHeaderSize) return refuse("shorter than a database header (" + std::to_string(size) + " bytes)");
  Database db;
  const uint8_t* nameField = bytes + offset::kName;
  // The search stops at the field's 32 bytes, so a missing terminator cannot lead it into the
  // attributes. Bytes after the terminator are not kept; a rewrite puts zeros there.
  const void* nul = std::memchr(nameField, 0, kNameFieldSize);
  if (nul == nullptr) return refuse("the database name is not terminated");
  db.name.assign(reinterpret_cast<const char*>(nameField), std::size_t(static_cast<const uint8_t*>(nul) - nameField));
  db.attributes = uint16_t(readBe16(bytes + offset::kAttributes));
  if (db.attributes & kResourceDatabase) return refuse("a resource database, not a record database");
  db.version = uint16_t(readBe16(bytes + offset::kVersion));
  db.creationTime = readBe32(bytes + offset::kCreationTime);
  db.modificationTime = readBe32(bytes + offset::kModificationTime);
  db.backupTime = readBe32(bytes + offset::kBackupTime);
  db.modificationNumber = readBe32(bytes + offset::kModificationNumber);
  db.type = fourChars(bytes + offset::kType);
  db.creator = fourChars(bytes + offset::kCreator);
  db.uniqueIdSeed = readBe32(bytes + offset::kUniqueIdSeed);
  if (readBe32(bytes + offset::kNextRecordList) != 0) return refuse("a record list in several parts");

  const std::size_t count = readBe16(bytes + offset::kRecordCount);
  // The count has 16 bits, so this is at most 78 + 65535 * 8 = 524358 and cannot overflow. Two
  // records give 94.
  const std::size_t listEnd = kHeaderSize + count * kRecordEntrySize;
  if (listEnd > size) return refuse("the record list of " + std::to_string(count) + " records runs past the end");

  // Every block is where its offset says and ends where the next one begins; the offsets
  // must therefore run forwards, from the end of the list to the end of the file.
  struct Block {
    std::size_t start;
    std::vector<uint8_t>* into;
  };
  std::vector<Block> blocks;
  const uint32_t appInfo = readBe32(bytes + offset::kAppInfo);
  const uint32_t sortInfo = readBe32(bytes + offset::kSortInfo);
  // A zero offset means that the block is absent; queued as a block, it would fail the order check
  // below. The queue order is also the file order demanded there: application information, sort
  // information, then records.
  if (appInfo != 0) blocks.push_back({appInfo, &db.appInfo});
  if (sortInfo != 0) blocks.push_back({sortInfo, &db.sortInfo});
  // Sized once, before the loop takes addresses of the records' data; growing the vector later
  // would leave those pointers dangling.
  db.records.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const uint8_t* entry = bytes + kHeaderSize + i * kRecordEntrySize;
    db.records[i].attributes = entry[4];
    db.records[i].uniqueId = readBe24(entry + 5);
    blocks.push_back({readBe32(entry), &db.records[i].data});
  }
  // Starting from the list's end keeps the first block from overlapping the list. Bytes between
  // the two, such as the customary gap, are passed over.
  std::size_t previous = listEnd;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::size_t start = blocks[b].start;
    // The last block runs to the end of the file. Records at 96 and 106 in a 110-byte file thus
    // get 10 and 4 bytes.
    const std::size_t end = b + 1 < blocks.size() ? blocks[b + 1].start : size;
    // Equal offsets pass and give an empty block, so records without data are accepted.
    if (start < previous || start > size || end < start || end > size)
      return refuse("a block offset (" + std::to_string(start) + ") lies outside the file or before its predecessor");
    blocks[b].into->assign(bytes + start, bytes + end);
    previous = start;
  }
  ParseResult result;
  result.database = std::move(db);
  return result;
}

// All checks come before the first byte is laid out, so a refusal leaves `bytes` empty.
SerializeResult serializeDatabase(const Database& db) {
  SerializeResult result;
  if (db.name.size() >= kNameFieldSize || db.name.find('\0') != std::string::npos) {
    result.problem = "the database name '" + db.name + "' does not fit its 31 characters";
    return result;
  }
  if (db.records.size() > 0xFFFF) {
    result.problem = "more than 65535 records";
    return result;
  }
  // Summed in 64 bits, so that the 4 GiB limit can be tested even where size_t has 32 bits.
  uint64_t total = kHeaderSize + db.records.size() * kRecordEntrySize + kListGap;
  total += db.appInfo.size() + db.sortInfo.size();
  for (const Record& r : db.records) {
    if (r.uniqueId > kMaxUniqueId) {
      result.problem = "a record identifier above 24 bits (" + std::to_string(r.uniqueId) + ")";
      return result;
    }
    total += r.data.size();
  }
  if (total > 0xFFFFFFFFu) {
    result.problem = "a database beyond 4 GiB";
    return result;
  }

  std::vector<uint8_t>& out = result.bytes;
  // The zeros already supply the padding of the name, the next-list field, the offsets of absent
  // blocks and the gap. With two records this part is 78 + 16 + 2 = 96 bytes, so the first block
  // starts at 96.
  out.assign(std::size_t(kHeaderSize + db.records.size() * kRecordEntrySize + kListGap), 0);
  std::memcpy(out.data() + offset::kName, db.name.data(), db.name.size());
  putBe16(out.data() + offset::kAttributes, db.attributes);
  putBe16(out.data() + offset::kVersion, db.version);
  putBe32(out.data() + offset::kCreationTime, db.creationTime);
  putBe32(out.data() + offset::kModificationTime, db.modificationTime);
  putBe32(out.data() + offset::kBackupTime, db.backupTime);
  putBe32(out.data() + offset::kModificationNumber, db.modificationNumber);
  std::memcpy(out.data() + offset::kType, db.type.data(), 4);
  std::memcpy(out.data() + offset::kCreator, db.creator.data(), 4);
  putBe32(out.data() + offset::kUniqueIdSeed, db.uniqueIdSeed);
  putBe16(out.data() + offset::kRecordCount, uint32_t(db.records.size()));

  // Returns the size before the insertion, which is the offset where the block begins. The cast
  // cannot cut it short, as the total was checked above.
  auto append = [&out](const std::vector<uint8_t>& block) {
    const uint32_t at = uint32_t(out.size());
    out.insert(out.end(), block.begin(), block.end());
    return at;
  };
  // Each block's offset is taken before it is written into the header: appending moves
  // the buffer.
  if (!db.appInfo.empty()) {
    const uint32_t at = append(db.appInfo);
    putBe32(out.data() + offset::kAppInfo, at);
  }
  if (!db.sortInfo.empty()) {
    const uint32_t at = append(db.sortInfo);
    putBe32(out.data() + offset::kSortInfo, at);
  }
  // A record without data gets the same offset as whatever follows it, which parseDatabase reads
  // back as length zero.
  for (std::size_t i = 0; i < db.records.size(); ++i) {
    const uint32_t at = append(db.records[i].data);
    uint8_t* entry = out.data() + kHeaderSize + i * kRecordEntrySize;
    putBe32(entry, at);
    entry[4] = db.records[i].attributes;
    putBe24(entry + 5, db.records[i].uniqueId);
  }
  return result;
}

// Checks only the length, the resource bit and the creator. The name and the offsets are not
// looked at, so parseDatabase may still refuse bytes that pass here.
bool hasCreator(const uint8_t* bytes, std::size_t size, const FourCharCode& creator) {
  if (size < kHeaderSize) return false;
  if (readBe16(bytes + offset::kAttributes) & kResourceDatabase) return false;
  return std::memcmp(bytes + offset::kCreator, creator.data(), 4) == 0;
}

ParseResult readDatabaseFile(const std::string& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) return refuse("cannot open " + path);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return refuse("cannot read " + path);
  // An empty file needs no case of its own: it is refused as shorter than a header.
  ParseResult result = parseDatabase(bytes.data(), bytes.size());
  if (!result.database) result.problem = path + ": " + result.problem;
  return result;
}

std::string writeDatabaseFile(const std::string& path, const Database& database) {
  // Serializing comes first, so a database that does not fit the layout touches no file.
  const SerializeResult serialized = serializeDatabase(database);
  if (!serialized.problem.empty()) return path + ": " + serialized.problem;
  const std::filesystem::path target(path);
  std::filesystem::path temporary = target;
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot create " + temporary.string();
    out.write(reinterpret_cast<const char*>(serialized.bytes.data()), std::streamsize(serialized.bytes.size()));
    // Closing flushes what is still buffered, so a full disk may show only here; the stream is
    // therefore tested after the close and before the rename.
    out.close();
    if (!out) {
      std::error_code ignored;
      // The removal's own error is dropped, so that the caller hears of the failed write instead.
      std::filesystem::remove(temporary, ignored);
      return "cannot write " + temporary.string();
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return "cannot replace " + path + ": " + error.message();
  }
  return {};
}

}  // namespace oz::palmdb
