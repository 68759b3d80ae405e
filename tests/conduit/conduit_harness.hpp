// What the conduit's tests run it against: the stand-in's handheld (a picture database in
// memory, with its call trace and injected faults), a log that keeps what it is given,
// fixed language texts, and the platform's desktop with scratch folders, settings in
// memory and a free space the test can choose.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "desktop.hpp"
#include "handheld_sync_manager.hpp"
#include "image_calls.hpp"
#include "platform_desktop.hpp"
#include "test_support.hpp"

namespace oz::conduit::test {

using SessionSyncManager = hostsim::HandheldSyncManager;

struct LogEntry {
  std::string text;
  int32_t kind;
  bool operator==(const LogEntry& o) const { return text == o.text && kind == o.kind; }
};

class RecordingLog : public HotSyncLog {
 public:
  void addEntry(const std::string& text, int32_t kind) override { entries.push_back({text, kind}); }
  void addLine(const std::string& text) override { lines.push_back(text); }
  std::vector<LogEntry> entries;
  std::vector<std::string> lines;
};

class FixedTexts : public LanguageTexts {
 public:
  std::string text(int id) override { return id == 1037 ? "Orven Pictures" : "text " + std::to_string(id); }
  void release() override { ++releases; }
  int releases = 0;
};

class ScratchDesktop : public PlatformDesktop {
 public:
  ScratchDesktop() { zone = PlatformDesktop::timeZone(); }
  std::string readProfileString(const std::string& file, const std::string& section, const std::string& key,
                                const std::string& fallback) override;
  bool writeProfileString(const std::string& file, const std::string& section, const std::string& key,
                          const std::string& value) override;
  std::optional<uint64_t> freeBytes(const std::string& folder) override;
  void openFolderInBrowser(const std::string& folder) override { openedFolders.push_back(folder); }
  TimeZoneRules timeZone() override { return zone; }
  std::string brandFolderRoot() override { return root.folder(); }

  oz::test::TempDir root;
  // Section -> key -> value; the file name is checked to be the conduit's.
  std::map<std::string, std::map<std::string, std::string>> profile;
  std::vector<std::string> profileFiles;
  // Answers of the free-space query in turn; the last one repeats. Empty: unknown.
  std::vector<std::optional<uint64_t>> freeSpace{uint64_t(1) << 40};
  std::size_t freeSpaceQueries = 0;
  std::vector<std::string> openedFolders;
  TimeZoneRules zone;
};

// A small picture database of synthetic camera pictures, 16 x 12 pixels unless asked,
// taken 2001-05-20 at 10:11:<12 + i>.
struct PictureOnHandheld {
  std::string name;
  uint8_t status = 1;
  uint16_t width = 16;
  uint16_t height = 12;
};
palmdb::Database pictureDatabase(const std::vector<PictureOnHandheld>& pictures, const std::string& name = "ZentrixDB");

// The request record the host passes to OpenConduit, naming `databaseName`, which must
// outlive the call.
std::vector<uint8_t> syncRequest(int32_t action, const std::string& user, const std::string& userFolder,
                                 const char* databaseName);

// Converts picture group `group` of `database` as the desktop converter would, into
// `folder`: the reference bytes the conduit's files must equal.
std::vector<uint8_t> referenceConversion(const palmdb::Database& database, std::size_t firstRecord, bool jpeg,
                                         const std::string& folder);

}  // namespace oz::conduit::test
