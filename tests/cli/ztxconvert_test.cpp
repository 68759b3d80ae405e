// ztxconvert as a user runs it, on camera-made picture files: the same files under the
// same names whatever the number of workers, no existing file replaced, the -r walk and
// files named by content, reports and exit status, options and their errors, signals and
// killed runs leaving only whole files behind, --skip-existing, and memory that does not
// follow a file's size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "command_line.hpp"
#include "mosaic_encoder.hpp"
#include "progress.hpp"
#include "test_support.hpp"
#include "ztx_file.hpp"

// Runs the command line tools as child processes and judges them by exit status, output streams
// and the files left on disk; the option parser and the progress bar are also called directly.
// Synthetic pictures carry a variant number in their width and height, so a converted BMP tells
// which source it came from. A test lays out its inputs in the fixture's temporary folder, calls
// run(), or start() and finish() when it must act while the tool works, and then compares names,
// sizes and bytes.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using oz::test::TempDir;

// A picture whose size tells it apart: width 8 + 2 * variant, height 6 + 2 * variant.
std::vector<uint8_t> pictureFile(int variant) {
  const uint16_t width = uint16_t(8 + 2 * variant), height = uint16_t(6 + 2 * variant);
  std::vector<uint8_t> rgb(std::size_t(width) * height * 3);
  // The factor depends on the variant, so pictures differ in content as well as in size.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t((i * std::size_t(variant + 3)) % 253);
  const std::vector<uint8_t> mosaic = oz::camera::sampleMosaic(rgb.data(), width, height);
  oz::camera::PictureInfo info;
  info.width = width;
  info.height = height;
  // The variant also sets the seconds of the capture time, which makes times differ between nearby
  // variants.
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
  // The length test comes first, since le32 reads without bounds checks. The size at offset 2 must
  // equal the real length, so a file cut off while being written gives {0, 0}. Width and height
  // follow at offsets 18 and 22.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || std::size_t(le32(2)) != bytes.size()) return {0, 0};
  return {le32(18), le32(22)};
}

// Sorted, because directory iteration has no fixed order. Hidden names are included, so comparing
// the whole list also catches scratch files left behind.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct ToolRun {
  // Stays -1 when the tool could not be started or was ended by a signal, which sets those cases
  // apart from every real exit status.
  int status = -1;
  std::string out, err;
};

// Starts a tool with standard output into `out` (or onto `stdoutFd` when one is given) and
// standard error into `err`; `inChild` runs in the child before the tool starts (limits,
// affinity) and may call only what is safe between fork and exec.
pid_t start(const char* program, const std::vector<std::string>& arguments, const fs::path& out, const fs::path& err,
            void (*inChild)() = nullptr, int stdoutFd = -1) {
  // Everything that allocates happens before the fork, because the child may be a copy of a
  // process with several threads and must not touch the heap. The argv pointers refer into these
  // strings, so the vector may not change afterwards.
  std::vector<std::string> all{program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string outPath = out.string(), errPath = err.string();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int outFd = stdoutFd >= 0 ? stdoutFd : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Status 127 reports that the tool never ran, either here or after a failed execv.
  if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(127);
  if (inChild) inChild();
  execv(argv[0], argv.data());
  _exit(127);
}

// Waits for the child before reading the logs, so both are complete. A failed fork gives a pid of
// -1, which skips the wait and leaves the status at -1.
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
    // Each run truncates the same two log files; earlier results remain usable because ToolRun
    // holds copies of the text.
    const fs::path out = logs_.path() / "out.txt", err = logs_.path() / "err.txt";
    return finish(start(program, arguments, out, err), out, err);
  }
  fs::path at(const std::string& relative) const { return dir_.path() / relative; }

  // The logs have a folder of their own so that they do not turn up in listings of the folder the
  // tools work on.
  TempDir dir_, logs_;
};

