// The conduit's sync run against a handheld held in memory: what is converted, skipped,
// deleted and logged, and what every failure of the host's calls leads to.
#include <gtest/gtest.h>

#include <memory>

#include "conduit_calls.hpp"
#include "conduit_harness.hpp"
#include "oz/platform.hpp"
#include "ozcore/file_time.hpp"
#include "ozimage/picture_converter.hpp"
#include "picture_download.hpp"

namespace oz::conduit::test {
namespace {

namespace fs = std::filesystem;
// One second in file time units of 100 nanoseconds.
constexpr uint64_t kSecond = 10000000;

// The library as the conduit drives it, with a chunk that can be refused and a record of
// what it was handed.
class WatchedLibrary : public converter::ImageCalls {
 public:
  // The name is noted before any refusal, so names lists every picture the conduit tried to begin,
  // including those turned away. chunksSeen starts again with each picture while chunksTotal runs
  // on.
  int32_t open(const char* name, const char* folder, uint32_t type, const uint8_t* header) override {
    names.push_back(name);
    chunksSeen = 0;
    if (refuseOpen) return 5;
    return converter_.open(name, folder, type, header);
  }
  // A refused chunk is counted but never reaches the real converter, whose picture therefore stays
  // incomplete.
  int32_t addChunk(const uint8_t* data, uint32_t count) override {
    ++chunksSeen;
    ++chunksTotal;
    if (refuseChunk != 0 && chunksTotal == refuseChunk) return 6;
    return converter_.addChunk(data, count);
  }
  // With closeSucceedsAnyway the picture is dropped through release() and success reported, which
  // separates the result of a failed chunk from that of a failed close.
  int32_t close() override {
    if (closeSucceedsAnyway) {
      converter_.release();
      return 0;
    }
    return converter_.close(nullptr, 0);
  }
  std::vector<std::string> names;
  unsigned chunksSeen = 0, chunksTotal = 0;
  unsigned refuseChunk = 0;  // 1-based over the whole run; 0: none
  bool refuseOpen = false;
  bool closeSucceedsAnyway = false;

 private:
  PictureConverter converter_;
};

class PictureDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { setting("IMAGE_SAVE_DIR", out.folder()); }

  void setting(const std::string& key, const std::string& value) { desktop.profile["alice"][key] = value; }

  // Copies the database into a new session, so deletions in one run do not carry over to the next,
  // and arms the current faults again each time. The session is kept as a member because tests
  // inspect its calls and its remaining records after the run.
  int32_t sync(const palmdb::Database& database, int32_t action = 2, const void* host = &hostToken) {
    session = std::make_unique<hostsim::HandheldSession>(database);
    for (const auto& f : faults) session->failCall(f.operation, f.callNumber, f.code);
    SessionSyncManager sync(*session);
    HostServices services{sync, log, desktop, texts, library};
    const std::vector<uint8_t> request = syncRequest(action, "alice", "/home/alice", databaseName.c_str());
    return openConduit(host, request.data(), user, services);
  }

  std::vector<uint32_t> idsOf(const palmdb::Database& db) const {
    std::vector<uint32_t> ids;
    for (const auto& r : db.records) ids.push_back(r.uniqueId);
    return ids;
  }

