// The run over a selection: which paths are taken, in which order, what the library is
// given, how a cancel, a failed conversion and a file that cannot be taken end it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "conversion_run.hpp"
#include "ozimage.h"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace oz::converter;
using oz::test::TempDir;

// A library that records the files it is given and fails on the names it is told to.
class FakeLibrary : public ImageCalls {
 public:
  // The three values are joined with spaces, as in "one.jpg <folder> 2", so one string compare
  // checks name, folder and type together. The last argument is ignored. This call cannot fail;
  // the name is kept so that close() knows which file it ends.
  int32_t open(const char* name, const char* folder, uint32_t type, const uint8_t*) override {
    opened.push_back(std::string(name) + " " + folder + " " + std::to_string(type));
    current = name;
    return OZIMAGE_OK;
  }
  // Chunk data is dropped, so these tests say nothing about the bytes passed on.
  int32_t addChunk(const uint8_t*, uint32_t) override { return OZIMAGE_OK; }
  // The name is recorded before the result is chosen, so a file that fails here still appears in
  // closed: with failOn "two.jpg" the list ends with "two.jpg".
  int32_t close() override {
    closed.push_back(current);
    return current == failOn ? OZIMAGE_INCOMPLETE : OZIMAGE_OK;
  }
  std::vector<std::string> opened, closed;
  std::string current, failOn;
};

class Events : public RunEvents {
 public:
  // Only the last path components are kept, because the temporary folders differ between runs.
  // onStart is called after the push, so its count includes the file just announced, and it runs
  // inside the callback, before the run goes on with that file.
  void fileStarted(const PathText& source, const PathText& destination) override {
    started.push_back(fs::path(source).filename().string() + " -> " + fs::path(destination).filename().string());
    if (onStart) onStart(started.size());
  }
  // The outcome is kept as its number, which is why the expectations read "two.ztx 100" and
  // "two.ztx 101".
  void cannotTake(const PathText& source, ReadOutcome why) override {
    refused.push_back(fs::path(source).filename().string() + " " + std::to_string(int(why)));
  }
  // Gives no text for the one file name set in unexpressible, which plays a path that has no form
  // the library accepts; any other path is passed through as a plain string.
  std::optional<std::string> libraryText(const PathText& text) override {
    if (!unexpressible.empty() && fs::path(text).filename().string() == unexpressible) return std::nullopt;
    return fs::path(text).string();
  }
  std::vector<std::string> started, refused;
  std::function<void(std::size_t)> onStart;
  std::string unexpressible;
};

// A file the reader takes: a record with one chunk of four bytes.
void writePicture(const fs::path& path) {
  // 196 bytes of record, then the chunk's four, 200 in all. The file size has to agree with the
  // count and length set below.
  std::vector<uint8_t> bytes(196 + 4, 0);
  bytes[0] = 1;   // one chunk
  bytes[84] = 4;  // of four bytes
  oz::test::writeFile(path, bytes);
}

// Gives each test three valid pictures in one folder and an empty second folder as destination.
// The sources are in the order the tests expect, and their extensions differ in case, so each full
// run also shows that ".ztx" is taken like ".ZTX".
struct Fixture {
  TempDir in, out;
  RunInput input;
  Fixture() {
    for (const char* name : {"one.ZTX", "two.ztx", "three.ZTX"}) {
      writePicture(in.path() / name);
      input.sources.push_back((in.path() / name).native());
    }
    input.destination = out.path().native();
  }
  std::string folder() const { return out.folder(); }
};

// A selection may hold things that are no pictures: they are passed over without being started,
// refused or ending the run.
TEST(ConversionRun, ConvertsEveryPictureFileInOrder) {
  Fixture f;
  fs::create_directory(f.in.path() / "folder");
  oz::test::writeFile(f.in.path() / "notes.txt", {1});
  // The list becomes one, folder, two, three, notes.txt, so an entry to skip stands both between
  // pictures and at the end.
  f.input.sources.insert(f.input.sources.begin() + 1, (f.in.path() / "folder").native());
  f.input.sources.push_back((f.in.path() / "notes.txt").native());
  const struct {
    int pictureType;
    const char* extension;
    // Type 1 gives bmp with output type 0; type 7 gives the same jpg and 2 as type 0.
    int outputType;
  } types[] = {{0, "jpg", 2}, {1, "bmp", 0}, {7, "jpg", 2}};
  for (const auto& t : types) {
    f.input.pictureType = t.pictureType;
    std::atomic<bool> run{true};
    FakeLibrary library;
    Events events;
    EXPECT_EQ(runConversion(f.input, run, library, events), kRunCompleted);
    EXPECT_TRUE(run.load());
    const std::string tail = std::string(".") + t.extension + " " + f.folder() + " " + std::to_string(t.outputType);
    EXPECT_EQ(library.opened, (std::vector<std::string>{"one" + tail, "two" + tail, "three" + tail}));
    // The destination reported is the folder, not the file to be written, so its last component is
    // the folder's own name.
    const std::string to = " -> " + f.out.path().filename().string();
    EXPECT_EQ(events.started, (std::vector<std::string>{"one.ZTX" + to, "two.ztx" + to, "three.ZTX" + to}));
    EXPECT_TRUE(events.refused.empty());
  }
}