TEST_F(Ztxconvert, AnyNumberOfWorkersWritesTheFilesOfASerialRun) {
  // Four sources whose names compete for a.*, one whose own name is a numbered one, and
  // pictures enough to keep every worker busy.
  const char* competing[] = {"in/a.ZTX", "in/a_01.ZTX", "in/sub/a.ZTX", "in2/a.ZTX"};
  for (int i = 0; i < 4; ++i) writePicture(at(competing[i]), i);
  // Twenty more pictures, p104 to p123, bring the total to the 24 that the report must count.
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
    // The two reports can differ in the output folder's name alone, so that name is replaced
    // before comparing. The replacement does not contain the searched text, which is what ends the
    // loop.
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
  // The first run finds x.BMP taken and writes x_01.BMP; the second finds both and writes
  // x_02.BMP.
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
  // Five pictures go in and four come out: five.dat has no ztx anywhere in its path below the
  // walked folder. Just the last extension is replaced, so three.ZTX.bak becomes three.ZTX.BMP.
  EXPECT_EQ(namesIn(at("out")), (std::vector<std::string>{"four.BMP", "one.BMP", "three.ZTX.BMP", "two.BMP"}));

  // Without -r a folder is not entered. It counts as one skipped input, and that alone makes the
  // exit status 1.
  const ToolRun notWalked = run({"-t", "bmp", "-o", at("out"), at("top")});
  EXPECT_EQ(notWalked.status, 1);
  EXPECT_NE(notWalked.err.find("skipped"), std::string::npos) << notWalked.err;
  EXPECT_NE(notWalked.out.find("0 converted, 0 failed, 1 skipped"), std::string::npos) << notWalked.out;
}

