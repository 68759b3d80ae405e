// Makes camera handhelds for the tests that run the conduit under Wine, and what those
// tests compare with, natively:
//   make_test_handheld OUT.PDB [--name DB] [--reference DIR] [--after-delete FILE.PDB] SPEC...
//     SPEC is NAME[:STATUS[:WIDTHxHEIGHT[:cut]]] (status 1, 64 x 48 unless given; "cut"
//     takes the last byte off the group's last data record, a damaged group); the pictures
//     are synthetic photos taken one second apart. --reference converts every picture
//     whose status is not 0 into DIR as the native build does; --after-delete writes the
//     database as a sync that converts and deletes them all leaves it.
//   make_test_handheld --dump FILE.PDB
//     prints the database as our reader sees it, in the form of pdb_dump.pl.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ozcore/picture_header.hpp"
#include "ozimage/picture_converter.hpp"
#include "palm_database.hpp"
#include "picture_database.hpp"

namespace {

int dump(const std::string& path) {
  const oz::palmdb::ParseResult read = oz::palmdb::readDatabaseFile(path);
  if (!read.database) {
    std::fprintf(stderr, "make_test_handheld: %s\n", read.problem.c_str());
    return 1;
  }
  const oz::palmdb::Database& db = *read.database;
  std::printf("name %s\ntype %.4s\ncreator %.4s\nrecords %zu\n", db.name.c_str(), db.type.data(), db.creator.data(),
              db.records.size());
  for (const oz::palmdb::Record& r : db.records) {
    std::printf("record %u %u ", unsigned(r.uniqueId), unsigned(r.attributes));
    for (uint8_t b : r.data) std::printf("%02x", b);
    std::printf("\n");
  }
  return 0;
}

bool convertReference(const oz::camera::PictureGroup& group, const std::string& folder) {
  const std::vector<uint16_t> chunks = oz::camera::handheldChunkSizes(group.encoded.data.size());
  const std::vector<uint8_t> record = oz::camera::handheldHeaderRecord(group.info, group.encoded, chunks);
  const oz::PictureHeader header = oz::pictureHeaderFromRecord(record.data(), record.size(), oz::kHandheldHeaderBytes);
  oz::PictureConverter library;
  if (library.open(group.name.c_str(), folder.c_str(), 2, header.data()) != 0) return false;
  std::size_t at = 0;
  for (uint16_t size : chunks) {
    if (library.addChunk(group.encoded.data.data() + at, size) != 0) return false;
    at += size;
  }
  return library.close(nullptr, 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--dump") return dump(argv[2]);
  if (argc < 2) return 2;
  const std::string out = argv[1];
  std::string name = "ZentrixDB", reference, afterDelete;
  std::vector<std::string> descriptions;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--name" || arg == "--reference" || arg == "--after-delete") && i + 1 < argc) {
      (arg == "--name" ? name : arg == "--reference" ? reference : afterDelete) = argv[++i];
    } else {
      descriptions.push_back(arg);
    }
  }
  if (!reference.empty()) std::filesystem::create_directories(reference);
  oz::palmdb::Database db = oz::camera::newPictureDatabase(name);
  oz::palmdb::Database kept = db;
  uint8_t second = 10;
  for (const std::string& description : descriptions) {
    const std::string::size_type colon = description.find(':');
    const std::string picture = description.substr(0, colon);
    int status = 1, width = 64, height = 48;
    char damage[8] = "";
    if (colon != std::string::npos)
      std::sscanf(description.c_str() + colon + 1, "%d:%dx%d:%7s", &status, &width, &height, damage);
    oz::camera::PictureGroup group = oz::camera::syntheticPictureGroup(
        picture, uint16_t(width), uint16_t(height), second, oz::camera::CaptureTime{2001, 5, 20, 10, 11, second});
    ++second;
    group.status = uint8_t(status);
    const std::size_t first = db.records.size();
    oz::camera::appendPictureGroup(db, group);
    if (std::string(damage) == "cut") db.records.back().data.pop_back();
    if (status == 0)
      kept.records.insert(kept.records.end(), db.records.begin() + std::ptrdiff_t(first), db.records.end());
    if (status != 0 && !reference.empty() && !convertReference(group, reference + "/")) {
      std::fprintf(stderr, "make_test_handheld: cannot convert %s\n", picture.c_str());
      return 1;
    }
  }
  kept.uniqueIdSeed = db.uniqueIdSeed;
  std::string problem = oz::palmdb::writeDatabaseFile(out, db);
  if (problem.empty() && !afterDelete.empty()) problem = oz::palmdb::writeDatabaseFile(afterDelete, kept);
  if (!problem.empty()) {
    std::fprintf(stderr, "make_test_handheld: %s\n", problem.c_str());
    return 1;
  }
  return 0;
}
