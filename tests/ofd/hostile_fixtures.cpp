/*
 * Builds invoices that are expensive or awkward to open: huge overlapping shapes, large or
 * repeated pictures, very long paths and texts, and a page whose declared size is false. The
 * builders change some of an invoice's parts and pass them to MakeInvoice, except that the false
 * size is patched into the finished zip. Grey pictures are encoded here from scratch, through a
 * small deflate writer, checksums and PNG chunks, so that a large picture takes up little space in
 * the package.
 */
#include "hostile_fixtures.h"

#include <cstdint>
#include <string>

#include "ofd_fixtures.h"

namespace quillet::fixtures {
namespace {

const char* kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

// The objects are inserted as they are, so they must be well-formed XML; their ofd prefix is bound
// by the namespace on the root element.
std::string PageXml(const std::string& layerObjects) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:Page ") + kNs +
         "><ofd:Area><ofd:PhysicalBox>0 0 210 140</ofd:PhysicalBox></ofd:Area><ofd:Content><ofd:Layer ID=\"60\">" +
         layerObjects + "</ofd:Layer></ofd:Content></ofd:Page>";
}

// A zigzag between (0, 0) and (reach, reach): long edges over one another, or a short scribble.
std::string LineCommands(int commands, double reach = 40) {
  const std::string there = " L " + std::to_string(reach) + " " + std::to_string(reach);
  std::string data = "M 0 0";
  // Even steps go out and odd ones come back: three commands give out, back, out. Coordinates
  // carry six decimals because of std::to_string.
  for (int i = 0; i < commands; ++i) data += (i % 2 ? " L 0 0" : there);
  return data;
}

// Writes bits the way deflate packs them: least significant bit first.
class BitWriter {
 public:
  void Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
  }
  // Huffman codes go most significant bit first.
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  // Pads a partly filled last byte with zero bits. The writer is not reset, so call this once, at
  // the end.
  std::string Finish() {
    if (used_) out_ += char(current_);
    return out_;
  }

 private:
  void Bit(uint32_t bit) {
    // Fills the byte from bit 0 upwards; used_ stays between 0 and 7 between calls.
    current_ |= uint8_t(bit << used_);
    if (++used_ == 8) {
      out_ += char(current_);
      current_ = 0;
      used_ = 0;
    }
  }
  std::string out_;
  uint8_t current_ = 0;
  int used_ = 0;
};

void Literal(BitWriter& w, uint8_t byte) {
  // The fixed table has 8-bit codes for bytes 0 to 143 and 9-bit codes above: 90 is written as
  // 0x8A, 200 as 0x1C8.
  if (byte < 144)
    w.Code(0x30 + byte, 8);
  else
    w.Code(0x190 + (byte - 144), 9);
}

// One fixed-Huffman block: literals, runs as matches of 258 bytes at distance 1.
std::string Deflate(const std::string& raw) {
  BitWriter w;
  w.Bits(1, 1);  // final block
  w.Bits(1, 2);  // fixed Huffman codes
  for (size_t i = 0; i < raw.size();) {
    Literal(w, uint8_t(raw[i]));
    // Counts the repeats after the literal; a match at distance 1 needs that literal already
    // written.
    size_t run = 0;
    while (i + 1 + run < raw.size() && raw[i + 1 + run] == raw[i]) ++run;
    for (size_t k = 0; k < run / 258; ++k) {
      w.Code(0xC5, 8);  // length code 285: 258 bytes
      w.Code(0, 5);     // distance code 0: one byte back
    }
    // Skips the literal and the full matches; what remains of the run goes round again as
    // literals. For 600 equal bytes, one literal and two matches cover 517, and the other 83
    // become literals.
    i += 1 + run / 258 * 258;
  }
  w.Code(0, 7);  // end of block
  return w.Finish();
}