TEST_F(Ztxconvert, BadFilesAreReportedAndTheOthersConverted) {
  writePicture(at("in/good1.ZTX"), 0);
  std::vector<uint8_t> truncated = pictureFile(1);
  // One missing byte is enough to make the picture incomplete, the smallest cut that has to be
  // noticed.
  truncated.resize(truncated.size() - 1);
  oz::test::writeFile(at("in/cut.ZTX"), truncated);
  writePicture(at("in/good2.ZTX"), 2);
  // Being named on the command line, this file is judged by its content and counts as failed, not
  // as skipped.
  oz::test::writeFile(at("in/notes.txt"), {'n'});
  std::vector<uint8_t> noise(4000);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 131 + 7);
  oz::test::writeFile(at("in/noise.ZTX"), noise);
  const ToolRun r = run({"-j", "3", "-o", at("out"), at("in/good1.ZTX"), at("in/cut.ZTX"), at("in/missing.ZTX"),
                         at("in/notes.txt"), at("in/noise.ZTX"), at("in/good2.ZTX")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Erreur lors de la lecture de  " + at("in/cut.ZTX").string() + "\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Erreur lors de l'ouverture de  " + at("in/missing.ZTX").string() + ".\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("cut short: its chunks add up to"), std::string::npos) << "the reason in plain words: " << r.err;
  // A file that is no camera picture says so first, by its content, whatever its name.
  for (const char* name : {"in/notes.txt", "in/noise.ZTX"}) {
    EXPECT_NE(r.err.find(at(name).string() + ": failed: not a camera picture: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("lecture de  " + at(name).string()), std::string::npos) << r.err;
  }
  // The four failures are the cut, missing, text and noise files. They lie between the two good
  // pictures, so this also shows that a failure does not end the run.
  EXPECT_NE(r.out.find("2 converted, 4 failed, 0 skipped"), std::string::npos) << r.out;
  EXPECT_EQ(namesIn(at("out")), (std::vector<std::string>{"good1.JPG", "good2.JPG"}));
}

// The raw export goes the way of the other types: the same reports and exit status for
// pictures it cannot take, and no file for them; the free-name rule; the capture time on
// the file.
TEST_F(Ztxconvert, DngFilesTakeTheNamesStampsAndReportsOfTheOtherTypes) {
  writePicture(at("in/a.ZTX"), 0);
  std::vector<uint8_t> truncated = pictureFile(1);
  truncated.resize(truncated.size() - 1);
  oz::test::writeFile(at("in/cut.ZTX"), truncated);
  // Read whole, but its header announces one byte more than its chunks hold.
  std::vector<uint8_t> overlong = pictureFile(2);
  ++overlong[oz::record_offset::kSegmentLengths];
  oz::test::writeFile(at("in/overlong.ZTX"), overlong);
  const std::vector<std::string> inputs{at("in/a.ZTX"), at("in/cut.ZTX"), at("in/overlong.ZTX")};

  auto convert = [&](const char* type, const char* folder) {
    std::vector<std::string> arguments{"-j", "2", "-t", type, "-o", at(folder)};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    return run(arguments);
  };
  const ToolRun jpg = convert("jpg", "jpg");
  const ToolRun dng = convert("dng", "dng");
  EXPECT_EQ(dng.status, 1);
  EXPECT_EQ(dng.status, jpg.status);
  // Standard error names the sources and not the output files, so it can be compared whole between
  // the two types.
  EXPECT_EQ(dng.err, jpg.err) << "the same words for the same faults";
  EXPECT_NE(dng.err.find(at("in/overlong.ZTX").string()), std::string::npos) << dng.err;
  EXPECT_NE(dng.out.find("1 converted, 2 failed, 0 skipped"), std::string::npos) << dng.out;
  // The type is accepted in capitals too. This second run into the same folder finds a.DNG taken,
  // which is where a_01.DNG comes from.
  EXPECT_EQ(convert("DNG", "dng").status, 1);
  EXPECT_EQ(namesIn(at("dng")), (std::vector<std::string>{"a.DNG", "a_01.DNG"}));

  const std::vector<uint8_t> file = oz::test::readFile(at("dng/a.DNG"));
  ASSERT_GE(file.size(), 4u);
  // The start of a little-endian TIFF file. The explicit length 4 keeps the zero byte, which would
  // otherwise end the string.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), std::string("II*\0", 4));
  EXPECT_EQ(oz::test::readFile(at("dng/a_01.DNG")), file);
  // The two files were written by separate runs, so equal times show that the stamp is not simply
  // the moment of writing.
  EXPECT_EQ(fs::last_write_time(at("dng/a.DNG")), fs::last_write_time(at("jpg/a.JPG")));
}

TEST_F(Ztxconvert, NamedFilesAreTakenByContentOnceEachIntoAFolderMadeWithItsParents) {
  writePicture(at("in/photo.dat"), 0);
  writePicture(at("in/b.ZTX"), 1);
  // A different spelling of the path to photo.dat. If it were taken as another file, photo_01.BMP
  // would appear in the listing below.
  const std::string again = (at("in") / ".." / "in" / "photo.dat").string();
  // The bundle reads as -q followed by -t with the value bmp. None of the folders in new/deep/out
  // exists yet.
  const ToolRun r = run({"-qtbmp", "-o", at("new/deep/out"), at("in/photo.dat"), at("in/b.ZTX"), again});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "") << "quiet: errors only";
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(namesIn(at("new/deep/out")), (std::vector<std::string>{"b.BMP", "photo.BMP"}));

  const ToolRun verbose = run({"-v", "-o", at("new/deep/out"), at("in/b.ZTX")});
  EXPECT_EQ(verbose.status, 0) << verbose.err;
  EXPECT_NE(verbose.out.find(at("in/b.ZTX").string() + " -> " + at("new/deep/out/b.JPG").string()), std::string::npos)
      << verbose.out;
}

TEST_F(Ztxconvert, OptionsBundleAndEachErrorSaysWhatIsWrong) {
  writePicture(at("p.ZTX"), 0);
  const std::string p = at("p.ZTX").string();
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } usageErrors[] = {
      {{}, "no picture file or folder given"},
      {{"-t", "gif", p}, "unknown picture type 'gif' (jpg|bmp|dng)"},
      {{p, "-t"}, "option -t needs a value"},
      {{p, "-rt"}, "option -t needs a value"},
      {{p, "--type"}, "option --type needs a value"},
      {{"-t", "", p}, "option -t needs a value"},
      {{"-j", "0", p}, "option -j needs a number of workers from 1 to 1024, not '0'"},
      {{"-j1025", p}, "option -j needs a number of workers from 1 to 1024, not '1025'"},
      {{"--jobs=x", p}, "option --jobs needs a number of workers from 1 to 1024, not 'x'"},
      {{"-j"}, "option -j needs a value"},
      {{"-o", "", p}, "option -o needs a value"},
      {{"-o", p, p}, "the output folder " + p + " is not a folder"},
      {{"--bogus", p}, "unknown option '--bogus'"},
      {{"--typebmp", p}, "unknown option '--typebmp'"},
      {{"-rx", p}, "unknown option '-x'"},
      {{"--quiet=yes", p}, "option --quiet takes no value"},
  };
  // Standard error is compared as a whole, so any additional line fails the test. Status 2 sets a
  // usage error apart from status 1 for inputs that were not converted.
  for (const auto& c : usageErrors) {
    SCOPED_TRACE(c.message);
    const ToolRun r = run(c.arguments);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ztxconvert: " + c.message + "\nTry 'ztxconvert --help'.\n");
  }
  EXPECT_EQ(namesIn(dir_.path()), std::vector<std::string>{"p.ZTX"}) << "nothing converted after a usage error";

  // Bundles parse as their options one by one.
  const struct {
    // In this table 0 jobs stands for no -j given, and .JPG is the type taken when -t is missing.
    std::vector<std::string> arguments;
    bool recursive;
    unsigned jobs;
    std::string type, output;
  } bundles[] = {
      {{"-rj2", "x"}, true, 2, ".JPG", ""},
      {{"-rtbmp", "x"}, true, 0, ".BMP", ""},
      {{"-vrt", "bmp", "-o", "d", "x"}, true, 0, ".BMP", "d"},
      {{"-j", "3", "--output=d", "--recursive", "x"}, true, 3, ".JPG", "d"},
      {{"-tjpeg", "-od", "x"}, false, 0, ".JPG", "d"},
  };
  for (const auto& c : bundles) {
    // The parser is called in this process, since the tool's output would not show how the options
    // were read. The pointers refer to strings in the table, which outlives the parsed result.
    std::vector<const char*> argv{"ztxconvert"};
    for (const std::string& a : c.arguments) argv.push_back(a.c_str());
    const ztxconvert::CommandLine parsed = ztxconvert::parseCommandLine(int(argv.size()), argv.data());
    SCOPED_TRACE(c.arguments[0]);
    ASSERT_EQ(parsed.action, ztxconvert::Action::Convert) << parsed.error;
    EXPECT_EQ(parsed.options.recursive, c.recursive);
    EXPECT_EQ(parsed.options.jobs, c.jobs);
    EXPECT_EQ(parsed.options.type->extension, c.type);
    EXPECT_EQ(parsed.options.outputFolder, c.output);
    EXPECT_EQ(parsed.options.operands, std::vector<std::string>{"x"});
  }

  const ToolRun help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  // Searching backwards from position 0 can match at the very start only, so this tests how the
  // text begins.
  EXPECT_EQ(help.out.rfind("usage: ztxconvert", 0), 0u) << help.out;
  const ToolRun version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("ztxconvert ", 0), 0u) << version.out;
}