// A cancelled run still returns kRunCompleted; only the cleared flag tells it from a run that
// reached the end.
TEST(ConversionRun, CancelFinishesTheFileUnderWayAndStopsBeforeTheNext) {
  Fixture f;
  std::atomic<bool> run{true};
  FakeLibrary library;
  Events events;
  events.onStart = [&](std::size_t started) {
    // At count 2 the first file is done and the second only announced. It still reaches close(),
    // while the third does not.
    if (started == 2) run.store(false);  // "Annuler" while the second file converts
  };
  EXPECT_EQ(runConversion(f.input, run, library, events), kRunCompleted);
  EXPECT_FALSE(run.load());
  EXPECT_EQ(library.closed, (std::vector<std::string>{"one.jpg", "two.jpg"}));
}

TEST(ConversionRun, AFailureEndsTheRunAfterThatFile) {
  const struct {
    const char* what;
    // Applied to the fresh fixture before the run begins, so the obstacle always concerns the
    // second of three files.
    std::function<void(Fixture&, FakeLibrary&, Events&)> arrange;
    RunOutcome outcome;
    std::vector<std::string> closed;
    std::vector<std::string> refused;
    // The run itself clears the flag when a conversion fails, but leaves it set when the reader
    // refuses a file. The caller can see the difference after the return.
    bool runFlagAfter;
  } cases[] = {
      {"the library fails",
       [](Fixture&, FakeLibrary& l, Events&) { l.failOn = "two.jpg"; },
       kRunConvertFailed,
       {"one.jpg", "two.jpg"},
       {},
       false},
      {"the second file was deleted",
       [](Fixture& f, FakeLibrary&, Events&) { fs::remove(f.in.path() / "two.ztx"); },
       kRunCannotOpen,
       {"one.jpg"},
       {"two.ztx 100"},
       true},
      {"the second file is too short",
       [](Fixture& f, FakeLibrary&, Events&) {
         oz::test::writeFile(f.in.path() / "two.ztx", {1, 2, 3});
       },
       kRunCannotRead,
       {"one.jpg"},
       {"two.ztx 101"},
       true},
      {"a name the library cannot be given",
       [](Fixture&, FakeLibrary&, Events& e) { e.unexpressible = "two.ztx"; },
       kRunConvertFailed,
       {"one.jpg"},
       {},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    FakeLibrary library;
    Events events;
    c.arrange(f, library, events);
    std::atomic<bool> run{true};
    EXPECT_EQ(runConversion(f.input, run, library, events), c.outcome);
    EXPECT_EQ(library.closed, c.closed);
    EXPECT_EQ(events.refused, c.refused);
    EXPECT_EQ(run.load(), c.runFlagAfter);
    // A file is announced before it is read or its name is turned into library text, so the second
    // one counts even when nothing of it was opened.
    EXPECT_EQ(events.started.size(), 2u) << "the third file is not started";
  }
}

// With the destination empty, the library is given a lone path separator as its folder.
TEST(ConversionRun, NoDestinationIsTheRootAndACancelledRunStartsNothing) {
  Fixture f;
  f.input.destination.clear();
  f.input.sources.resize(1);
  std::atomic<bool> run{true};
  FakeLibrary library;
  Events events;
  EXPECT_EQ(runConversion(f.input, run, library, events), kRunCompleted);
  EXPECT_EQ(library.opened,
            (std::vector<std::string>{"one.jpg " + std::string(1, fs::path::preferred_separator) + " 2"}));

  // The same input converted a file a moment ago, so the empty lists below can only come from the
  // flag being down before the start.
  run.store(false);
  FakeLibrary untouched;
  Events quiet;
  EXPECT_EQ(runConversion(f.input, run, untouched, quiet), kRunCompleted);
  EXPECT_TRUE(untouched.opened.empty() && quiet.started.empty());
}

}  // namespace
