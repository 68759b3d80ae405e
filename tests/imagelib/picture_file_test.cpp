// Saved picture files: what ReadPictureFile takes and refuses (and tells the user), how
// ConvertPicture drives the library (names, folder, header, chunk order, stopping, closing),
// and whole conversions of camera-made files through the real library.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "convert_picture.hpp"
#include "messages.hpp"
#include "mosaic_encoder.hpp"
#include "oz/platform.hpp"
#include "ozimage.h"
#include "ozimage/picture_converter.hpp"
#include "picture_file.hpp"
#include "test_support.hpp"
#include "ztx_file.hpp"

namespace {

namespace fs = std::filesystem;
using namespace oz::converter;
using oz::PictureHeader;
using oz::test::TempDir;

// Keeps the texts in the order they were told, so a test can check both their exact wording and
// that nothing else was said; an empty list means the user was left alone.
class CollectingNotifier : public UserNotifier {
 public:
  void tell(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// A record with the given chunk sizes and skipped length; every other byte is distinct
// from its neighbours, so that a misplaced copy shows.
HeaderRecord recordWith(const std::vector<uint16_t>& chunks, uint16_t skipped) {
  HeaderRecord record{};
  // The fill must come before the fields below, which it would otherwise overwrite. It also leaves
  // misleading values in table entries that are not in use: with no chunks, entry 0 holds bytes 79
  // and 86, a size of 22095, so a reader that ignores the count gets a wrong total.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = uint8_t(i * 7 + 3);
  // The count is 16 bits, low byte first, and is written as given even when the table cannot hold
  // that many, which is how the tests claim 57 or 65535 chunks.
  record[0] = uint8_t(chunks.size());
  record[1] = uint8_t(chunks.size() >> 8);
  record[14] = uint8_t(skipped);
  record[15] = uint8_t(skipped >> 8);
  // The second bound keeps the writes inside the table when the count claims more. Entry k takes
  // bytes 84 + 2k and 85 + 2k, so the 56th entry ends at byte 195.
  for (std::size_t k = 0; k < chunks.size() && k < kMaxChunks; ++k) {
    record[84 + 2 * k] = uint8_t(chunks[k]);
    record[85 + 2 * k] = uint8_t(chunks[k] >> 8);
  }
  return record;
}

// Lays a file out as record, skipped block, data. The length of the block is given apart from the
// record's own field so that the two can disagree: a record that says 5 with only 4 bytes behind
// it makes a file that ends inside its skipped block.
std::vector<uint8_t> bytesOf(const HeaderRecord& record, std::size_t skipped, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> file(record.begin(), record.end());
  file.insert(file.end(), skipped, 0xEE);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// The values run 1, 14, 27 and so on modulo 256. As 13 is odd, 256 bytes in a row are all
// different, so a copy that starts a few bytes off cannot compare equal.
std::vector<uint8_t> counting(std::size_t bytes) {
  std::vector<uint8_t> data(bytes);
  for (std::size_t i = 0; i < bytes; ++i) data[i] = uint8_t(i * 13 + 1);
  return data;
}

// A small photo-like picture as the camera compresses it.
oz::camera::EncodedMosaic cameraPicture(uint16_t width, uint16_t height) {
  std::vector<uint8_t> rgb(std::size_t(width) * height * 3);
  // 37 and 251 share no factor, so the samples go through all values from 0 to 250 before they
  // repeat, and the encoder gets a varied picture that is the same on each run.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t((i * 37) % 251);
  std::vector<uint8_t> mosaic = oz::camera::sampleMosaic(rgb.data(), width, height);
  return oz::camera::encodeMosaic(mosaic.data(), width, height);
}

oz::camera::PictureInfo infoFor(uint16_t width, uint16_t height) {
  oz::camera::PictureInfo info;
  info.width = width;
  info.height = height;
  info.captureTime = {2002, 3, 4, 5, 6, 7};
  return info;
}

// Covers the files that must be accepted, up to the limits: no data at all, and a table with all
// 56 entries used.
TEST(PictureFile, ReadsRecordAndDataAfterTheSkippedBlock) {
  TempDir dir;
  struct Case {
    const char* what;
    std::vector<uint16_t> chunks;
    uint16_t skipped;
    std::size_t dataBytes;
  } cases[] = {
      {"no skipped block", {10, 20}, 0, 30},
      {"a skipped block", {10, 20}, 7, 30},
      {"data beyond the chunks", {10, 20}, 3, 45},
      {"exactly the record", {}, 0, 0},
      {"a full chunk table", std::vector<uint16_t>(56, 1), 0, 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HeaderRecord record = recordWith(c.chunks, c.skipped);
    const std::vector<uint8_t> data = counting(c.dataBytes);
    const fs::path path = dir.path() / "p.ZTX";
    oz::test::writeFile(path, bytesOf(record, c.skipped, data));
    CollectingNotifier notifier;
    ReadResult result = ReadPictureFile(path.string(), notifier);
    // A failed read ends the whole test here, because the checks below need a picture; the
    // remaining cases are then not run.
    ASSERT_TRUE(result.read()) << result.reason;
    EXPECT_EQ(result.reasonCode(), 0);
    EXPECT_EQ(result.picture.headerRecord, record);
    // The expected length is the sum of the chunk sizes, not what the file holds. For chunks 10
    // and 20 with 45 bytes of data it is min(45, 30) = 30, and the last 15 bytes must be dropped.
    const std::size_t used = std::size_t(std::min<uint64_t>(data.size(), *chunkTotal(record)));
    EXPECT_EQ(result.picture.data, std::vector<uint8_t>(data.begin(), data.begin() + std::ptrdiff_t(used)))
        << "the chunks and nothing after them";
    EXPECT_TRUE(notifier.texts.empty());
  }
}

// Each case breaks one rule. The 57 and 65535 chunks are all of size 0, so only their count can be
// the cause. In the last case 30 bytes follow the record and the chunks need 30, but skipping 2
// leaves 28.
TEST(PictureFile, RefusesFilesItCannotTakeAndTellsTheUser) {
  TempDir dir;
  const HeaderRecord twoChunks = recordWith({10, 20}, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ReadProblem problem;
  } cases[] = {
      {"empty file", {}, ReadProblem::TooShort},
      {"one byte short of a record", std::vector<uint8_t>(twoChunks.begin(), twoChunks.end() - 1),
       ReadProblem::TooShort},
      {"57 chunks", bytesOf(recordWith(std::vector<uint16_t>(57, 0), 0), 0, {}), ReadProblem::TooManyChunks},
      {"65535 chunks", bytesOf(recordWith(std::vector<uint16_t>(65535, 0), 0), 0, {}), ReadProblem::TooManyChunks},
      {"skipped block beyond the end", bytesOf(recordWith({}, 5), 4, {}), ReadProblem::SkippedBlockTooLong},
      {"largest skipped block, no data", bytesOf(recordWith({}, 65535), 0, counting(100)),
       ReadProblem::SkippedBlockTooLong},
      {"chunks beyond the data", bytesOf(twoChunks, 0, counting(29)), ReadProblem::ChunksBeyondData},
      {"chunks eaten by the skipped block", bytesOf(recordWith({10, 20}, 2), 2, counting(28)),
       ReadProblem::ChunksBeyondData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir.path() / "bad.ZTX";
    oz::test::writeFile(path, c.bytes);
    CollectingNotifier notifier;
    ReadResult result = ReadPictureFile(path.string(), notifier);
    EXPECT_EQ(result.outcome, ReadOutcome::CannotRead);
    EXPECT_EQ(result.reasonCode(), 101);
    // The outcome and code 101 are the same for all these files; only the problem tells which rule
    // was broken.
    EXPECT_EQ(result.problem, c.problem);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_TRUE(result.picture.data.empty());
    // Comparing the whole list also checks that the user is told once. The two spaces before the
    // path belong to the text, which has no full stop, unlike the text for a file that cannot be
    // opened.
    EXPECT_EQ(notifier.texts, std::vector<std::string>{"Erreur lors de la lecture de  " + path.string()});
  }
}

TEST(PictureFile, MissingFilesAndFoldersCannotBeOpened) {
  TempDir dir;
  // A folder with a picture's name does exist, so a test for existence alone would let it through;
  // it has to be reported as NotAFile.
  fs::create_directory(dir.path() / "folder.ZTX");
  struct Case {
    fs::path path;
    ReadProblem problem;
  } cases[] = {
      {dir.path() / "missing.ZTX", ReadProblem::NotFound},
      {dir.path() / "folder.ZTX", ReadProblem::NotAFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    CollectingNotifier notifier;
    ReadResult result = ReadPictureFile(c.path.string(), notifier);
    EXPECT_EQ(result.outcome, ReadOutcome::CannotOpen);
    EXPECT_EQ(result.reasonCode(), 100);
    EXPECT_EQ(result.problem, c.problem);
    EXPECT_EQ(notifier.texts, std::vector<std::string>{"Erreur lors de l'ouverture de  " + c.path.string() + "."});
  }
}

TEST(PictureFile, RecognisesPictureFilesByTheirWholePath) {
  // The dot and the three letters may stand anywhere in the path and in any case. A text file
  // inside a folder named dir.Ztx therefore counts, while "ZTX" and "a_ZTX" fail for want of the
  // dot.
  const std::pair<const char*, bool> cases[] = {
      {"a.ZTX", true},
      {"a.ztx", true},
      {"x.ZTX.bak", true},
      {"dir.Ztx/notes.txt", true},
      {"C:\\p\\b.zTx", true},
      {"a.ZT", false},
      {"ZTX", false},
      {"a_ZTX", false},
      {"", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(isPictureFilePath(path), expected) << path;
}

// Records every call and answers as told.
class RecordingCalls : public ImageCalls {
 public:
  int32_t open(const char* name, const char* folder, uint32_t type, const uint8_t* pictureHeader) override {
    // Logged before the answer is given, so a refused open still leaves its one entry.
    log.push_back(std::string("open ") + name + " " + folder + " " + std::to_string(type));
    // Copies the header out, as the pointer need not be valid after the call. The caller must
    // supply at least header.size() bytes.
    std::memcpy(header.data(), pictureHeader, header.size());
    return openResult;
  }
  int32_t addChunk(const uint8_t* data, uint32_t count) override {
    log.push_back("chunk " + std::to_string(count));
    chunks.emplace_back(data, data + count);
    // The chunk is already stored, so size - 1 is its index counted from 0. With failingChunk = 1
    // the second chunk is refused, yet it still appears in the log and in chunks.
    return int(chunks.size()) - 1 == failingChunk ? OZIMAGE_TOO_MUCH_DATA : OZIMAGE_OK;
  }
  int32_t close() override {
    log.push_back("close");
    return closeResult;
  }

  std::vector<std::string> log;
  std::vector<std::vector<uint8_t>> chunks;
  PictureHeader header{};
  int32_t openResult = OZIMAGE_OK;
  int32_t closeResult = OZIMAGE_OK;
  // Index of the chunk to refuse; -1 matches no index, so by default all are accepted.
  int failingChunk = -1;
};

TEST(ConvertPicture, OpensAddsEveryChunkInOrderAndCloses) {
  const HeaderRecord record = recordWith({3, 0, 5}, 0);
  const std::vector<uint8_t> data = counting(12);  // four bytes beyond the chunks
  // Built with the platform's own separator, because the folder is expected to reach the library
  // with exactly one at its end.
  const std::string folder = std::string("out") + oz::platform::folderSeparator();
  struct Case {
    uint32_t type;
    std::string folderPath;
    const char* opened;
  } cases[] = {
      {OZIMAGE_TYPE_JPEG, "out", "a.b.jpg"},
      {OZIMAGE_TYPE_BMP, folder, "a.b.bmp"},  // a separator already there is not doubled
  };
  for (const Case& c : cases) {
    RecordingCalls calls;
    EXPECT_EQ(ConvertPicture("a.b", c.folderPath, c.type, record, data, calls), 0);
    EXPECT_EQ(calls.log,
              (std::vector<std::string>{std::string("open ") + c.opened + " " + folder + " " + std::to_string(c.type),
                                        "chunk 3", "chunk 0", "chunk 5", "close"}));
    // The chunks are cut from the data back to back: sizes 3, 0 and 5 give bytes 0 to 2, nothing,
    // and bytes 3 to 7. The empty chunk is still passed on and does not move the position.
    EXPECT_EQ(calls.chunks, (std::vector<std::vector<uint8_t>>{
                                {data.begin(), data.begin() + 3}, {}, {data.begin() + 3, data.begin() + 8}}));
    EXPECT_EQ(calls.header, pictureHeaderFrom(record));
  }
}

TEST(ConvertPicture, EveryLibraryFailureIsAFailedConversion) {
  const HeaderRecord record = recordWith({2, 2, 2}, 0);
  const std::vector<uint8_t> data = counting(6);

  RecordingCalls refusedOpen;
  refusedOpen.openResult = OZIMAGE_NO_MEMORY;
  EXPECT_EQ(ConvertPicture("p", "out", OZIMAGE_TYPE_JPEG, record, data, refusedOpen), 1);
  EXPECT_EQ(refusedOpen.log.size(), 1u) << "nothing after a failed open, not even close";

  RecordingCalls refusedChunk;
  refusedChunk.failingChunk = 1;
  // Close is made to fail as well, with a different result, so the checks below show that the
  // first failure is the one reported.
  refusedChunk.closeResult = OZIMAGE_NO_PICTURE;
  const ConvertOutcome outcome = convertPictureTraced("p", "out", OZIMAGE_TYPE_JPEG, record, data, refusedChunk);
  EXPECT_EQ(outcome.failedStep, ConvertStep::AddChunk);
  EXPECT_EQ(outcome.libraryResult, OZIMAGE_TOO_MUCH_DATA);
  // The third chunk is not sent after the second is refused, but the picture is still closed. The
  // open entry is compared with itself because its text is checked in the test above.
  EXPECT_EQ(refusedChunk.log, (std::vector<std::string>{refusedChunk.log[0], "chunk 2", "chunk 2", "close"}));

  RecordingCalls refusedClose;
  refusedClose.closeResult = OZIMAGE_INCOMPLETE;
  EXPECT_EQ(ConvertPicture("p", "out", OZIMAGE_TYPE_BMP, record, data, refusedClose), 1);
  // Open, three chunks and close: a failure at close shows up only after all the data has been
  // accepted.
  EXPECT_EQ(refusedClose.log.size(), 5u);

  RecordingCalls noChunks;
  noChunks.closeResult = OZIMAGE_INCOMPLETE;
  EXPECT_EQ(ConvertPicture("p", "out", OZIMAGE_TYPE_BMP, recordWith({}, 0), {}, noChunks), 1);
  EXPECT_EQ(noChunks.log.size(), 2u) << "open and close, no chunk";
}

// The first record needs 4 + 4 = 8 bytes and gets 7. The second needs no bytes at all and fails on
// its count of 57. The last two have matching data, so only the type can be the cause.
TEST(ConvertPicture, NeverReadsBeyondTheDataItIsGiven) {
  // Whoever formed the record, a chunk table beyond the data or a type without a name
  // never reaches the library.
  struct Case {
    HeaderRecord record;
    std::size_t dataBytes;
    uint32_t type;
  } cases[] = {
      {recordWith({4, 4}, 0), 7, OZIMAGE_TYPE_JPEG},
      {recordWith(std::vector<uint16_t>(57, 0), 0), 0, OZIMAGE_TYPE_JPEG},
      {recordWith({4}, 0), 4, 1},
      {recordWith({4}, 0), 4, OZIMAGE_TYPE_JPEG4},
  };
  for (const Case& c : cases) {
    RecordingCalls calls;
    const ConvertOutcome outcome = convertPictureTraced("p", "out", c.type, c.record, counting(c.dataBytes), calls);
    EXPECT_EQ(outcome.failedStep, ConvertStep::Refused);
    // An empty log means that not even open was called, so the checks have to come before the
    // first library call.
    EXPECT_TRUE(calls.log.empty());
  }
}

// Reads the file and converts it with a converter of the test's own.
ConvertOutcome convertFile(const fs::path& source, const TempDir& out, uint32_t type, std::string* written = nullptr) {
  CollectingNotifier notifier;
  ReadResult read = ReadPictureFile(source.string(), notifier);
  // Not an ASSERT, since those work only in functions that return void. A failed read is recorded
  // and the conversion still runs on whatever the result holds.
  EXPECT_TRUE(read.read()) << read.reason;
  oz::PictureConverter converter;
  ConverterImageCalls calls(converter);
  ConvertOutcome outcome = convertPictureTraced(oz::outputBaseName(source.string()), out.path().string(), type,
                                                read.picture.headerRecord, read.picture.data, calls);
  // Asked for after the conversion, while the converter and its calls still exist; both end with
  // this function.
  if (written) *written = calls.writtenPath();
  return outcome;
}

TEST(ConvertPicture, CameraFileIsWrittenUnderItsBaseName) {
  TempDir in, out;
  const fs::path source = in.path() / "a.b.ZTX";
  oz::test::writeFile(source, oz::camera::buildZtxFile(infoFor(16, 12), cameraPicture(16, 12), counting(9)));
  // The extension is in capitals here, although ConvertPicture passes the library a name in small
  // letters, as the log in the test of the calls shows. The dot inside the base name must survive.
  const std::pair<uint32_t, const char*> cases[] = {{OZIMAGE_TYPE_BMP, "a.b.BMP"}, {OZIMAGE_TYPE_JPEG, "a.b.JPG"}};
  for (const auto& [type, expected] : cases) {
    SCOPED_TRACE(expected);
    std::string written;
    const ConvertOutcome outcome = convertFile(source, out, type, &written);
    EXPECT_TRUE(outcome.converted()) << describeOutcome(outcome);
    EXPECT_EQ(written, (out.path() / expected).string());
    EXPECT_TRUE(fs::exists(out.path() / expected));
  }
}

TEST(ConvertPicture, ChunkTableThatDisagreesWithTheHeaderFailsWithoutAFile) {
  TempDir in, out;
  const oz::camera::EncodedMosaic picture = cameraPicture(16, 12);
  // Chunk sizes are 16 bits wide, which is ample for a picture this small.
  const uint16_t total = uint16_t(picture.data.size());
  struct Case {
    const char* what;
    std::vector<uint16_t> chunks;
    ConvertStep step;
    int32_t result;
  } cases[] = {
      {"chunks short of the segments", {uint16_t(total - 1)}, ConvertStep::Close, OZIMAGE_INCOMPLETE},
      {"chunks beyond the segments", {total, 1}, ConvertStep::AddChunk, OZIMAGE_TOO_MUCH_DATA},
      {"no chunks", {}, ConvertStep::Close, OZIMAGE_INCOMPLETE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The segment lengths are right and only the chunk table is wrong. With total - 1 bytes the
    // library finds out at close that one is missing; with total and then 1, the second chunk is
    // already too much.
    const HeaderRecord record = oz::camera::buildHeaderRecord(infoFor(16, 12), picture.segmentBytes, c.chunks, 0);
    std::vector<uint8_t> data = picture.data;
    data.push_back(0);  // room for the extra byte of the second case
    const fs::path source = in.path() / "p.ZTX";
    // The read must succeed for the disagreement to reach the library. Without the extra byte in
    // the data, the second case would be refused earlier, as chunks beyond the data.
    oz::test::writeFile(source, bytesOf(record, 0, data));
    const ConvertOutcome outcome = convertFile(source, out, OZIMAGE_TYPE_BMP);
    EXPECT_EQ(outcome.failedStep, c.step);
    EXPECT_EQ(outcome.libraryResult, c.result);
    // A failed conversion must leave nothing behind, not even a partial file. The folder is shared
    // by the cases, so a leftover would show in the later ones too.
    EXPECT_TRUE(out.fileNames().empty());
  }
}

TEST(ConvertPicture, ExportedCallsWriteWhatAConverterWrites) {
  TempDir in, viaConverter, viaExports;
  const fs::path source = in.path() / "e.ZTX";
  oz::test::writeFile(source, oz::camera::buildZtxFile(infoFor(16, 12), cameraPicture(16, 12)));
  // Makes the file to compare with. Without it the comparison at the end would mean nothing, so a
  // failure stops the test.
  ASSERT_TRUE(convertFile(source, viaConverter, OZIMAGE_TYPE_BMP).converted());

  CollectingNotifier notifier;
  ReadResult read = ReadPictureFile(source.string(), notifier);
  ImageFunctionTable table;
  // The table is filled by hand with the exported functions, so the same path is tested as with a
  // loaded library, without loading one.
  table.open = &ImageOpen;
  table.addChunk = &ImageAddChunk;
  table.close = &ImageClose;
  ASSERT_TRUE(table.complete());
  ExportedImageCalls calls(table);
  EXPECT_EQ(ConvertPicture("e", viaExports.path().string(), OZIMAGE_TYPE_BMP, read.picture.headerRecord,
                           read.picture.data, calls),
            0);
  // Both conversions write the same name, hence the two folders; the files must agree byte for
  // byte.
  EXPECT_EQ(oz::test::readFile(viaExports.path() / "e.BMP"), oz::test::readFile(viaConverter.path() / "e.BMP"));
}

TEST(Messages, TextsByNumberWithThePathFilledIn) {
  // The path itself contains %s, which must come out unchanged: a value that has been filled in is
  // not searched for places to fill.
  EXPECT_EQ(formatMessage(message::kCannotOpenFile, {"C:\\a%s.ZTX"}), "Erreur lors de l'ouverture de  C:\\a%s.ZTX.");
  EXPECT_EQ(formatMessage(message::kSendingFile, {"a", "b"}), "Envoi du fichier  a  vers  b.");
  // An unknown number gives an empty text and not a null pointer, which this comparison would
  // reject.
  EXPECT_STREQ(messageText(999), "");
}

}  // namespace