TEST(ZtxconvertProgress, TheBarFitsEveryTerminalWidth) {
  for (unsigned columns : {4u, 12u, 20u, 40u, 80u, 200u}) {
    for (const bool stopping : {false, true}) {
      const std::string line = ztxconvert::ProgressDisplay::barLine(123, 4567, stopping, columns);
      // The line must stay shorter than the terminal is wide, even at 4 columns, where the eight
      // characters of 123/4567 do not fit.
      EXPECT_LT(line.size(), columns) << columns;
      EXPECT_FALSE(line.empty());
    }
  }
  EXPECT_EQ(ztxconvert::ProgressDisplay::barLine(1, 2, false, 80u),
            "[" + std::string(20, '#') + std::string(20, '.') + "] 1/2");
  // Half of five cells is rounded down to two. The line is 11 characters long, the most that 12
  // columns allow, while at 10 columns the bar is dropped and the count stands alone.
  EXPECT_EQ(ztxconvert::ProgressDisplay::barLine(1, 2, false, 12u), "[##...] 1/2");
  EXPECT_EQ(ztxconvert::ProgressDisplay::barLine(1, 2, false, 10u), "1/2") << "too narrow for a bar";
}

// Pictures p1000.ZTX ... for a run long enough to be stopped on the way.
std::vector<std::string> manyPictures(const std::function<fs::path(const std::string&)>& at, int count) {
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    // Starting at 1000 gives every number four digits, so sorting by name matches the input order
    // that the later checks rely on. The variants cycle through 20 to 26.
    const fs::path path = at("in/p" + std::to_string(1000 + i) + ".ZTX");
    writePicture(path, 20 + i % 7);
    paths.push_back(path.string());
  }
  return paths;
}

// The output folder holds the first pictures in input order, each whole, and nothing
// hidden; returns their number.
std::size_t expectOnlyWholePicturesInOrder(const fs::path& out) {
  // The listing is sorted and includes hidden names, so a gap, a numbered duplicate or leftover
  // scratch space shows up as a wrong name at some index. Picture 8, for instance, must be
  // p1008.BMP with variant 21, which is 50 x 48.
  const std::vector<std::string> names = namesIn(out);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i], "p" + std::to_string(1000 + i) + ".BMP");
    const int variant = 20 + int(i) % 7;
    EXPECT_EQ(bmpSize(out / names[i]), std::make_pair(8 + 2 * variant, 6 + 2 * variant)) << names[i];
  }
  return names.size();
}

