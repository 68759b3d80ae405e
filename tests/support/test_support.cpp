/*
 * Gives tests a scratch folder of their own and moves whole files between disk and byte vectors.
 * The folder exists from construction to destruction, and its contents go with it. File errors are
 * thrown as exceptions, so a test cannot go on with half its data.
 */
#include "test_support.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace oz::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate =
        fs::temp_directory_path() / ("oztest-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    // False means that the name is already taken; the counter has moved on, so the next attempt
    // tries another. Other failures throw.
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch folder");
}

TempDir::~TempDir() {
  // With an error code remove_all reports instead of throwing; an exception leaving a destructor
  // would end the program.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::folder() const {
  std::string s = path_.string();
#ifdef _WIN32
  s += '\\';
#else
  s += '/';
#endif
  return s;
}

std::vector<std::string> TempDir::fileNames() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
  // The system lists a folder in no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace oz::test