  struct Fault {
    hostsim::Operation operation;
    unsigned callNumber;
    int32_t code;
  };
  // Only its address matters: it serves as a host pointer that is not null.
  static inline int hostToken = 0;
  std::string databaseName = "ZentrixDB";
  oz::test::TempDir out;
  ScratchDesktop desktop;
  RecordingLog log;
  FixedTexts texts;
  WatchedLibrary library;
  ConduitUser user;
  std::vector<Fault> faults;
  std::unique_ptr<hostsim::HandheldSession> session;
};

// The single log entry a run leaves when it ends normally, even if it converted nothing.
const std::vector<LogEntry> kFinished{{"ZENTRIX", 20}};

TEST_F(PictureDownloadTest, ConvertsEveryNewPictureAsTheConverterWould) {
  const palmdb::Database db = pictureDatabase({{"IMG0001"}, {"IMG0002", 1, 32, 24}, {"IMG0003"}});
  ASSERT_EQ(sync(db), 0);
  EXPECT_EQ(out.fileNames(), (std::vector<std::string>{"IMG0001.JPG", "IMG0002.JPG", "IMG0003.JPG"}));
  oz::test::TempDir reference;
  std::size_t first = 0;
  for (const char* name : {"IMG0001.JPG", "IMG0002.JPG", "IMG0003.JPG"}) {
    EXPECT_EQ(oz::test::readFile(out.path() / name), referenceConversion(db, first, true, reference.folder())) << name;
    // A group is four records (header, name, status and one more) followed by N data records, with
    // N in the header's first two bytes, low byte first. Adding 4 + N therefore steps to the next
    // group's header.
    first += 4 + oz::readLe16(db.records[first].data.data());
  }
  EXPECT_EQ(log.entries, kFinished);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(desktop.openedFolders, std::vector<std::string>{out.folder()});
  EXPECT_EQ(session->calls().back(), "close");
  // The end call comes before the database is closed, and the close is the last call of the run.
  EXPECT_EQ(session->calls()[session->calls().size() - 2], "end");
  EXPECT_EQ(user.name, "alice");
  EXPECT_EQ(user.desktopFolder, "/home/alice");
  EXPECT_EQ(texts.releases, 1);
  for (const std::string& file : desktop.profileFiles) EXPECT_EQ(file, "ozconduit.ini");
}

// The comparison is case-sensitive: "jpg" is not the JPEG setting, so the run falls to BMP.
TEST_F(PictureDownloadTest, BmpWhenTheTypeIsNotExactlyJpg) {
  setting("IMAGE_TYPE", "jpg");
  const palmdb::Database db = pictureDatabase({{"IMG0001"}});
  ASSERT_EQ(sync(db), 0);
  EXPECT_EQ(out.fileNames(), std::vector<std::string>{"IMG0001.BMP"});
  oz::test::TempDir reference;
  EXPECT_EQ(oz::test::readFile(out.path() / "IMG0001.BMP"), referenceConversion(db, 0, false, reference.folder()));
}

TEST_F(PictureDownloadTest, RunsThatConvertNothing) {
  // An empty database: logged, the folder is not opened.
  EXPECT_EQ(sync(pictureDatabase({})), 0);
  EXPECT_EQ(log.entries, kFinished);
  EXPECT_TRUE(desktop.openedFolders.empty());

  // Do nothing: logged, the handheld untouched.
  log.entries.clear();
  EXPECT_EQ(sync(pictureDatabase({{"IMG0001"}}), 6), 0);
  EXPECT_EQ(log.entries, kFinished);
  EXPECT_TRUE(session->calls().empty());
  EXPECT_TRUE(out.fileNames().empty());

  // No host pointer: no run, no log.
  log.entries.clear();
  EXPECT_EQ(sync(pictureDatabase({{"IMG0001"}}), 2, nullptr), -1);
  EXPECT_TRUE(log.entries.empty());
  EXPECT_TRUE(session->calls().empty());
  // The texts are released once in each of the three runs, including the one turned away for its
  // null host pointer.
  EXPECT_EQ(texts.releases, 3);
}

TEST_F(PictureDownloadTest, StatusZeroAndEmptyGroupsAreSkippedAndStay) {
  setting("DELETE_IMAGE_AFTER_DOWNLOAD", "Yes");
  palmdb::Database db = pictureDatabase({{"KEEP", 0}, {"EMPTY"}, {"TAKE"}});
  // Make the second group one without data: N = 0, four records.
  const std::size_t second = 4 + oz::readLe16(db.records[0].data.data());
  const uint32_t n = oz::readLe16(db.records[second].data.data());
  db.records.erase(db.records.begin() + std::ptrdiff_t(second + 4),
                   db.records.begin() + std::ptrdiff_t(second + 4 + n));
  db.records[second].data.assign(db.records[second].data.begin(), db.records[second].data.begin() + 84);
  // N must be 0 to agree with the data records just removed, or the reader would take the third
  // group's records for this group's data.
  db.records[second].data[0] = db.records[second].data[1] = 0;
  std::fill(db.records[second].data.begin() + 16, db.records[second].data.begin() + 28, 0);  // no segments

  ASSERT_EQ(sync(db), 0);
  EXPECT_EQ(out.fileNames(), std::vector<std::string>{"TAKE.JPG"});
  // The group without data reached ImageOpen (which refuses an empty picture) with no chunk.
  EXPECT_EQ(library.names, (std::vector<std::string>{"EMPTY", "TAKE"}));
  // Only the converted picture left the handheld.
  const std::vector<uint32_t> all = idsOf(db);
  // What stays is the whole first group and the four records of the empty one, so second + 4
  // records from the front of the list.
  const std::vector<uint32_t> kept(all.begin(), all.begin() + std::ptrdiff_t(second + 4));
  EXPECT_EQ(idsOf(session->database()), kept);
}

// Collects every call from the first delete onwards and compares the lot, so a read between two
// deletes would fail the test too. Before that point no end call may appear.
TEST_F(PictureDownloadTest, DeletesEveryRecordOfConvertedPicturesInListOrderAfterTheLastGroup) {
  setting("DELETE_IMAGE_AFTER_DOWNLOAD", "Yes");
  const palmdb::Database db = pictureDatabase({{"A"}, {"B"}});
  ASSERT_EQ(sync(db), 0);
  std::vector<std::string> expected;
  bool sawDelete = false;
  for (const std::string& call : session->calls()) {
    // rfind with position 0 tests for a prefix, as the calls are logged as a word followed by its
    // arguments.
    if (call.rfind("delete", 0) == 0) sawDelete = true;
    if (sawDelete)
      expected.push_back(call);
    else
      EXPECT_EQ(call.rfind("end", 0), std::string::npos);
  }
  std::vector<std::string> deletes;
  for (uint32_t id : idsOf(db)) deletes.push_back("delete " + std::to_string(id));
  deletes.push_back("end");
  deletes.push_back("close");
  EXPECT_EQ(expected, deletes);
  EXPECT_TRUE(session->database().records.empty());

  // Lower-case "yes" is off.
  setting("DELETE_IMAGE_AFTER_DOWNLOAD", "yes");
  // Without removing the files the second run would find both pictures downloaded and keep their
  // records for that reason, proving nothing about the setting.
  fs::remove_all(out.path() / "A.JPG");
  fs::remove_all(out.path() / "B.JPG");
  ASSERT_EQ(sync(db), 0);
  EXPECT_EQ(session->database().records.size(), db.records.size());
}

TEST_F(PictureDownloadTest, AFailingDeleteStopsTheRestAndIsNotReported) {
  setting("DELETE_IMAGE_AFTER_DOWNLOAD", "Yes");
  faults.push_back({hostsim::Operation::Delete, 3, 0x2222});
  const palmdb::Database db = pictureDatabase({{"A"}});
  ASSERT_EQ(sync(db), 0);
  const std::vector<uint32_t> all = idsOf(db);
  // Two deletes succeed and the third fails, so exactly the first two records are gone; the run
  // still returns 0 and logs a normal end.
  EXPECT_EQ(idsOf(session->database()), std::vector<uint32_t>(all.begin() + 2, all.end()));
  EXPECT_EQ(log.entries, kFinished);
}

TEST_F(PictureDownloadTest, ASecondSyncFindsEveryPictureDownloaded) {
  setting("DELETE_IMAGE_AFTER_DOWNLOAD", "Yes");
  const palmdb::Database db = pictureDatabase({{"A"}, {"B"}});
  setting("DELETE_IMAGE_AFTER_DOWNLOAD", "No");
  ASSERT_EQ(sync(db), 0);
  // Deleting is switched on only for the second run. Records go only for pictures converted in
  // that same run, so a picture recognised from an earlier one stays on the handheld.
  setting("DELETE_IMAGE_AFTER_DOWNLOAD", "Yes");
  library.names.clear();
  desktop.openedFolders.clear();
  ASSERT_EQ(sync(db), 0);
  EXPECT_TRUE(library.names.empty());
  EXPECT_EQ(out.fileNames(), (std::vector<std::string>{"A.JPG", "B.JPG"}));
  EXPECT_EQ(session->database().records.size(), db.records.size());  // not deleted either
  EXPECT_TRUE(desktop.openedFolders.empty());
}

TEST_F(PictureDownloadTest, AStampWithinOneSecondCountsAsDownloaded) {
  const palmdb::Database db = pictureDatabase({{"A"}});
  ASSERT_EQ(sync(db), 0);
  const std::string path = out.folder() + "A.JPG";
  // The capture time is derived from the header bytes with the same bias the desktop reports, so
  // the offsets below are measured from the stamp the conduit expects.
  const uint64_t capture = *oz::captureFileTime(db.records[0].data.data() + 2, desktop.zone.biasMinutes);
  struct Case {
    int64_t offset;
    bool downloaded;
  };
  for (const Case c : {Case{+int64_t(kSecond), true}, Case{-int64_t(kSecond), true}, Case{2 * int64_t(kSecond), false},
                       Case{-2 * int64_t(kSecond), false}}) {
    // Each case starts with an empty folder: the first sync writes a fresh A.JPG, the file is
    // restamped, and the second sync has to decide about it.
    fs::remove_all(out.path());
    fs::create_directories(out.path());
    ASSERT_EQ(sync(db), 0);
    ASSERT_TRUE(platform::setFileTimes(path, uint64_t(int64_t(capture) + c.offset)));
    ASSERT_EQ(sync(db), 0);
    // One file means the picture was recognised. Two mean it was converted again, the new file
    // taking the name A_01.JPG because A.JPG was in use.
    EXPECT_EQ(out.fileNames().size(), c.downloaded ? 1u : 2u) << c.offset;
  }
  // A file of that name that is no picture of ours, and one with a counter: downloaded again.
  EXPECT_EQ(out.fileNames(), (std::vector<std::string>{"A.JPG", "A_01.JPG"}));
}

// Asks isAlreadyDownloaded directly, since one converted file can then be tried against many time
// zones. A stamp counts if it fits the bias in force or the bias without the daylight shift: with
// {-120, -60} the second is -120 + 60 = -60 minutes. The one-minute stamp counts only where the
// shift is 0.
TEST_F(PictureDownloadTest, EarlierStampsOfTheSamePictureCount) {
  const palmdb::Database db = pictureDatabase({{"A"}});
  ASSERT_EQ(sync(db), 0);
  hostsim::HandheldSession handheld(db);
  SessionSyncManager syncManager(handheld);
  ozhost::RecordDescriptor record{};
  std::vector<uint8_t> buffer(9600);
  record.bufferSize = 9600;
  record.buffer = buffer.data();
  record.handle = 1;
  uint8_t handle = 0;
  ASSERT_EQ(syncManager.openDatabase("ZentrixDB", &handle), 0);

  struct Case {
    const char* what;
    TimeZoneRules zone;
    int64_t stampMinusCalendar;  // the file's stamp against the capture time taken as universal time
    bool downloaded;
  };
  const int64_t minute = int64_t(oz::kTicksPerMinute);
  const Case cases[] = {
      {"bias in force", {-60, -60}, -60 * minute, true},
      {"stamped in the other season", {-120, -60}, -60 * minute, true},
      {"the other season, a second late", {-120, -60}, -60 * minute + int64_t(kSecond), true},
      {"two hours away", {-180, -60}, -60 * minute, false},
      {"no daylight rules, stamped with the bias", {-60, 0}, -60 * minute, true},
      {"no daylight rules, stamped the one-minute way", {-60, 0}, minute, true},
      {"one minute, with daylight rules", {-60, -60}, minute, false},
  };
  const std::string path = out.folder() + "A.JPG";
  for (const Case& c : cases) {
    // The picture is built again for each case because it takes the zone's bias when constructed;
    // it needs its header record first and its name record next.
    HandheldPicture picture(c.zone.biasMinutes);
    record.index = 0;
    ASSERT_EQ(syncManager.readRecordByIndex(record), 0);
    ASSERT_EQ(picture.takeHeaderRecord(record), 0);
    record.index = 1;
    ASSERT_EQ(syncManager.readRecordByIndex(record), 0);
    ASSERT_EQ(picture.takeNameRecord(record), 0);
    // The capture time read as if it were universal time does not depend on the zone, so each case
    // can state its stamp as a plain distance from it.
    const uint64_t calendar = *oz::calendarFileTime(picture.captureBytes());
    ASSERT_TRUE(platform::setFileTimes(path, uint64_t(int64_t(calendar) + c.stampMinusCalendar)));
    EXPECT_EQ(isAlreadyDownloaded(picture, out.folder(), true, desktop, c.zone), c.downloaded) << c.what;
  }
}

TEST_F(PictureDownloadTest, TheSecondPictureNotFittingEndsTheRun) {
  setting("DELETE_IMAGE_AFTER_DOWNLOAD", "Yes");
  const palmdb::Database db = pictureDatabase({{"A", 1, 16, 12}, {"B", 1, 16, 12}});
  // A JPEG is reckoned at half the raw 24-bit size: 16 * 12 * 3 / 2 = 288 bytes. The first answer,
  // 288, is just enough; the second, 287, is one byte short.
  desktop.freeSpace = {16 * 12 * 3 / 2, 16 * 12 * 3 / 2 - 1};
  EXPECT_EQ(sync(db), 0x1007);
  EXPECT_EQ(out.fileNames(), std::vector<std::string>{"A.JPG"});
  EXPECT_EQ(log.entries, (std::vector<LogEntry>{{"ZENTRIX : Insufficient Disk Space", 17}}));
  EXPECT_EQ(log.lines, std::vector<std::string>{"ZENTRIX : Insufficient Disk Space\n"});
  // Picture A was converted with deleting on, yet its records stay: deletes wait until after the
  // last group, and this run ended before that.
  EXPECT_EQ(session->database().records.size(), db.records.size());
  EXPECT_EQ(session->calls().back().rfind("read", 0), 0u);  // neither the end call nor the close
  EXPECT_EQ(desktop.openedFolders, std::vector<std::string>{out.folder()});

  // BMP needs the whole picture and 100 bytes more.
  setting("IMAGE_TYPE", "BMP");
  fs::remove_all(out.path() / "A.JPG");
  // The raw size is 576 bytes, so a BMP needs 676. With 675 the run stops, with 676 it completes.
  desktop.freeSpace = {16 * 12 * 3 + 99};
  desktop.freeSpaceQueries = 0;
  EXPECT_EQ(sync(db), 0x1007);
  desktop.freeSpace = {16 * 12 * 3 + 100};
  EXPECT_EQ(sync(db), 0);
}

// The need is 65535 * 65535 * 3 / 2 = 6442254337 bytes, one more than is free. Computed in 32 bits
// the product would wrap and the need come out as 2147287041, which would seem to fit, so this
// holds the calculation to 64 bits.
TEST_F(PictureDownloadTest, TheLargestPictureNeedsNoMoreThanItsSize) {
  const palmdb::Database db = pictureDatabase({{"A"}});
  palmdb::Database large = db;
  // Both bytes are 0xFF, so the value is 65535 whatever their order.
  large.records[0].data[10] = large.records[0].data[11] = 0xFF;  // width 65535
  large.records[0].data[12] = large.records[0].data[13] = 0xFF;  // height 65535
  desktop.freeSpace = {uint64_t(65535) * 65535 * 3 / 2 - 1};
  EXPECT_EQ(sync(large), 0x1007);
  EXPECT_TRUE(library.names.empty());
}

TEST_F(PictureDownloadTest, ARefusedChunk) {
  const palmdb::Database db = pictureDatabase({{"A", 1, 64, 48}, {"B"}});
  // The library releases the picture, so its close fails too: the disk-space result.
  library.refuseChunk = 1;
  EXPECT_EQ(sync(db), 0x1007);
  EXPECT_EQ(library.chunksSeen, 1u);
  EXPECT_TRUE(out.fileNames().empty());
  EXPECT_EQ(log.entries, (std::vector<LogEntry>{{"ZENTRIX : Insufficient Disk Space", 17}}));

  // A close that succeeds after all leaves the chunk's own result, which is not logged.
  log.entries.clear();
  // The refusal counts chunks over the whole test, so the total goes back to 0 to make the first
  // chunk of this run fail again.
  library.chunksTotal = 0;
  library.closeSucceedsAnyway = true;
  EXPECT_EQ(sync(db), 0x100C);
  EXPECT_TRUE(log.entries.empty());
  // One A from each run and no B: a refused chunk ends the run instead of moving on to the next
  // picture.
  EXPECT_EQ(library.names, (std::vector<std::string>{"A", "A"}));
}

TEST_F(PictureDownloadTest, APictureTheLibraryWillNotBeginIsSkipped) {
  setting("DELETE_IMAGE_AFTER_DOWNLOAD", "Yes");
  library.refuseOpen = true;
  const palmdb::Database db = pictureDatabase({{"A"}, {"B"}});
  EXPECT_EQ(sync(db), 0);
  EXPECT_EQ(library.names.size(), 2u);
  // A picture that could not be begun was not converted, so its records stay although deleting is
  // on, and the run itself still succeeds.
  EXPECT_EQ(session->database().records.size(), db.records.size());
  EXPECT_EQ(desktop.openedFolders.size(), 1u);  // handed to the library, so the folder opens
}

// Each call of the host failing in turn: what the run returns, what it converted before,
// and that nothing is deleted.
TEST_F(PictureDownloadTest, EveryHostCallFailingInTurn) {
  const palmdb::Database db = pictureDatabase({{"A"}, {"B"}});
  // The number of records in group A, and so of its reads. Read number firstGroupReads + 1 is B's
  // header record and + 3 is B's status record.
  const unsigned firstGroupReads = 4 + oz::readLe16(db.records[0].data.data());
  struct Case {
    hostsim::Operation operation;
    unsigned callNumber;
    int32_t result;
    std::vector<std::string> files;
    bool deleted = false;
  };
  using hostsim::Operation;
  // The code differs from the conduit's own 0x1010, which shows where a host error is passed on
  // unchanged (opening, counting, application information, a header record) and where it is
  // replaced (the other records of a group).
  const int32_t code = 0x2ABC;
  const Case cases[] = {
      {Operation::Open, 1, code, {}},
      {Operation::Count, 1, code, {}},
      {Operation::AppInfo, 1, code, {}},
      {Operation::Read, 1, code, {}},                           // header record: the host's code
      {Operation::Read, 2, 0x1010, {}},                         // name record
      {Operation::Read, 3, 0x1010, {}},                         // status record
      {Operation::Read, 4, 0x1010, {}},                         // fourth record (deleting is on)
      {Operation::Read, 5, 0x1010, {}},                         // first data record
      {Operation::Read, firstGroupReads, 0x1010, {}},           // last data record
      {Operation::Read, firstGroupReads + 1, code, {"A.JPG"}},  // the next header record
      {Operation::Read, firstGroupReads + 3, 0x1010, {"A.JPG"}},
      {Operation::Delete, 1, 0, {"A.JPG", "B.JPG"}},
      {Operation::End, 1, 0, {"A.JPG", "B.JPG"}, true},  // after the deletes; not looked at
      {Operation::Close, 1, 0, {"A.JPG", "B.JPG"}, true},
  };
  setting("DELETE_IMAGE_AFTER_DOWNLOAD", "Yes");
  for (const Case& c : cases) {
    // Files left from the case before would count as downloaded and change which calls this run
    // makes.
    fs::remove_all(out.path());
    fs::create_directories(out.path());
    faults = {{c.operation, c.callNumber, code}};
    EXPECT_EQ(sync(db), c.result) << hostsim::operationName(c.operation) << " " << c.callNumber;
    EXPECT_EQ(out.fileNames(), c.files) << hostsim::operationName(c.operation) << " " << c.callNumber;
    // Records disappear only in the last two cases, where the failing call comes after all the
    // deletes; a failure at the first delete leaves every record in place and still returns 0.
    EXPECT_EQ(session->database().records.size(), c.deleted ? 0u : db.records.size())
        << hostsim::operationName(c.operation) << " " << c.callNumber;
  }
}

TEST_F(PictureDownloadTest, RecordsThatCannotHoldWhatTheyAnnounceFailTheTake) {
  const palmdb::Database good = pictureDatabase({{"A"}});
  const uint32_t n = oz::readLe16(good.records[0].data.data());
  struct Case {
    const char* what;
    std::size_t record;
    std::size_t newSize;
  };
  // A header record is 84 fixed bytes and then two bytes for each of its N chunk sizes, so 84 + 2
  // * N - 1 cuts the last entry in half. Record 4 is the first data record.
  const Case cases[] = {
      {"header record without its whole chunk-size table", 0, 84 + 2 * n - 1},
      {"header record of 10 bytes", 0, 10},
      {"status record without a byte", 2, 0},
      {"data record shorter than its chunk-size entry", 4, good.records[4].data.size() - 1},
  };
  for (const Case& c : cases) {
    palmdb::Database db = good;
    db.records[c.record].data.resize(c.newSize);
    EXPECT_EQ(sync(db), 0x1010) << c.what;
    EXPECT_TRUE(out.fileNames().empty()) << c.what;
  }
  // A record count that ends inside a group.
  palmdb::Database cut = good;
  // Removes the last data record while the header still announces all N, so the group runs past
  // the end of the database.
  cut.records.pop_back();
  EXPECT_EQ(sync(cut), 0x1010);
}

// A Sync Manager that reports a record larger than the buffer it was given.
class OverstatingSyncManager : public SessionSyncManager {
 public:
  using SessionSyncManager::SessionSyncManager;
  // The read itself is genuine and only the reported size is changed afterwards, so a failure can
  // come from nothing but the size.
  int32_t readRecordByIndex(ozhost::RecordDescriptor& d) override {
    const int32_t result = SessionSyncManager::readRecordByIndex(d);
    if (d.index == overstated) d.recordSize = 60000;
    return result;
  }
  uint16_t overstated = 0;
};

TEST_F(PictureDownloadTest, ARecordSizeBeyondTheBufferIsNotBelieved) {
  const palmdb::Database db = pictureDatabase({{"A"}});
  // The indexes stand for the header, name, status and first data record, each of which must be
  // checked against its buffer.
  for (const uint16_t index : {uint16_t(0), uint16_t(1), uint16_t(2), uint16_t(4)}) {
    hostsim::HandheldSession handheld(db);
    OverstatingSyncManager sync(handheld);
    sync.overstated = index;
    HostServices services{sync, log, desktop, texts, library};
    const std::vector<uint8_t> request = syncRequest(2, "alice", "/home/alice", databaseName.c_str());
    // Calls openConduit itself because the fixture's sync() builds an ordinary SessionSyncManager.
    EXPECT_EQ(openConduit(&hostToken, request.data(), user, services), 0x1010) << index;
  }
  EXPECT_TRUE(out.fileNames().empty());
}

TEST_F(PictureDownloadTest, NamesFromTheHandheldStayInsideTheFolderAndAreFoundAgain) {
  const palmdb::Database db = pictureDatabase(
      {{"..\\..\\evil"}, {"../up"}, {"C:x"}, {"two\nlines"}, {"con"}, {"a<b>|?*\"c"}, {""}, {"IMG.0001"}});
  ASSERT_EQ(sync(db), 0);
  // Separators become '_' and the library's own rule then cuts at the last dot.
  EXPECT_EQ(out.fileNames(), (std::vector<std::string>{"..JPG", ".._..JPG", "C_x.JPG", "IMAGE.JPG", "IMG.JPG",
                                                       "a_b_____c.JPG", "con_.JPG", "two_lines.JPG"}));
  library.names.clear();
  ASSERT_EQ(sync(db), 0);
  // The search for an earlier download must arrive at the same altered names as the library did;
  // if the two rules drifted apart, these pictures would be converted again at every sync.
  EXPECT_TRUE(library.names.empty());
}

}  // namespace
}  // namespace oz::conduit::test