// Polls until the folder holds enough entries, hidden ones included, so the count is no exact
// number of finished pictures. After 60 seconds it returns without failing and leaves the verdict
// to the caller's checks.
void waitForFiles(const fs::path& folder, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    std::size_t seen = 0;
    // The forms taking an error code are used because the tool changes the folder while it is
    // being listed; an error just ends this round.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) ++seen;
    if (seen >= count) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST_F(Ztxconvert, StopSignalsFinishThePicturesUnderWayAndLeaveOnlyWholeFiles) {
  constexpr int kPictures = 300;
  std::vector<std::string> arguments{"-t", "bmp", "-j", "2", "-o", at("out")};
  for (const std::string& path : manyPictures([&](const std::string& r) { return at(r); }, kPictures))
    arguments.push_back(path);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    // Each signal starts with an empty folder. Files of the previous round would push the new ones
    // to numbered names and break the check on order.
    fs::remove_all(at("out"));
    fs::create_directory(at("out"));
    const fs::path out = logs_.path() / "out.txt", err = logs_.path() / "err.txt";
    const pid_t pid = start(ZTXCONVERT, arguments, out, err);
    // Must hold before kill(), for which a pid of -1 means every process the user may signal.
    ASSERT_GT(pid, 0);
    waitForFiles(at("out"), 3);
    kill(pid, signal);
    const ToolRun r = finish(pid, out, err);
    // A stopped run reports 128 plus the signal number: 130 for SIGINT, 143 for SIGTERM and 129
    // for SIGHUP. Zero is accepted because a fast machine may finish all the pictures first.
    ASSERT_TRUE(r.status == 0 || r.status == 128 + signal) << r.status << " " << r.err;
    const std::size_t placed = expectOnlyWholePicturesInOrder(at("out"));
    if (r.status == 0) {
      EXPECT_EQ(placed, std::size_t(kPictures)) << "finished before the signal arrived";
    } else {
      // Pictures not reached count as skipped, so the report must agree with the folder: 40 files
      // placed means 260 skipped.
      EXPECT_NE(r.out.find(std::to_string(placed) + " converted, 0 failed, " + std::to_string(kPictures - placed) +
                           " skipped"),
                std::string::npos)
          << r.out;
    }
  }
}

