// Palm database files: what is written is read back field for field, and bytes that are
// not a database we can read are refused with a reason, never read in part.
#include <gtest/gtest.h>

#include <cstring>

#include "palm_database.hpp"
#include "test_support.hpp"

namespace oz::palmdb {
namespace {

// Gives almost every field a value of its own, so that two fields swapped or dropped in the file
// show up in the comparison. The records cover a short one, an empty one with the largest 24-bit
// identifier, and a large one of 9600 bytes; sortInfo is left as constructed.
Database sample() {
  Database db;
  db.name = "ZentrixDB";
  db.attributes = 0x0008;
  db.version = 3;
  db.creationTime = 0xC0000001;
  db.modificationTime = 0xC0000002;
  db.backupTime = 0xC0000003;
  db.modificationNumber = 42;
  db.type = {{'P', 'i', 'c', 't'}};
  db.creator = {{'V', 'O', 'Z', 'A'}};
  db.uniqueIdSeed = 0x123457;
  db.appInfo.assign(278, 7);
  db.records = {{0x40, 0x123450, {1, 2, 3}}, {0x01, 0xFFFFFF, {}}, {0x00, 0x000001, std::vector<uint8_t>(9600, 9)}};
  return db;
}

// Compares field by field rather than as a whole, so a failure names the field that differs.
void expectSame(const Database& a, const Database& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.attributes, b.attributes);
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.creationTime, b.creationTime);
  EXPECT_EQ(a.modificationTime, b.modificationTime);
  EXPECT_EQ(a.backupTime, b.backupTime);
  EXPECT_EQ(a.modificationNumber, b.modificationNumber);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.creator, b.creator);
  EXPECT_EQ(a.uniqueIdSeed, b.uniqueIdSeed);
  EXPECT_EQ(a.appInfo, b.appInfo);
  EXPECT_EQ(a.sortInfo, b.sortInfo);
  // This one is an assertion because the loop below indexes both lists by the length of the first;
  // with unequal counts it would run past the shorter one.
  ASSERT_EQ(a.records.size(), b.records.size());
  for (std::size_t i = 0; i < a.records.size(); ++i) {
    EXPECT_EQ(a.records[i].attributes, b.records[i].attributes) << i;
    EXPECT_EQ(a.records[i].uniqueId, b.records[i].uniqueId) << i;
    EXPECT_EQ(a.records[i].data, b.records[i].data) << i;
  }
}

TEST(PalmDatabase, WritesTheStandardLayoutAndReadsItBack) {
  const SerializeResult written = serializeDatabase(sample());
  ASSERT_EQ(written.problem, "");
  const std::vector<uint8_t>& bytes = written.bytes;
  // Header fields where every reader looks for them, big-endian.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "ZentrixDB");
  // The type and the creator are four bytes each and adjacent, at 60 and 64, so one comparison
  // covers both.
  EXPECT_EQ(std::memcmp(bytes.data() + 60, "PictVOZA", 8), 0);
  EXPECT_EQ(bytes[76] << 8 | bytes[77], 3);
  const uint32_t appInfoAt =
      uint32_t(bytes[52]) << 24 | uint32_t(bytes[53]) << 16 | uint32_t(bytes[54]) << 8 | bytes[55];
  // The 78-byte header is followed by three list entries of 8 bytes and a gap of 2 bytes, so the
  // application information starts at 78 + 24 + 2 = 104.
  EXPECT_EQ(appInfoAt, 78u + 3 * 8 + 2);
  // A list entry is a four-byte offset, one attribute byte and a three-byte identifier, which puts
  // 0x123450 at bytes 83 to 85.
  EXPECT_EQ(bytes[78 + 4], 0x40);  // first record's attributes, then its identifier
  EXPECT_EQ(bytes[78 + 5], 0x12);
  EXPECT_EQ(bytes[78 + 7], 0x50);
  // Nothing is padded: 104 + 278 + 3 + 0 + 9600 = 9985 bytes, the empty record adding none.
  EXPECT_EQ(bytes.size(), appInfoAt + 278 + 3 + 9600);

  const ParseResult read = parseDatabase(bytes.data(), bytes.size());
  ASSERT_TRUE(read.database) << read.problem;
  expectSame(*read.database, sample());
  EXPECT_TRUE(hasCreator(bytes.data(), bytes.size(), {{'V', 'O', 'Z', 'A'}}));
  EXPECT_FALSE(hasCreator(bytes.data(), bytes.size(), {{'V', 'O', 'Z', 'B'}}));
  // The creator itself ends at byte 68, yet 77 bytes are still refused because a whole 78-byte
  // header is required.
  EXPECT_FALSE(hasCreator(bytes.data(), 77, {{'V', 'O', 'Z', 'A'}}));

  oz::test::TempDir dir;
  const std::string path = (dir.path() / "Zentrix.PDB").string();
  // A file already stands at the path, so the write has to replace it completely; the listing
  // below then shows that no temporary file stays beside it.
  oz::test::writeFile(path, {1, 2, 3});
  ASSERT_EQ(writeDatabaseFile(path, sample()), "");
  EXPECT_EQ(oz::test::readFile(path), bytes);
  EXPECT_EQ(dir.fileNames(), std::vector<std::string>{"Zentrix.PDB"});
  const ParseResult fromFile = readDatabaseFile(path);
  ASSERT_TRUE(fromFile.database) << fromFile.problem;
  expectSame(*fromFile.database, sample());
}

TEST(PalmDatabase, RefusesWhatItCannotReadOrWrite) {
  const std::vector<uint8_t> good = serializeDatabase(sample()).bytes;
  // Each case damages a good file in one way: bytes are written over it at the offset at, then it
  // is cut to size.
  struct Case {
    const char* what;
    std::size_t at;
    std::vector<uint8_t> bytes;
    std::size_t size;
  };
  const std::size_t all = good.size();
  const Case cases[] = {
      {"shorter than a header", 0, {}, 77},
      {"name without its NUL", 0, std::vector<uint8_t>(32, 'A'), all},
      {"resource database", 33, {0x01}, all},
      {"record list past the end", 76, {0xFF, 0xFF}, all},
      {"record offset beyond the file", 78, {0xFF, 0, 0, 0}, all},
      {"records out of order", 78 + 8, {0, 0, 0, 10}, all},
      {"application information inside the header", 52, {0, 0, 0, 8}, all},
      {"a record list in two parts", 72, {0, 0, 0, 1}, all},
      {"the list cut short", 0, {}, 78 + 8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    // The patch goes in before the cut, while the copy still has its full length and every offset
    // used lies inside it.
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + std::ptrdiff_t(c.at));
    bytes.resize(c.size);
    const ParseResult result = parseDatabase(bytes.data(), bytes.size());
    EXPECT_FALSE(result.database) << c.what;
    EXPECT_FALSE(result.problem.empty()) << c.what;
  }

  Database longName = sample();
  // The name field has 32 bytes including its NUL, so 31 characters are the most that fit.
  longName.name = std::string(32, 'n');
  EXPECT_NE(serializeDatabase(longName).problem, "");
  Database wideId = sample();
  // Identifiers take three bytes in the file; 0x1000000 needs a 25th bit and must be refused, not
  // shortened to 0.
  wideId.records[0].uniqueId = 0x1000000;
  EXPECT_NE(serializeDatabase(wideId).problem, "");
  EXPECT_NE(readDatabaseFile("/nonexistent/x.pdb").problem, "");
}

}  // namespace
}  // namespace oz::palmdb
