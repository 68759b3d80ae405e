// ztxconvert as a user runs it, on camera-made picture files: the same files under the
// same names whatever the number of workers, no existing file replaced, the -r walk,
// reports and exit status, and Ctrl-C leaving only whole files behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mosaic_encoder.hpp"
#include "test_support.hpp"
#include "ztx_file.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using oz::test::TempDir;

// A picture whose size tells it apart: width 8 + 2 * variant, height 6 + 2 * variant.
std::vector<uint8_t> pictureFile(int variant) {
  const uint16_t width = uint16_t(8 + 2 * variant), height = uint16_t(6 + 2 * variant);
  std::vector<uint8_t> rgb(std::size_t(width) * height * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t((i * std::size_t(variant + 3)) % 253);
  const std::vector<uint8_t> mosaic = oz::camera::sampleMosaic(rgb.data(), width, height);
  oz::camera::PictureInfo info;
  info.width = width;
  info.height = height;
  info.captureTime = {2003, 4, 5, 6, 7, uint8_t(variant % 60)};
  return oz::camera::buildZtxFile(info, oz::camera::encodeMosaic(mosaic.data(), width, height));
}

void writePicture(const fs::path& path, int variant) {
  fs::create_directories(path.parent_path());
  oz::test::writeFile(path, pictureFile(variant));
}

// Width and height that a BMP file's header gives, or {0, 0} for a file that is not whole.
std::pair<int, int> bmpSize(const fs::path& path) {
  const std::vector<uint8_t> bytes = oz::test::readFile(path);
  auto le32 = [&](std::size_t at) {
    return int(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24);
  };
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || std::size_t(le32(2)) != bytes.size()) return {0, 0};
  return {le32(18), le32(22)};
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct ToolRun {
  int status = -1;
  std::string out, err;
};

pid_t start(const char* program, const std::vector<std::string>& arguments, const fs::path& out, const fs::path& err) {
  std::vector<std::string> all{program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

ToolRun finish(pid_t pid, const fs::path& out, const fs::path& err) {
  ToolRun run;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  const std::vector<uint8_t> o = oz::test::readFile(out), e = oz::test::readFile(err);
  run.out.assign(o.begin(), o.end());
  run.err.assign(e.begin(), e.end());
  return run;
}

class Ztxconvert : public ::testing::Test {
 protected:
  ToolRun run(const std::vector<std::string>& arguments, const char* program = ZTXCONVERT) {
    const fs::path out = logs_.path() / "out.txt", err = logs_.path() / "err.txt";
    return finish(start(program, arguments, out, err), out, err);
  }
  fs::path at(const std::string& relative) const { return dir_.path() / relative; }

  TempDir dir_, logs_;
};

TEST_F(Ztxconvert, AnyNumberOfWorkersWritesTheFilesOfASerialRun) {
  // Four sources whose names compete for a.*, one whose own name is a numbered one, and
  // pictures enough to keep every worker busy.
  const char* competing[] = {"in/a.ZTX", "in/a_01.ZTX", "in/sub/a.ZTX", "in2/a.ZTX"};
  for (int i = 0; i < 4; ++i) writePicture(at(competing[i]), i);
  for (int i = 4; i < 24; ++i) writePicture(at("in/p" + std::to_string(100 + i) + ".ztx"), i);

  for (const char* type : {"bmp", "jpg"}) {
    SCOPED_TRACE(type);
    const std::string serial = std::string("serial-") + type, parallel = std::string("parallel-") + type;
    fs::create_directory(at(serial));
    fs::create_directory(at(parallel));
    const ToolRun one = run({"-t", type, "-j", "1", "-r", "-o", at(serial), at("in"), at("in2")});
    const ToolRun many = run({"-t", type, "-j8", "-r", "--output=" + at(parallel).string(), at("in"), at("in2")});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(many.status, 0) << many.err;
    EXPECT_NE(one.out.find("24 converted, 0 failed, 0 skipped"), std::string::npos) << one.out;
    EXPECT_EQ(one.out, [&] {
      std::string expected = many.out;
      for (std::size_t p; (p = expected.find(parallel)) != std::string::npos;)
        expected.replace(p, parallel.size(), serial);
      return expected;
    }()) << "the same report, in the same order";

    const std::vector<std::string> names = namesIn(at(serial));
    ASSERT_EQ(names, namesIn(at(parallel)));
    ASSERT_EQ(names.size(), 24u);
    for (const std::string& name : names)
      EXPECT_EQ(oz::test::readFile(at(serial) / name), oz::test::readFile(at(parallel) / name)) << name;
  }
  // Input order decides: in/a, in/a_01, in/sub/a, then in2/a.
  const std::pair<const char*, int> expected[] = {{"a.BMP", 0}, {"a_01.BMP", 1}, {"a_02.BMP", 2}, {"a_03.BMP", 3}};
  for (const auto& [name, variant] : expected)
    EXPECT_EQ(bmpSize(at("parallel-bmp") / name), std::make_pair(8 + 2 * variant, 6 + 2 * variant)) << name;
}

TEST_F(Ztxconvert, NeverReplacesAFileAndWritesBesideTheSourceByDefault) {
  writePicture(at("photos/x.ZTX"), 1);
  oz::test::writeFile(at("photos/x.BMP"), {'k', 'e', 'e', 'p'});
  const ToolRun first = run({"-t", "bmp", at("photos/x.ZTX")});
  const ToolRun second = run({"-t", "bmp", at("photos/x.ZTX")});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(namesIn(at("photos")), (std::vector<std::string>{"x.BMP", "x.ZTX", "x_01.BMP", "x_02.BMP"}));
  EXPECT_EQ(oz::test::readFile(at("photos/x.BMP")), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(oz::test::readFile(at("photos/x_01.BMP")), oz::test::readFile(at("photos/x_02.BMP")));
}

TEST_F(Ztxconvert, WalksFoldersForPathsContainingZtx) {
  writePicture(at("top/one.ZTX"), 0);
  writePicture(at("top/deep/er/two.ztx"), 1);
  writePicture(at("top/three.ZTX.bak"), 2);
  writePicture(at("top/album.Ztx/four.dat"), 3);  // the folder's name makes its files pictures
  writePicture(at("top/five.dat"), 4);
  fs::create_directory(at("out"));
  const ToolRun walked = run({"-r", "-t", "bmp", "-o", at("out"), at("top")});
  EXPECT_EQ(walked.status, 0) << walked.err;
  EXPECT_EQ(namesIn(at("out")), (std::vector<std::string>{"four.BMP", "one.BMP", "three.ZTX.BMP", "two.BMP"}));

  const ToolRun notWalked = run({"-t", "bmp", "-o", at("out"), at("top")});
  EXPECT_EQ(notWalked.status, 1);
  EXPECT_NE(notWalked.err.find("skipped"), std::string::npos) << notWalked.err;
  EXPECT_NE(notWalked.out.find("0 converted, 0 failed, 1 skipped"), std::string::npos) << notWalked.out;
}

TEST_F(Ztxconvert, BadFilesAreReportedAndTheOthersConverted) {
  writePicture(at("in/good1.ZTX"), 0);
  std::vector<uint8_t> truncated = pictureFile(1);
  truncated.resize(truncated.size() - 1);
  oz::test::writeFile(at("in/cut.ZTX"), truncated);
  writePicture(at("in/good2.ZTX"), 2);
  oz::test::writeFile(at("in/notes.txt"), {'n'});
  fs::create_directory(at("out"));
  const ToolRun r = run({"-j", "3", "-o", at("out"), at("in/good1.ZTX"), at("in/cut.ZTX"), at("in/missing.ZTX"),
                         at("in/notes.txt"), at("in/good2.ZTX")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Erreur lors de la lecture de  " + at("in/cut.ZTX").string() + "\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Erreur lors de l'ouverture de  " + at("in/missing.ZTX").string() + ".\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("chunks add up to"), std::string::npos) << "the reason in plain words: " << r.err;
  EXPECT_NE(r.out.find("2 converted, 2 failed, 1 skipped"), std::string::npos) << r.out;
  EXPECT_EQ(namesIn(at("out")), (std::vector<std::string>{"good1.JPG", "good2.JPG"}));
}

TEST_F(Ztxconvert, UsageErrorsHelpAndVersion) {
  writePicture(at("p.ZTX"), 0);
  const std::vector<std::string> usageErrors[] = {
      {},
      {"-t", "gif", at("p.ZTX")},
      {"-j", "0", at("p.ZTX")},
      {"-j"},
      {"-o", at("no-such-folder"), at("p.ZTX")},
      {"--bogus", at("p.ZTX")},
      {"--typebmp", at("p.ZTX")},
  };
  for (const auto& arguments : usageErrors) {
    const ToolRun r = run(arguments);
    EXPECT_EQ(r.status, 2) << (arguments.empty() ? "(none)" : arguments[0]);
    EXPECT_FALSE(r.err.empty());
  }
  EXPECT_EQ(namesIn(dir_.path()), std::vector<std::string>{"p.ZTX"}) << "nothing converted after a usage error";
  const ToolRun help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: ztxconvert", 0), 0u) << help.out;
  const ToolRun version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("ztxconvert ", 0), 0u) << version.out;
}

TEST_F(Ztxconvert, InterruptFinishesThePicturesUnderWayAndLeavesOnlyWholeFiles) {
  constexpr int kPictures = 300;
  std::vector<std::string> arguments{"-t", "bmp", "-j", "2", "-o", at("out")};
  for (int i = 0; i < kPictures; ++i) {
    const std::string name = "in/p" + std::to_string(1000 + i) + ".ZTX";
    writePicture(at(name), 20 + i % 7);
    arguments.push_back(at(name));
  }
  fs::create_directory(at("out"));
  const fs::path out = logs_.path() / "out.txt", err = logs_.path() / "err.txt";
  const pid_t pid = start(ZTXCONVERT, arguments, out, err);
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (namesIn(at("out")).size() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(pid, SIGINT);
  const ToolRun r = finish(pid, out, err);

  const std::vector<std::string> names = namesIn(at("out"));
  ASSERT_TRUE(r.status == 0 || r.status == 130) << r.status << " " << r.err;
  if (r.status == 0) {
    EXPECT_EQ(names.size(), std::size_t(kPictures)) << "finished before the interrupt arrived";
  } else {
    EXPECT_NE(r.out.find(std::to_string(names.size()) + " converted, 0 failed, " +
                         std::to_string(kPictures - names.size()) + " skipped"),
              std::string::npos)
        << r.out;
  }
  // The first pictures in input order, each one whole, and no scratch folder left.
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i], "p" + std::to_string(1000 + i) + ".BMP");
    const int variant = 20 + int(i) % 7;
    EXPECT_EQ(bmpSize(at("out") / names[i]), std::make_pair(8 + 2 * variant, 6 + 2 * variant)) << names[i];
  }
}

TEST_F(Ztxconvert, LoaderWritesThroughTheSharedLibraryWhatTheConverterWrites) {
  writePicture(at("in/l1.ZTX"), 3);
  writePicture(at("in/l2.ZTX"), 4);
  for (const char* folder : {"viaLoader", "viaConverter"}) fs::create_directory(at(folder));
  const ToolRun loaded = run(
      {OZIMAGE_LIBRARY, at("viaLoader").string() + "/", "2", at("in/l1.ZTX"), at("in/missing.ZTX"), at("in/l2.ZTX")},
      ZTXLOAD);
  EXPECT_EQ(loaded.status, 1) << "one file is missing";
  EXPECT_NE(loaded.err.find("Erreur lors de l'ouverture de  " + at("in/missing.ZTX").string() + "."), std::string::npos)
      << loaded.err;
  ASSERT_EQ(run({"-j", "1", "-o", at("viaConverter"), at("in/l1.ZTX"), at("in/l2.ZTX")}).status, 0);
  ASSERT_EQ(namesIn(at("viaLoader")), (std::vector<std::string>{"l1.JPG", "l2.JPG"}));
  for (const char* name : {"l1.JPG", "l2.JPG"})
    EXPECT_EQ(oz::test::readFile(at("viaLoader") / name), oz::test::readFile(at("viaConverter") / name)) << name;

  EXPECT_EQ(run({at("no-such-library.so").string(), at("viaLoader"), "2", at("in/l1.ZTX")}, ZTXLOAD).status, 2);
  EXPECT_EQ(run({OZIMAGE_LIBRARY, at("viaLoader"), "1", at("in/l1.ZTX")}, ZTXLOAD).status, 2);
}

}  // namespace
