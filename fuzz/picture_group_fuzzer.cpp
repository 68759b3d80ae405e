// The conduit's walk over a handheld whose records are anything: the input is a run of
// records, each a 16-bit little-endian length and that many bytes. The sync runs with
// deleting on against the stand-in's handheld and a library that only looks at what it is
// handed, so that a read outside a record's copy shows up under the sanitizers.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "conduit_calls.hpp"
#include "handheld_sync_manager.hpp"
#include "image_calls.hpp"

namespace {

class QuietLog final : public oz::conduit::HotSyncLog {
 public:
  void addEntry(const std::string&, int32_t) override {}
  void addLine(const std::string&) override {}
};

class NoTexts final : public oz::conduit::LanguageTexts {
 public:
  std::string text(int) override { return "Pictures"; }
  void release() override {}
};

class MemoryDesktop final : public oz::conduit::Desktop {
 public:
  std::string readProfileString(const std::string&, const std::string&, const std::string& key,
                                const std::string& fallback) override {
    if (key == "DELETE_IMAGE_AFTER_DOWNLOAD") return "Yes";
    if (key == "OPEN_DOWNLOAD_FOLDER") return "No";
    return fallback;
  }
  bool writeProfileString(const std::string&, const std::string&, const std::string&, const std::string&) override {
    return true;
  }
  bool createFolders(const std::string&) override { return true; }
  std::optional<uint64_t> freeBytes(const std::string&) override { return uint64_t(1) << 40; }
  std::optional<uint64_t> lastWriteTimeOfWritableFile(const std::string&) override { return std::nullopt; }
  void openFolderInBrowser(const std::string&) override {}
  oz::conduit::TimeZoneRules timeZone() override { return {}; }
  std::string brandFolderRoot() override { return "/"; }
  char folderSeparator() override { return '/'; }
};

// Touches every byte it is handed.
class LookingLibrary final : public oz::converter::ImageCalls {
 public:
  int32_t open(const char* name, const char* folder, uint32_t, const uint8_t* header) override {
    sum_ += std::strlen(name) + std::strlen(folder);
    for (int i = 0; i < 83; ++i) sum_ += header[i];
    return 0;
  }
  int32_t addChunk(const uint8_t* data, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) sum_ += data[i];
    return 0;
  }
  int32_t close() override { return sum_ == 1 ? 1 : 0; }

 private:
  uint64_t sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  oz::palmdb::Database database;
  database.name = "ZentrixDB";
  database.appInfo.assign(278, 0);
  for (std::size_t at = 0; at + 2 <= size && database.records.size() < 2000;) {
    const std::size_t length = std::min<std::size_t>(std::size_t(data[at] | data[at + 1] << 8), size - at - 2);
    oz::palmdb::Record record;
    record.uniqueId = uint32_t(database.records.size() + 1);
    record.data.assign(data + at + 2, data + at + 2 + length);
    database.records.push_back(std::move(record));
    at += 2 + length;
  }
  oz::hostsim::HandheldSession session(std::move(database));
  oz::hostsim::HandheldSyncManager sync(session);
  QuietLog log;
  MemoryDesktop desktop;
  NoTexts texts;
  LookingLibrary library;
  oz::conduit::ConduitUser user;
  oz::conduit::HostServices services{sync, log, desktop, texts, library};
  std::vector<uint8_t> request(1198, 0);
  const char* name = "ZentrixDB";
  std::memcpy(request.data() + 772, &name, sizeof name);
  int host = 0;
  oz::conduit::openConduit(&host, request.data(), user, services);
  return 0;
}
