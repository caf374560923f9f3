/*
 * Builds a ZIP archive in memory, storing each content as it is. One pass over the entries writes
 * every local header and its data to the archive while collecting the matching directory records
 * in a second string. The directory is then appended, followed by an end record that tells a
 * reader where it starts.
 */
#include "zip_builder.h"

#include <zlib.h>

#include <cstdint>

namespace pelko::emulator {
namespace {

constexpr uint16_t kVersion = 20;
constexpr uint16_t kDate1980 = (0 << 9) | (1 << 5) | 1;  // 1980-01-01, the format's epoch

void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

// Low half first, as the format is little-endian: 0x04034b50 comes out as the bytes 50 4b 03 04.
void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// The fields local and central headers share, from "version needed" to the extra length.
void PutCommon(std::string& out, uint32_t crc, uint32_t size, const std::string& name) {
  Put16(out, kVersion);
  Put16(out, 0);  // flags
  Put16(out, 0);  // stored
  Put16(out, 0);  // time
  Put16(out, kDate1980);
  Put32(out, crc);
  // Compressed and uncompressed size, equal because nothing is compressed.
  Put32(out, size);
  Put32(out, size);
  Put16(out, static_cast<uint16_t>(name.size()));
  Put16(out, 0);  // extra
}

}  // namespace

std::string BuildZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string archive;
  std::string central;
  for (const auto& [name, content] : entries) {
    auto crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                                           static_cast<uInt>(content.size())));
    auto size = static_cast<uint32_t>(content.size());
    // Taken before the header is appended, because the directory must point at the entry's local
    // header. That header is 30 bytes plus the name, so after a first entry "a" holding "hi" the
    // second offset is 33.
    auto offset = static_cast<uint32_t>(archive.size());

    Put32(archive, 0x04034b50);
    PutCommon(archive, crc, size, name);
    archive += name;
    archive += content;

    Put32(central, 0x02014b50);
    Put16(central, kVersion);  // made by
    PutCommon(central, crc, size, name);
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, 0);  // external attributes
    Put32(central, offset);
    central += name;
  }
  // Must be read before the directory is appended, while the archive's end is still the
  // directory's start.
  auto centralOffset = static_cast<uint32_t>(archive.size());
  archive += central;
  Put32(archive, 0x06054b50);
  Put16(archive, 0);
  Put16(archive, 0);
  Put16(archive, static_cast<uint16_t>(entries.size()));
  Put16(archive, static_cast<uint16_t>(entries.size()));
  Put32(archive, static_cast<uint32_t>(central.size()));
  Put32(archive, centralOffset);
  Put16(archive, 0);
  return archive;
}

}  // namespace pelko::emulator