TEST_F(Ztxconvert, AClosedPipeStopsTheRunLikeCtrlC) {
  // ztxconvert ... | head -1: the reader goes after one line.
  constexpr int kPictures = 300;
  std::vector<std::string> arguments{"-t", "bmp", "-j", "2", "-o", at("out")};
  for (const std::string& path : manyPictures([&](const std::string& r) { return at(r); }, kPictures))
    arguments.push_back(path);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const fs::path err = logs_.path() / "err.txt";
  // With the pipe's write end given as standard output, start() does not open the log path at all.
  const pid_t pid = start(ZTXCONVERT, arguments, logs_.path() / "unused.txt", err, nullptr, pipeEnds[1]);
  // The test's own copy of the write end has to go, or the read loop below would wait forever
  // should the tool exit without printing a line.
  close(pipeEnds[1]);
  char first = 0;
  while (read(pipeEnds[0], &first, 1) == 1 && first != '\n') {
  }
  close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal instead of stopping";
  EXPECT_TRUE(WEXITSTATUS(status) == 128 + SIGPIPE || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
  expectOnlyWholePicturesInOrder(at("out"));
}

// A scratch folder as a run leaves it: a lock file, a finished picture and an unfinished one.
void leaveScratchSpace(const fs::path& folder, const std::string& token, const std::vector<uint8_t>& picture) {
  // The scratch folder and its lock file share a token and lie side by side in the output folder.
  // Inside, the numbered folder ending in .done holds a finished picture, and the one without the
  // ending holds a BMP that breaks off after a few bytes.
  const fs::path scratch = folder / (".ztxconvert-" + token);
  fs::create_directories(scratch / "0.done");
  fs::create_directories(scratch / "1");
  oz::test::writeFile(scratch / "0.done" / "kept.BMP", picture);
  oz::test::writeFile(scratch / "1" / "p.ZTX.BMP", {'B', 'M', 'h', 'a', 'l', 'f'});
  oz::test::writeFile(folder / (".ztxconvert-" + token + ".lock"), {});
}

TEST_F(Ztxconvert, AnotherRunsScratchSpaceIsNeverInputAndAStoppedRunsIsRecovered) {
  writePicture(at("in/a.ZTX"), 0);
  ASSERT_EQ(run({"-t", "bmp", "-o", at("made"), at("in/a.ZTX")}).status, 0);
  const std::vector<uint8_t> whole = oz::test::readFile(at("made/a.BMP"));
  // A live run converting into the walked folder itself: its lock is held.
  leaveScratchSpace(at("in"), "live", whole);
  const int held = open(at("in/.ztxconvert-live.lock").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  // The lock is what marks the scratch space as in use, so holding it lets the test play the part
  // of a run still at work.
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  // One operand is a file inside the scratch space and the other is the scratch folder itself,
  // hence the two skipped inputs.
  const ToolRun named = run({"-t", "bmp", at("in/.ztxconvert-live/1/p.ZTX.BMP"), at("in/.ztxconvert-live")});
  EXPECT_EQ(named.status, 1);
  EXPECT_NE(named.out.find("0 converted, 0 failed, 2 skipped"), std::string::npos) << named.out;
  EXPECT_NE(named.err.find("it is scratch space of a ztxconvert run, not input"), std::string::npos) << named.err;

  const ToolRun second = run({"-r", "-t", "bmp", at("in")});
  EXPECT_EQ(second.status, 0) << second.err;
  // The unfinished p.ZTX.BMP has ztx in its path and would be picked up by the walk; a count of
  // one shows that the walk stayed out of the scratch space.
  EXPECT_NE(second.out.find("1 converted, 0 failed, 0 skipped"), std::string::npos) << second.out;
  EXPECT_TRUE(fs::exists(at("in/.ztxconvert-live/1/p.ZTX.BMP"))) << "a live run's scratch space stays as it is";

  // The run ends without cleaning up (killed): the next run there recovers what it finished.
  close(held);
  const ToolRun third = run({"-r", "-t", "bmp", at("in")});
  EXPECT_EQ(third.status, 0) << third.err;
  EXPECT_NE(third.err.find("recovered " + at("in/kept.BMP").string() + ", which a stopped run had finished"),
            std::string::npos)
      << third.err;
  EXPECT_NE(third.err.find("removed 1 unfinished pictures of a stopped run"), std::string::npos) << third.err;
  // The second run made a.BMP and the third a_01.BMP. The listing includes hidden names, so it
  // also proves that the scratch folder and its lock file are gone.
  EXPECT_EQ(namesIn(at("in")), (std::vector<std::string>{"a.BMP", "a.ZTX", "a_01.BMP", "kept.BMP"}));
  EXPECT_EQ(oz::test::readFile(at("in/kept.BMP")), whole);
}

TEST_F(Ztxconvert, ARunKilledAnywhereIsCompletedByTheNextRun) {
  constexpr int kPictures = 120;
  std::vector<std::string> arguments{"-t", "bmp", "-j", "2", "-o", at("out")};
  for (const std::string& path : manyPictures([&](const std::string& r) { return at(r); }, kPictures))
    arguments.push_back(path);
  fs::create_directory(at("out"));
  const fs::path out = logs_.path() / "out.txt", err = logs_.path() / "err.txt";
  const pid_t pid = start(ZTXCONVERT, arguments, out, err);
  waitForFiles(at("out"), 6);
  // SIGKILL cannot be caught, so the tool gets no chance to tidy up and may leave scratch space of
  // any kind.
  kill(pid, SIGKILL);
  finish(pid, out, err);

  // Again with --skip-existing: what the killed run placed or finished is not made twice.
  arguments.insert(arguments.begin(), "--skip-existing");
  const ToolRun again = run(arguments);
  EXPECT_EQ(again.status, 0) << again.err;
  std::vector<std::string> names = namesIn(at("out"));
  // Exactly one file per source: a picture converted a second time would get a numbered name and
  // raise the count above 120.
  EXPECT_EQ(names.size(), std::size_t(kPictures)) << again.err;
  for (const std::string& name : names) {
    // The picture's index is read back from its name, so p1005.BMP gives 5 and therefore variant
    // 25.
    const int i = std::stoi(name.substr(1, 4)) - 1000;
    const int variant = 20 + i % 7;
    EXPECT_EQ(bmpSize(at("out") / name), std::make_pair(8 + 2 * variant, 6 + 2 * variant)) << name;
  }
}

TEST_F(Ztxconvert, SkipExistingImportsOnlyNewPictures) {
  for (int i = 0; i < 3; ++i) writePicture(at("card/p" + std::to_string(i) + ".ZTX"), i);
  const ToolRun first = run({"--skip-existing", "-r", "-o", at("archive"), at("card")});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("3 converted, 0 failed, 0 skipped, 0 already there"), std::string::npos) << first.out;
  const ToolRun second = run({"--skip-existing", "-r", "-o", at("archive"), at("card")});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("0 converted, 0 failed, 0 skipped, 3 already there"), std::string::npos) << second.out;
  EXPECT_EQ(namesIn(at("archive")), (std::vector<std::string>{"p0.JPG", "p1.JPG", "p2.JPG"}));

  // A new picture arrives; a file of the right name with another time is not the picture.
  writePicture(at("card/p3.ZTX"), 3);
  // Moving the time by two seconds breaks the match between p1.JPG and its source, although name
  // and content are unchanged.
  fs::last_write_time(at("archive/p1.JPG"), fs::last_write_time(at("archive/p1.JPG")) + std::chrono::seconds(2));
  const ToolRun third = run({"--skip-existing", "-r", "-o", at("archive"), at("card")});
  // p0 and p2 are recognised as already there. p3 is new and p1 no longer matches, so two are
  // converted, p1 under a numbered name because the old file is kept.
  EXPECT_NE(third.out.find("2 converted, 0 failed, 0 skipped, 2 already there"), std::string::npos) << third.out;
  EXPECT_EQ(namesIn(at("archive")), (std::vector<std::string>{"p0.JPG", "p1.JPG", "p1_01.JPG", "p2.JPG", "p3.JPG"}));
}

