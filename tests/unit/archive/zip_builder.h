#pragma once

// Writes small ZIP archives for tests, with every header field under the
// test's control, including the wrong values of damaged archives. Follows
// the local header, central directory and end-of-central-directory layouts
// of PKWARE APPNOTE.TXT (sections 4.3.7, 4.3.12 and 4.3.16).

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace updater::testing {

/// The MS-DOS date field of a calendar date.
constexpr std::uint16_t DosDate(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

/// The MS-DOS time field of a time of day (seconds in steps of 2).
constexpr std::uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) |
                                    (second / 2));
}

struct ZipEntry {
  std::string name;
  std::string data;  // the uncompressed content
  int method = 0;    // 0 stored, 8 deflated; others store `data` as it is
  std::uint16_t flag = 0;
  std::uint16_t date = DosDate(2021, 6, 15);
  std::uint16_t time = DosTime(13, 45, 30);
  std::string comment;
  std::uint16_t internal_attributes = 0;
  // Overrides for damaged archives; both headers carry them.
  std::optional<std::uint32_t> crc;
  std::optional<std::uint32_t> uncompressed_size;
  std::optional<std::string> compressed;  // bytes stored as the entry's data
  // Encrypts the data with the traditional PKWARE cipher and sets bit 0.
  std::optional<std::string> password;
};

/// An archive's bytes and where its parts begin, for damaging them.
struct BuiltZip {
  std::string bytes;
  std::vector<std::size_t> local_offsets;
  std::vector<std::size_t> central_offsets;
};

/// Raw deflate (no zlib header), as ZIP method 8 stores it.
inline std::string Deflate(const std::string& data) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8,
               Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

inline std::uint32_t Crc32(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uInt>(data.size())));
}

/// The CRC-32 of the data as the listing writes it.
inline std::string CrcText(const std::string& data) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(Crc32(data)));
  return text;
}

namespace zip_detail {

// The traditional PKWARE stream cipher (APPNOTE.TXT, section 6.1).
class ZipCrypto {
 public:
  explicit ZipCrypto(const std::string& password) {
    for (const char c : password) {
      Update(static_cast<unsigned char>(c));
    }
  }
  unsigned char Encrypt(unsigned char plain) {
    const std::uint32_t temp = (keys_[2] | 2) & 0xFFFF;
    const auto mask = static_cast<unsigned char>((temp * (temp ^ 1)) >> 8);
    Update(plain);
    return plain ^ mask;
  }

 private:
  static std::uint32_t CrcByte(std::uint32_t crc, unsigned char b) {
    return static_cast<std::uint32_t>(get_crc_table()[(crc ^ b) & 0xFF]) ^
           (crc >> 8);
  }
  void Update(unsigned char c) {
    keys_[0] = CrcByte(keys_[0], c);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813 + 1;
    keys_[2] = CrcByte(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
  }
  std::uint32_t keys_[3] = {0x12345678, 0x23456789, 0x34567890};
};

// The 12-byte encryption header (its last byte checks the password against
// the CRC's high byte) followed by the encrypted data.
inline std::string Encrypt(const std::string& data,
                           const std::string& password,
                           std::uint32_t crc) {
  ZipCrypto cipher(password);
  std::string out;
  for (int i = 0; i < 11; ++i) {
    out +=
        static_cast<char>(cipher.Encrypt(static_cast<unsigned char>(i * 37)));
  }
  out +=
      static_cast<char>(cipher.Encrypt(static_cast<unsigned char>(crc >> 24)));
  for (const char c : data) {
    out += static_cast<char>(cipher.Encrypt(static_cast<unsigned char>(c)));
  }
  return out;
}
inline void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
}  // namespace zip_detail

inline BuiltZip BuildZip(const std::vector<ZipEntry>& entries,
                         const std::string& archive_comment = "") {
  using zip_detail::Put16;
  using zip_detail::Put32;
  BuiltZip zip;
  std::string central;
  for (const ZipEntry& e : entries) {
    const std::uint32_t crc = e.crc.value_or(Crc32(e.data));
    std::string data = e.compressed.has_value() ? *e.compressed
                       : e.method == 8          ? Deflate(e.data)
                                                : e.data;
    std::uint16_t flag = e.flag;
    if (e.password.has_value()) {
      data = zip_detail::Encrypt(data, *e.password, crc);
      flag |= 1;
    }
    const std::uint32_t size =
        e.uncompressed_size.value_or(static_cast<std::uint32_t>(e.data.size()));
    const auto offset = static_cast<std::uint32_t>(zip.bytes.size());
    zip.local_offsets.push_back(zip.bytes.size());

    std::string& local = zip.bytes;
    Put32(local, 0x04034b50);
    Put16(local, 20);
    Put16(local, flag);
    Put16(local, static_cast<std::uint32_t>(e.method));
    Put16(local, e.time);
    Put16(local, e.date);
    Put32(local, crc);
    Put32(local, static_cast<std::uint32_t>(data.size()));
    Put32(local, size);
    Put16(local, static_cast<std::uint32_t>(e.name.size()));
    Put16(local, 0);
    local += e.name;
    local += data;

    zip.central_offsets.push_back(central.size());
    Put32(central, 0x02014b50);
    Put16(central, 20);
    Put16(central, 20);
    Put16(central, flag);
    Put16(central, static_cast<std::uint32_t>(e.method));
    Put16(central, e.time);
    Put16(central, e.date);
    Put32(central, crc);
    Put32(central, static_cast<std::uint32_t>(data.size()));
    Put32(central, size);
    Put16(central, static_cast<std::uint32_t>(e.name.size()));
    Put16(central, 0);
    Put16(central, static_cast<std::uint32_t>(e.comment.size()));
    Put16(central, 0);
    Put16(central, e.internal_attributes);
    Put32(central, 0);
    Put32(central, offset);
    central += e.name;
    central += e.comment;
  }
  const std::size_t central_start = zip.bytes.size();
  for (std::size_t& o : zip.central_offsets) {
    o += central_start;
  }
  zip.bytes += central;
  Put32(zip.bytes, 0x06054b50);
  Put16(zip.bytes, 0);
  Put16(zip.bytes, 0);
  Put16(zip.bytes, static_cast<std::uint32_t>(entries.size()));
  Put16(zip.bytes, static_cast<std::uint32_t>(entries.size()));
  Put32(zip.bytes, static_cast<std::uint32_t>(central.size()));
  Put32(zip.bytes, static_cast<std::uint32_t>(central_start));
  Put16(zip.bytes, static_cast<std::uint32_t>(archive_comment.size()));
  zip.bytes += archive_comment;
  return zip;
}

/// A stored entry with the given name and content.
inline ZipEntry Stored(std::string name, std::string data) {
  ZipEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

/// A deflated entry with the given name and content.
inline ZipEntry Deflated(std::string name, std::string data) {
  ZipEntry e = Stored(std::move(name), std::move(data));
  e.method = 8;
  return e;
}

}  // namespace updater::testing