#ifndef _WIN32
namespace oz::conduit::test {
namespace {

// The zone's daylight shift as the desktop reports it, north and south of the equator and
// in zones without daylight rules.
TEST(DesktopTimeZone, ReportsTheDaylightShift) {
  const char* saved = std::getenv("TZ");
  // The text is copied because setenv below may invalidate the pointer getenv returned.
  const std::string old = saved ? saved : "";
  struct Case {
    const char* zone;
    int32_t shift;
  };
  // "UTC-1" is a POSIX zone string for one hour ahead of UTC; it names no daylight rules, so its
  // shift is 0 although its bias is not.
  for (const Case c : {Case{"Europe/Paris", -60}, Case{"Australia/Sydney", -60}, Case{"UTC-1", 0}, Case{"UTC", 0}}) {
    setenv("TZ", c.zone, 1);
    // Makes the C library take up the changed TZ before the zone is asked for.
    tzset();
    const TimeZoneRules rules = ScratchDesktop().timeZone();
    EXPECT_EQ(rules.daylightShiftMinutes, c.shift) << c.zone;
  }
  // A variable that was not set is removed again rather than left empty, since an empty TZ does
  // not mean the same as none; the last tzset then puts the old zone back in force for later
  // tests.
  if (saved)
    setenv("TZ", old.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace oz::conduit::test
#endif