#ifndef OZ_NO_ADDRESS_LIMIT
TEST_F(Ztxconvert, AHugeFileTakesNoMoreMemoryThanItsPicture) {
  // A real picture followed by a gigabyte (sparse on disk), four at a time, under an
  // address-space limit far below one such file.
  std::vector<std::string> arguments{"-j", "4", "-o", at("out")};
  for (int i = 0; i < 4; ++i) {
    const fs::path path = at("in/huge" + std::to_string(i) + ".ZTX");
    writePicture(path, i);
    // Extending the file leaves the picture intact at its start and fills the rest with zeros.
    fs::resize_file(path, uint64_t(1) << 30);
    arguments.push_back(path.string());
  }
  const fs::path out = logs_.path() / "out.txt", err = logs_.path() / "err.txt";
  const pid_t pid = start(ZTXCONVERT, arguments, out, err, [] {
    // The limit is 768 MiB for both the soft and the hard value, less than one file of 1 GiB. It
    // is set in the child and survives the exec, so the test process itself is not limited.
    const rlimit limit{768u << 20, 768u << 20};
    setrlimit(RLIMIT_AS, &limit);
  });
  const ToolRun r = finish(pid, out, err);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(namesIn(at("out")).size(), 4u);
}
#endif

TEST_F(Ztxconvert, WorkersFollowTheProcessorsTheProcessMayUse) {
  for (int i = 0; i < 4; ++i) writePicture(at("in/p" + std::to_string(i) + ".ZTX"), i);
  const fs::path out = logs_.path() / "out.txt", err = logs_.path() / "err.txt";
  const pid_t pid = start(ZTXCONVERT, {"-v", "-r", "-o", at("out"), at("in")}, out, err, [] {
    cpu_set_t one;
    CPU_ZERO(&one);
    // Pins the child to the processor it is running on, which is certain to be one it may use; a
    // fixed number might not be.
    CPU_SET(std::size_t(sched_getcpu()), &one);
    sched_setaffinity(0, sizeof one, &one);
  });
  const ToolRun r = finish(pid, out, err);
  EXPECT_EQ(r.status, 0) << r.err;
  // No -j is given, so the number of workers has to come from the affinity mask: one, although
  // four pictures are waiting.
  EXPECT_NE(r.err.find("4 pictures, 1 at a time"), std::string::npos) << r.err;
}

// A photo without noise (which the converter's noise filter would take away): gradients,
// flat patches and hard edges.
std::vector<uint8_t> smoothPhoto(int width, int height) {
  std::vector<uint8_t> rgb(std::size_t(width) * std::size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
      // The gradients stay within a byte: red runs from 60 to below 210, green from 50 to below
      // 190, and blue falls from 170 without reaching 70. The two patches below then replace them
      // with flat colours and hard edges.
      p[0] = uint8_t(60 + 150 * x / width);
      p[1] = uint8_t(50 + 140 * y / height);
      p[2] = uint8_t(170 - 100 * (x + y) / (width + height));
      if (x > width / 3 && x < width / 2 && y > height / 4) p[0] = p[1] = p[2] = 30;
      if (x > 2 * width / 3 && y < height / 3) p[0] = 220, p[1] = 200, p[2] = 60;
    }
  return rgb;
}

void writePpm(const fs::path& path, int width, int height, const std::vector<uint8_t>& rgb) {
  // The header of a binary PPM: format, size and highest sample value, after which the RGB bytes
  // follow without row padding.
  const std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<uint8_t> bytes(head.begin(), head.end());
  bytes.insert(bytes.end(), rgb.begin(), rgb.end());
  oz::test::writeFile(path, bytes);
}

// PSNR of a converted BMP file (bottom-up, B,G,R, rows padded to four bytes) against a photo.
double psnrOf(const fs::path& bmp, int width, int height, const std::vector<uint8_t>& rgb) {
  const std::vector<uint8_t> bytes = oz::test::readFile(bmp);
  // Rows are rounded up to a multiple of four bytes: a width of 5 needs 15 and takes 16, while 96
  // needs 288 and takes no padding.
  const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
  EXPECT_EQ(bytes.size(), 54 + stride * std::size_t(height));
  // The expectation above records the failure but does not stop the function, so this return keeps
  // the loops from reading past the end of a short file.
  if (bytes.size() != 54 + stride * std::size_t(height)) return 0;
  double squares = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        const double written =
            bytes[54 + std::size_t(height - 1 - y) * stride + std::size_t(x) * 3 + std::size_t(2 - c)];
        const double d = written - rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)];
        squares += d * d;
      }
  // The lower bound of 1 avoids dividing by zero for identical pictures. For 96 x 64 pixels it
  // caps the result at about 90.8 dB.
  return 10 * std::log10(255.0 * 255.0 * double(rgb.size()) / std::max(squares, 1.0));
}