uint32_t Adler32(const std::string& data) {
  uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    // Reducing at each step keeps both sums below 65521, so they fit the two 16-bit halves of the
    // result.
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= c;
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

std::string BigEndian(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string Chunk(const std::string& type, const std::string& data) {
  // The length counts the data alone, while the checksum covers the type as well.
  return BigEndian(uint32_t(data.size())) + type + data + BigEndian(Crc32(type + data));
}

}  // namespace

std::string MakeGreyPng(int width, int height, unsigned char level) {
  std::string raw;
  raw.reserve(size_t(width + 1) * size_t(height));
  for (int y = 0; y < height; ++y) {
    raw += '\0';  // no filter
    raw.append(size_t(width), char(level));
  }
  // Bit depth 8, colour type 0 (grey), then zeros for compression, filter and interlace. The
  // explicit length keeps the nul bytes.
  const std::string header =
      BigEndian(uint32_t(width)) + BigEndian(uint32_t(height)) + std::string("\x08\x00\x00\x00\x00", 5);
  // The Adler checksum is taken over the raw rows, not the compressed stream.
  const std::string zlib = std::string("\x78\x01", 2) + Deflate(raw) + BigEndian(Adler32(raw));
  return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", zlib) + Chunk("IEND", "");
}

std::string MakeHugeBoundaryInvoice(int count) {
  std::string objects;
  // Paths get even IDs and texts odd ones, so they never clash: the second pair is 102 and 103.
  // The shapes are far larger than the 210 by 140 page.
  for (int i = 0; i < count; ++i) {
    objects += "<ofd:PathObject ID=\"" + std::to_string(100 + 2 * i) +
               "\" Boundary=\"0 0 1000 1000\" Fill=\"true\"><ofd:FillColor Value=\"200 200 255\"/>"
               "<ofd:AbbreviatedData>M 0 0 L 1000 0 L 1000 1000 L 0 1000 C</ofd:AbbreviatedData></ofd:PathObject>";
    objects += "<ofd:TextObject ID=\"" + std::to_string(101 + 2 * i) +
               "\" Boundary=\"0 0 690 690\" Font=\"70\" Size=\"5\"><ofd:TextCode X=\"10\" Y=\"10\">¥1</ofd:TextCode>"
               "</ofd:TextObject>";
  }
  InvoiceParts parts = DefaultInvoiceParts();
  parts.pageXml = PageXml(objects);
  return MakeInvoice(parts);
}

std::string MakeRepeatedPictureInvoice(int side, int objects) {
  std::string layer;
  // Tiles of 20 by 20 in nine columns and six rows: object 10 lands at 20,20, and object 54 starts
  // over at 0,0 on top of the first. All of them draw the same resource.
  for (int i = 0; i < objects; ++i)
    layer += "<ofd:ImageObject ID=\"" + std::to_string(100 + i) + "\" CTM=\"20 0 0 20 0 0\" Boundary=\"" +
             std::to_string(i % 9 * 20) + " " + std::to_string(i / 9 % 6 * 20) + " 20 20\" ResourceID=\"79\"/>";
  InvoiceParts parts = DefaultInvoiceParts();
  parts.pageXml = PageXml(layer);
  parts.logoImage = MakeGreyPng(side, side, 90);
  return MakeInvoice(parts);
}

std::string MakeManyPicturesInvoice(InvoiceParts parts, int count, const std::string& picture) {
  std::string media, objects;
  // Each picture is a resource of its own, though all name one file. Resource IDs start at 2000
  // and object IDs at 5000, so the two ranges stay apart up to a count of 3000.
  for (int i = 0; i < count; ++i) {
    const std::string id = std::to_string(2000 + i);
    media += "<ofd:MultiMedia ID=\"" + id + "\" Type=\"Image\" Format=\"PNG\"><ofd:MediaFile>big.png</ofd:MediaFile>" +
             "</ofd:MultiMedia>";
    objects += "<ofd:ImageObject ID=\"" + std::to_string(5000 + i) +
               "\" CTM=\"20 0 0 20 0 0\" Boundary=\"10 10 20 20\" ResourceID=\"" + id + "\"/>";
  }
  // The given parts must contain both closing tags; without them, insert throws std::out_of_range.
  parts.documentResXml.insert(parts.documentResXml.find("</ofd:MultiMedias>"), media);
  parts.pageXml.insert(parts.pageXml.find("</ofd:Layer>"), objects);
  parts.extra.push_back({"Doc_0/Res/big.png", picture});
  return MakeInvoice(parts);
}

std::string MakeLongContentInvoice(int commands, int characters, double reach) {
  InvoiceParts parts = DefaultInvoiceParts();
  // DeltaX uses the repeat form "g count value" with one gap fewer than there are characters: five
  // characters give "g 4 0.001". With no characters the count is 0, not -1.
  parts.pageXml = PageXml(
      "<ofd:PathObject ID=\"100\" Boundary=\"10 10 40 40\" Stroke=\"true\"><ofd:AbbreviatedData>" +
      LineCommands(commands, reach) +
      "</ofd:AbbreviatedData></ofd:PathObject>"
      "<ofd:TextObject ID=\"101\" Boundary=\"10 60 180 10\" Font=\"70\" Size=\"4\"><ofd:TextCode X=\"0\" Y=\"4\" "
      "DeltaX=\"g " +
      std::to_string(characters > 0 ? characters - 1 : 0) + " 0.001\">" + std::string(size_t(characters), '8') +
      "</ofd:TextCode></ofd:TextObject>");
  return MakeInvoice(parts);
}

std::string MakeLongSealPictureInvoice(int commands) {
  InvoiceParts parts = DefaultInvoiceParts();
  // The long path goes into the picture inside the seal, leaving the page as it was.
  parts.sealDer = MakeSealDerFirstForm(
      MakeSealPicturePackage("<ofd:PathObject ID=\"4\" Boundary=\"0 0 40 40\" LineWidth=\"1\"><ofd:AbbreviatedData>" +
                             LineCommands(commands) + "</ofd:AbbreviatedData></ofd:PathObject>"));
  return MakeInvoice(parts);
}

std::string MakeCutPageInvoice() {
  InvoiceParts parts = DefaultInvoiceParts();
  std::string zip = MakeInvoice(parts);
  // The local and central headers of the page's entry declare a size smaller than what it inflates to.
  const std::string name = "Doc_0/Pages/Page_0/Content.xml";
  const uint32_t real = uint32_t(parts.pageXml.size()), cut = real / 2;
  // The name occurs in the local header and again in the central directory, and both must be
  // changed to agree.
  for (size_t at = zip.find(name); at != std::string::npos; at = zip.find(name, at + 1)) {
    // Local header: size at offset 22 from its start (name at 30); central: at 24 (name at 46).
    const bool central = at >= 46 && zip.compare(at - 46, 4, "PK\x01\x02") == 0;
    const size_t field = central ? at - 46 + 24 : at - 30 + 22;
    uint32_t declared = uint8_t(zip[field]) | uint8_t(zip[field + 1]) << 8 | uint8_t(zip[field + 2]) << 16 |
                        uint32_t(uint8_t(zip[field + 3])) << 24;
    // Passes over any match whose field does not hold the true size, so only real size fields are
    // overwritten.
    if (declared != real) continue;
    // Zip numbers are little-endian: a real size of 1000 is replaced by 500, stored as f4 01 00
    // 00.
    for (int k = 0; k < 4; ++k) zip[field + size_t(k)] = char(cut >> (8 * k));
  }
  return zip;
}

}  // namespace quillet::fixtures
