// Batch throughput of the command-line converter's engine: a few hundred 640 x 480 camera
// pictures converted to JPEG files with one worker, six workers and one per processor. The one-worker
// run is the baseline: bench/ratios.py sets the six-worker rate against six times it.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "batch.hpp"
#include "mosaic_encoder.hpp"
#include "synthetic_photo.hpp"
#include "system.hpp"
#include "ztx_file.hpp"

namespace {

namespace fs = std::filesystem;
// Also fixes the input names, PICT1000.ZTX to PICT1239.ZTX.
constexpr int kPictures = 240;

// The static list is filled on the first call only, so the runs for all worker counts share the
// same files.
const std::vector<std::string>& pictureFiles() {
  static const std::vector<std::string> files = [] {
    fs::path dir = fs::temp_directory_path() / "ozbench-batch-in";
    fs::create_directories(dir);
    std::vector<std::string> made;
    for (int i = 0; i < kPictures; ++i) {
      fs::path path = dir / ("PICT" + std::to_string(1000 + i) + ".ZTX");
      // Files left by an earlier run are reused, so a change to the scene or the encoder shows
      // only once this folder has been emptied.
      if (!fs::exists(path)) {
        oz::camera::PictureInfo info;
        info.width = 640;
        info.height = 480;
        auto rgb = oz::camera::syntheticPhoto(info.width, info.height, uint32_t(i));
        auto mosaic = oz::camera::sampleMosaic(rgb.data(), info.width, info.height);
        auto file = oz::camera::buildZtxFile(info, oz::camera::encodeMosaic(mosaic.data(), info.width, info.height));
        std::FILE* out = std::fopen(path.string().c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
      }
      made.push_back(path.string());
    }
    return made;
  }();
  return files;
}

void BM_BatchToJpeg(benchmark::State& state) {
  const auto& files = pictureFiles();
  ztxconvert::BatchSettings settings;
  settings.workers = state.range(0) == 0 ? ztxconvert::usableProcessors() : unsigned(state.range(0));
  std::vector<ztxconvert::PictureRef> pictures;
  // Built before the timed loop; front() relies on each file giving at least one picture.
  for (const std::string& file : files)
    pictures.push_back(ztxconvert::picturesOf(file, ztxconvert::SourceKind::PictureFile).front());
  fs::path out = fs::temp_directory_path() / "ozbench-batch-out";
  std::size_t failed = 0;
  for (auto _ : state) {
    // Emptying the folder is untimed, and it lets the second iteration write into an empty folder
    // like the first.
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    settings.outputFolder = out.string();
    state.ResumeTiming();
    ztxconvert::BatchCallbacks callbacks;
    callbacks.fileFinished = [&](const ztxconvert::FileReport& r) { failed += r.converted ? 0 : 1; };
    // Never asks to stop, so each iteration goes through the whole batch.
    callbacks.stopRequested = [] { return false; };
    callbacks.waiting = [] {};
    ztxconvert::convertAll(pictures, settings, callbacks);
  }
  // The count runs over all iterations, so a single failed picture marks the whole run as an
  // error.
  if (failed) state.SkipWithError("some pictures failed to convert");
  state.counters["workers"] = settings.workers;
  // The library multiplies this by the iterations and divides by the elapsed time: 240 pictures in
  // 2 iterations taking 4 s give 120 per second.
  state.counters["pictures_per_second"] =
      benchmark::Counter(double(files.size()), benchmark::Counter::kIsIterationInvariantRate);
  // Only the output goes; the input folder stays for the next run.
  fs::remove_all(out);
}

// Argument 0 means one worker per processor the process may use.
BENCHMARK(BM_BatchToJpeg)->Arg(1)->Arg(6)->Arg(0)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