TEST_F(Ztxconvert, ZtxmakeSaysHowItIsUsedAndRefusesSizesTheConverterRefuses) {
  const ToolRun help = run({"--help"}, ZTXMAKE);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: ztxmake", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--natural"), std::string::npos);
  const ToolRun version = run({"--version"}, ZTXMAKE);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("ztxmake ", 0), 0u) << version.out;
  // A usage error ends ztxmake with status 2; the refused sizes below end it with 1.
  EXPECT_EQ(run({"--bogus", "x.ppm"}, ZTXMAKE).status, 2);

  const struct {
    int width, height;
    const char* refusal;  // null: made
  } sizes[] = {
      {3, 6, "is too small for the converter, which needs at least 4 x 4"},
      {6, 2, "is too small for the converter, which needs at least 4 x 4"},
      {5, 7, "the converter cannot take a picture whose width and height (5 x 7) are both odd"},
      {5, 6, nullptr},
      {4, 4, nullptr},
  };
  for (const auto& c : sizes) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const fs::path photo = at("photo.ppm"), made = at("made.ZTX");
    // Removes the result of the previous size, so that the existence check speaks for this run
    // alone.
    fs::remove(made);
    writePpm(photo, c.width, c.height, smoothPhoto(c.width, c.height));
    const ToolRun r = run({"-o", made.string(), photo.string()}, ZTXMAKE);
    if (c.refusal) {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(made));
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      // Closes the circle: each size that ztxmake accepts, including 5 x 6 with one odd side, must
      // also get through the converter.
      EXPECT_EQ(run({"-q", made.string()}).status, 0) << "the converter takes what ztxmake makes";
    }
  }
}

TEST_F(Ztxconvert, NaturalPicturesConvertBackCloseToThePhoto) {
  constexpr int kWidth = 96, kHeight = 64;
  const std::vector<uint8_t> rgb = smoothPhoto(kWidth, kHeight);
  writePpm(at("photo.ppm"), kWidth, kHeight, rgb);
  const ToolRun plain = run({"-o", at("plain.ZTX").string(), at("photo.ppm").string()}, ZTXMAKE);
  const ToolRun natural = run({"--natural", "-o", at("natural.ZTX").string(), at("photo.ppm").string()}, ZTXMAKE);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(natural.status, 0) << natural.err;
  EXPECT_NE(natural.out.find("natural.ZTX: converts back at "), std::string::npos) << natural.out;
  ASSERT_EQ(run({"-q", "-t", "bmp", "-o", at("out"), at("plain.ZTX"), at("natural.ZTX")}).status, 0);
  const double before = psnrOf(at("out/plain.BMP"), kWidth, kHeight, rgb);
  const double after = psnrOf(at("out/natural.BMP"), kWidth, kHeight, rgb);
  // A small, smooth photo is the hard case: the converter's gain in the shadows makes the
  // compression's steps show. Photos of the samples' kind come back at 26 to 28 dB.
  EXPECT_GE(after, 18.0) << "plain: " << before;
  // Six decibels more means about a quarter of the squared error, so the option has to bring a
  // clear gain and not merely a measurable one.
  EXPECT_GE(after, before + 6.0);
}

TEST_F(Ztxconvert, LoaderWritesThroughTheSharedLibraryWhatTheConverterWrites) {
  writePicture(at("in/l1.ZTX"), 3);
  writePicture(at("in/l2.ZTX"), 4);
  for (const char* folder : {"viaLoader", "viaConverter"}) fs::create_directory(at(folder));
  // The missing file stands between two good ones, so the listing below also shows that the loader
  // carries on after a failure.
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

  // A library that cannot be loaded ends the loader with status 2, as does the value 1 where the
  // successful call above passes 2. Status 1 is left for files that failed.
  EXPECT_EQ(run({at("no-such-library.so").string(), at("viaLoader"), "2", at("in/l1.ZTX")}, ZTXLOAD).status, 2);
  EXPECT_EQ(run({OZIMAGE_LIBRARY, at("viaLoader"), "1", at("in/l1.ZTX")}, ZTXLOAD).status, 2);
}

}  // namespace
