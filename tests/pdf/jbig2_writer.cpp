#include "jbig2_writer.h"

#include <cstdint>

namespace quillet::test {
namespace {

// Probability estimation table of the MQ coder: Qe, next index after MPS, after LPS, MPS switch.
struct QeEntry {
  uint32_t qe;
  uint8_t nmps, nlps, swap;
};
constexpr QeEntry kQe[47] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
};

struct Context {
  uint8_t index = 0;
  uint8_t mps = 0;
};

class MqEncoder {
 public:
  MqEncoder() : bytes_(1, 0) {}  // bytes_[0] stands for the byte before the stream; dropped at the end

  void Encode(int bit, Context& cx) {
    const QeEntry& e = kQe[cx.index];
    a_ -= e.qe;
    if (bit == cx.mps) {
      if (a_ & 0x8000) {
        c_ += e.qe;
        return;
      }
      if (a_ < e.qe)
        a_ = e.qe;
      else
        c_ += e.qe;
      cx.index = e.nmps;
    } else {
      if (a_ < e.qe)
        c_ += e.qe;
      else
        a_ = e.qe;
      if (e.swap) cx.mps ^= 1;
      cx.index = e.nlps;
    }
    Renormalise();
  }

  std::string Finish() {
    const uint32_t top = c_ + a_;
    c_ |= 0xFFFF;
    if (c_ >= top) c_ -= 0x8000;
    c_ <<= ct_;
    ByteOut();
    c_ <<= ct_;
    ByteOut();
    if (bytes_.back() != 0xFF) bytes_.push_back(0xFF);
    bytes_.push_back(0xAC);
    return std::string(bytes_.begin() + 1, bytes_.end());
  }

 private:
  void Renormalise() {
    do {
      a_ <<= 1;
      c_ <<= 1;
      if (--ct_ == 0) ByteOut();
    } while (!(a_ & 0x8000));
  }

  void ByteOut() {
    if (bytes_.back() == 0xFF) return Emit(7);
    if (c_ < 0x8000000) return Emit(8);
    if (++bytes_.back() == 0xFF) {
      c_ &= 0x7FFFFFF;
      return Emit(7);
    }
    Emit(8);
  }

  // After a 0xFF byte only seven bits go out (bit stuffing).
  void Emit(int bits) {
    const int shift = bits == 8 ? 19 : 20;
    bytes_.push_back(static_cast<uint8_t>(c_ >> shift));
    c_ &= (1u << shift) - 1;
    ct_ = bits;
  }

  uint32_t a_ = 0x8000;
  uint32_t c_ = 0;
  int ct_ = 12;
  std::vector<uint8_t> bytes_;
};

void Put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

// Segment header: number, type (page association one byte), no referred segments, page 1.
void PutSegment(std::string& out, uint32_t number, uint8_t type, const std::string& data) {
  Put32(out, number);
  out += char(type);
  out += '\0';
  out += '\1';
  Put32(out, uint32_t(data.size()));
  out += data;
}

}  // namespace

std::string EncodeJbig2(const std::vector<std::vector<bool>>& rows, int scale) {
  const int height = int(rows.size()) * scale;
  const int width = rows.empty() ? 0 : int(rows[0].size()) * scale;
  auto pixel = [&](int x, int y) -> uint32_t {
    if (x < 0 || y < 0 || x >= width) return 0;
    return rows[y / scale][x / scale] ? 1 : 0;
  };

  // Template 0 with the nominal adaptive pixels (3,-1), (-3,-1), (2,-2), (-2,-2): the sixteen
  // neighbours below. The numbering of contexts is ours; only which neighbours count must agree.
  std::vector<Context> contexts(1 << 16);
  MqEncoder coder;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t cx = 0;
      for (int dx = -2; dx <= 2; ++dx) cx = (cx << 1) | pixel(x + dx, y - 2);
      for (int dx = -3; dx <= 3; ++dx) cx = (cx << 1) | pixel(x + dx, y - 1);
      for (int dx = -4; dx <= -1; ++dx) cx = (cx << 1) | pixel(x + dx, y);
      coder.Encode(int(pixel(x, y)), contexts[cx]);
    }
  }

  std::string page;
  Put32(page, uint32_t(width));
  Put32(page, uint32_t(height));
  Put32(page, 0);
  Put32(page, 0);
  page += '\1';  // eventually lossless, default pixel white
  page += std::string(2, '\0');

  std::string region;
  Put32(region, uint32_t(width));
  Put32(region, uint32_t(height));
  Put32(region, 0);
  Put32(region, 0);
  region += '\0';                                                // combination operator OR
  region += '\0';                                                // arithmetic, template 0, TPGDON off
  region += std::string("\x03\xff\xfd\xff\x02\xfe\xfe\xfe", 8);  // nominal adaptive pixels
  region += coder.Finish();

  std::string file("\x97JB2\r\n\x1a\n", 8);
  file += '\1';  // sequential organisation, page count known
  Put32(file, 1);
  PutSegment(file, 0, 48, page);    // page information
  PutSegment(file, 1, 38, region);  // immediate generic region
  PutSegment(file, 2, 49, "");      // end of page
  return file;
}

}  // namespace quillet::test
