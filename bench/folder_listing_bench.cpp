// Opening a folder in the converter's source tree: one listing of a folder of 2,000
// files (half of them picture files) and 200 folders, filtered and sorted as the tree
// shows it, with the one search per child folder that decides its expand button. The
// baseline, BM_Baseline_PlainFolderListing, reads the same folder's entries and nothing
// else; compare the two times.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "folder_listing.hpp"
#include "oz/platform.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path& listedFolder() {
  static const fs::path folder = [] {
    const fs::path dir = fs::temp_directory_path() / "ozbench-folder-listing";
    if (!fs::exists(dir / "done")) {
      fs::create_directories(dir);
      for (int i = 0; i < 2000; ++i) {
        const fs::path file = dir / ("IMG_" + std::to_string(10000 - i) + (i % 2 == 0 ? ".ZTX" : ".jpg"));
        std::FILE* out = std::fopen(file.string().c_str(), "wb");
        if (out != nullptr) std::fclose(out);
      }
      for (int i = 0; i < 200; ++i) {
        const fs::path sub = dir / ("Folder " + std::to_string(i));
        fs::create_directories(sub);
        if (i % 2 == 0) {
          std::FILE* out = std::fopen((sub / "a.ZTX").string().c_str(), "wb");
          if (out != nullptr) std::fclose(out);
        }
      }
      std::FILE* done = std::fopen((dir / "done").string().c_str(), "wb");
      if (done != nullptr) std::fclose(done);
    }
    return dir;
  }();
  return folder;
}

void BM_Baseline_PlainFolderListing(benchmark::State& state) {
  const oz::converter::PathText folder = listedFolder().native();
  std::size_t entries = 0;
  for (auto _ : state) {
    oz::platform::forEachFolderEntry(folder, [&](const oz::platform::FolderEntry&) {
      ++entries;
      return true;
    });
  }
  benchmark::DoNotOptimize(entries);
  state.SetItemsProcessed(int64_t(entries));
}
BENCHMARK(BM_Baseline_PlainFolderListing)->Unit(benchmark::kMicrosecond);

void BM_FolderTree_OpenFolder(benchmark::State& state) {
  const oz::converter::PathText folder = listedFolder().native();
  const oz::converter::PathText filter = fs::path(".ZTX").native();
  oz::converter::FolderListing listing;
  std::size_t buttons = 0;
  for (auto _ : state) {
    oz::converter::listFolder(folder, true, filter, listing);
    for (const oz::converter::PathText& child : listing.folders)
      buttons += oz::converter::hasContentsToShow(child, true) ? 1u : 0u;
  }
  benchmark::DoNotOptimize(buttons);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(listing.folders.size() + listing.files.size()));
}
BENCHMARK(BM_FolderTree_OpenFolder)->Unit(benchmark::kMicrosecond);

}  // namespace
