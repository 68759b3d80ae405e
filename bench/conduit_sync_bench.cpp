// A HotSync download of 50 camera pictures of 640 x 480 from a picture database file, as
// the conduit runs it natively (read the file, walk the groups, convert one picture at a
// time through a PictureConverter), against its baseline in the same run: the same 50
// pictures converted one by one from ZTX files, as the desktop converter reads them.
// Compare the two times: the conduit's walk over the handheld should cost next to nothing
// beside the conversions (a ratio of at most 1.1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "conduit_calls.hpp"
#include "convert_picture.hpp"
#include "handheld_sync_manager.hpp"
#include "image_calls.hpp"
#include "ozimage/picture_converter.hpp"
#include "palm_database.hpp"
#include "picture_database.hpp"
#include "picture_file.hpp"
#include "platform_desktop.hpp"

namespace {

namespace fs = std::filesystem;
// Shared by both benchmarks, so their times cover equal work and can be compared directly.
constexpr int kPictures = 50;

// One set of pictures in two forms: a single database file and one ZTX file per picture.
struct Inputs {
  fs::path folder;
  std::string database;
  std::vector<std::string> pictureFiles;
};

// Made on the first call, which both benchmarks place before their timed loop. Unlike the output
// folders, these files are written once per run of the program.
const Inputs& inputs() {
  static const Inputs made = [] {
    Inputs in;
    in.folder = fs::temp_directory_path() / "ozbench-sync-in";
    fs::create_directories(in.folder);
    oz::palmdb::Database database = oz::camera::newPictureDatabase("ZentrixDB");
    for (int i = 0; i < kPictures; ++i) {
      const std::string name = "PICT" + std::to_string(1000 + i);
      // The index is spread over the last two fields to keep the times distinct: 49 gives 0 and
      // 49, and 75 would give 1 and 15.
      const oz::camera::CaptureTime time{2001, 5, 20, 10, uint8_t(i / 60), uint8_t(i % 60)};
      const oz::camera::PictureGroup group = oz::camera::syntheticPictureGroup(name, 640, 480, uint32_t(i), time);
      // The same group goes into the database and into the ZTX file, so both benchmarks convert
      // identical encoded data.
      oz::camera::appendPictureGroup(database, group);
      const std::vector<uint8_t> ztx = oz::camera::buildZtxFile(group.info, group.encoded);
      const fs::path path = in.folder / (name + ".ZTX");
      std::FILE* out = std::fopen(path.string().c_str(), "wb");
      std::fwrite(ztx.data(), 1, ztx.size(), out);
      std::fclose(out);
      in.pictureFiles.push_back(path.string());
    }
    in.database = (in.folder / "ZentrixDB.PDB").string();
    // Written after the loop, when the database holds all the groups.
    oz::palmdb::writeDatabaseFile(in.database, database);
    return in;
  }();
  return made;
}

// Deletes what an earlier iteration left, so no conversion meets existing files. Callers pause the
// timer around it.
fs::path freshOutputFolder(const char* name) {
  const fs::path out = fs::temp_directory_path() / name;
  fs::remove_all(out);
  fs::create_directories(out);
  return out;
}

// Drops what the conduit logs, which keeps log output out of the measured time.
class NoLog final : public oz::conduit::HotSyncLog {
 public:
  void addEntry(const std::string&, int32_t) override {}
  void addLine(const std::string&) override {}
};

// Gives the same text for every number.
class Texts final : public oz::conduit::LanguageTexts {
 public:
  std::string text(int) override { return "Pictures"; }
  void release() override {}
};

// The real desktop but for the settings, which name the output folder.
class BenchDesktop final : public oz::conduit::PlatformDesktop {
 public:
  explicit BenchDesktop(std::string folder) : folder_(std::move(folder)) {}
  // Answers two keys itself and returns the caller's fallback for the others, so settings stored
  // on the machine do not change the run.
  std::string readProfileString(const std::string&, const std::string&, const std::string& key,
                                const std::string& fallback) override {
    if (key == "IMAGE_SAVE_DIR") return folder_;
    if (key == "OPEN_DOWNLOAD_FOLDER") return "No";
    return fallback;
  }
  // Reports success but stores nothing.
  bool writeProfileString(const std::string&, const std::string&, const std::string&, const std::string&) override {
    return true;
  }
  void openFolderInBrowser(const std::string&) override {}

 private:
  std::string folder_;
};

// Discards messages; failures are noticed through the conversion results instead.
class Quiet final : public oz::converter::UserNotifier {
 public:
  void tell(const std::string&) override {}
};

// One converter serves all the pictures of an iteration and is built inside the timed part, just
// as in the sync benchmark, so its set-up cost falls on both sides.
void BM_Baseline_ConvertZtxFiles(benchmark::State& state) {
  const Inputs& in = inputs();
  int failed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path out = freshOutputFolder("ozbench-sync-ztx-out");
    state.ResumeTiming();
    oz::PictureConverter converter;
    oz::converter::ConverterImageCalls library(converter);
    Quiet quiet;
    for (const std::string& file : in.pictureFiles) {
      const oz::converter::ReadResult read = oz::converter::ReadPictureFile(file, quiet);
      // A failed picture does not end the loop; the total is checked after the last iteration.
      failed += oz::converter::ConvertPicture(oz::outputBaseName(file), out.string(), 2, read.picture.headerRecord,
                                              read.picture.data, library);
    }
  }
  if (failed != 0) state.SkipWithError("a picture file did not convert");
  state.counters["pictures"] = kPictures;
}
BENCHMARK(BM_Baseline_ConvertZtxFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConduitSyncFromDatabase(benchmark::State& state) {
  const Inputs& in = inputs();
  int32_t result = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path out = freshOutputFolder("ozbench-sync-pdb-out");
    state.ResumeTiming();
    // Reading is timed here because the baseline also reads its files inside the timed part. The
    // session takes the database over by move, so each iteration needs a fresh read.
    oz::palmdb::ParseResult read = oz::palmdb::readDatabaseFile(in.database);
    oz::hostsim::HandheldSession session(std::move(*read.database));
    oz::hostsim::HandheldSyncManager sync(session);
    NoLog log;
    BenchDesktop desktop(out.string());
    Texts texts;
    oz::PictureConverter converter;
    oz::converter::ConverterImageCalls library(converter);
    // Everything named here is declared earlier in the same iteration and so is still alive while
    // openConduit runs.
    oz::conduit::HostServices services{sync, log, desktop, texts, library};
    oz::conduit::ConduitUser user;
    // Zeroed, so every field of the request except the name set below is zero.
    std::vector<uint8_t> request(1198, 0);
    const char* name = "ZentrixDB";
    // Copies the pointer itself, not the characters. Offset 772 is a multiple of 4 but not of 8,
    // so memcpy avoids a misaligned 8-byte store in a 64-bit build. The literal it points to
    // outlives the call.
    std::memcpy(request.data() + 772, &name, sizeof name);
    int host = 0;
    // Or-ing keeps a failure from any iteration: 0, then 5, then 0 leaves 5, where plain
    // assignment would end at 0.
    result |= oz::conduit::openConduit(&host, request.data(), user, services);
  }
  if (result != 0) state.SkipWithError("the sync failed");
  state.counters["pictures"] = kPictures;
}
BENCHMARK(BM_ConduitSyncFromDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
