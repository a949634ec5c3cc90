// Seal decoding: first form, then second, then a picture located by its shape, nothing for anything else.
#include "ofd/electronic_seal.h"

#include <gtest/gtest.h>

#include <string>

#include "ofd_fixtures.h"

namespace quillet {
namespace {

// The form and the two accessors must agree: just the accessor of the decoded form is non-null.
// The picture has to come back byte for byte.
TEST(ElectronicSealTest, DecodesEachFormAndKeepsThePicture) {
  const std::string picture = fixtures::MakeSealPicturePackage();
  struct Case {
    std::string der;
    SealForm form;
  } cases[] = {{fixtures::MakeSealDerFirstForm(picture), SealForm::kFirst},
               {fixtures::MakeSealDerSecondForm(picture), SealForm::kSecond}};
  for (const Case& c : cases) {
    ElectronicSeal seal = ElectronicSeal::Decode(c.der);
    EXPECT_EQ(seal.form(), c.form);
    EXPECT_EQ(seal.first() != nullptr, c.form == SealForm::kFirst);
    EXPECT_EQ(seal.second() != nullptr, c.form == SealForm::kSecond);
    EXPECT_EQ(seal.PictureData(), picture);
    EXPECT_EQ(seal.PictureType(), "ofd");
  }
}

TEST(ElectronicSealTest, BrokenValuesDecodeInNeitherForm) {
  const std::string der = fixtures::MakeSealDerFirstForm(fixtures::MakeSealPicturePackage());
  std::string noise(der.size(), '\0');
  // Repeatable garbage, so a failure can be reproduced: the first bytes are 13 and 151.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
  std::string noisyBody = der.substr(0, 8) + noise.substr(8);  // a valid outer header over garbage
  // Halves of a good seal, garbage with and without a good start, nothing at all, and a sequence
  // whose four length bytes claim 4294967295 bytes with none following.
  const std::string inputs[] = {der.substr(0, der.size() / 2),
                                der.substr(der.size() / 2),
                                noise,
                                noisyBody,
                                "",
                                std::string("\x30\x84\xff\xff\xff\xff", 6)};
  for (const std::string& bytes : inputs) {
    ElectronicSeal seal = ElectronicSeal::Decode(bytes);
    EXPECT_EQ(seal.form(), SealForm::kNone) << bytes.size() << " bytes";
    EXPECT_TRUE(seal.PictureData().empty());
    EXPECT_EQ(seal.PictureType(), "");
  }
}

// A DER item of the given tag around body (short and long lengths).
std::string Der(unsigned char tag, const std::string& body) {
  // The length in big-endian bytes without leading zeros: 300 becomes 01 2c.
  std::string length;
  for (size_t n = body.size(); n > 0; n >>= 8) length.insert(length.begin(), static_cast<char>(n & 0xff));
  std::string out(1, static_cast<char>(tag));
  // Below 128 the length is a single byte, which also covers an empty body. From 128 on, the first
  // byte is 0x80 plus the number of length bytes, so 300 is written as 82 01 2c.
  if (body.size() < 0x80)
    out += static_cast<char>(body.size());
  else
    out += static_cast<char>(0x80 | length.size()) + length;
  return out + body;
}
std::string Seq(const std::string& members) { return Der(0x30, members); }
// The leading zero byte of a BIT STRING says that no bits of its last byte are unused.
std::string Bits(const std::string& bytes) { return Der(0x03, std::string(1, '\0') + bytes); }

// A seal as the later standard writes it: UTCTime dates, a certificate list, extension data and the
// signer's information at the end; none of it fits the two older forms.
std::string LaterStandardSeal(const std::string& pictureInfo) {
  // Tags used here: 0x01 BOOLEAN, 0x02 INTEGER, 0x04 OCTET STRING, 0x06 OBJECT IDENTIFIER, 0x0c
  // UTF8String, 0x16 IA5String, 0x17 UTCTime and 0x30 SEQUENCE.
  const std::string utc = Der(0x17, "191218125346Z");
  const std::string header = Seq(Der(0x16, "ES") + Der(0x02, "\x04") + Der(0x16, "producer"));
  const std::string property = Seq(Der(0x02, "\x01") + Der(0x0c, "seal name") + Der(0x02, "\x01") +
                                   Seq(Der(0x04, "certificate")) + utc + utc + utc);
  const std::string extensions = Seq(Seq(Der(0x06, "\x2b\x06\x01") + Der(0x01, "\xff") + Der(0x04, "x")));
  // The picture information sits between other sequences, so it has to be recognised by its
  // members and not by being first or last.
  const std::string sealInfo = Seq(header + Der(0x16, "esID") + property + pictureInfo + extensions);
  return Seq(sealInfo + Seq(Der(0x04, "certificate") + Der(0x06, "\x2a\x81\x1c") + Bits("sig")));
}
std::string PictureInfo(const std::string& type, const std::string& data) {
  // Exactly four members: type, data, width and height, the last two being 40 (0x28). The rejected
  // shapes further down each depart from this.
  return Seq(Der(0x16, type) + Der(0x04, data) + Der(0x02, "\x28") + Der(0x02, "\x28"));
}
// The signature value that signs the document: the seal sits inside what is signed.
std::string SignatureAround(const std::string& seal) {
  // The seal is one level deeper here than on its own, among strings and bit strings that must not
  // be mistaken for a picture.
  const std::string toSign =
      Seq(Der(0x02, "\x04") + seal + Bits("time") + Bits("hash") + Der(0x16, "/Doc_0/Signs/Sign_0/Signature.xml"));
  return Seq(toSign + Der(0x04, "certificate") + Der(0x06, "\x2a\x81\x1c") + Bits("signature"));
}

TEST(ElectronicSealTest, LocatesThePictureOfLaterStandardSeals) {
  const std::string png(300, 'p');  // long enough for a long-form length
  const std::string seal = LaterStandardSeal(PictureInfo("PNG", png));
  struct Case {
    const char* name;
    std::string der;
  } cases[] = {{"seal", seal}, {"seal inside its signature", SignatureAround(seal)}};
  // Both encodings must give the same picture, with the type spelled as it was stored.
  for (const Case& c : cases) {
    ElectronicSeal decoded = ElectronicSeal::Decode(c.der);
    EXPECT_EQ(decoded.form(), SealForm::kLocated) << c.name;
    EXPECT_EQ(decoded.PictureData(), png) << c.name;
    EXPECT_EQ(decoded.PictureType(), "PNG") << c.name;
  }
}

TEST(ElectronicSealTest, ShapesThatAreNotAPictureAreNotLocated) {
  const std::string png(20, 'p');
  // Each input departs from the accepted shape in one respect. The fifth has its type as a
  // UTF8String instead of an IA5String; the last holds a correct picture, but inside an outer item
  // of indefinite length, which DER does not allow.
  const std::string inputs[] = {
      LaterStandardSeal(Seq(Der(0x16, "PNG") + Der(0x04, png) + Der(0x02, "\x28"))),  // no height
      LaterStandardSeal(Seq(Der(0x16, "PNG") + Der(0x04, png) + Der(0x02, "\x28") + Der(0x02, "\x28") +
                            Der(0x02, "\x28"))),  // a fifth member
      LaterStandardSeal(PictureInfo("PNG", "")),  // no data
      LaterStandardSeal(PictureInfo("", png)),    // no type
      LaterStandardSeal(Seq(Der(0x0c, "PNG") + Der(0x04, png) + Der(0x02, "\x28") + Der(0x02, "\x28"))),
      std::string("\x30\x80", 2) + PictureInfo("PNG", png) + std::string(2, '\0'),  // indefinite length
  };
  for (const std::string& der : inputs) {
    ElectronicSeal decoded = ElectronicSeal::Decode(der);
    EXPECT_EQ(decoded.form(), SealForm::kNone);
    EXPECT_TRUE(decoded.PictureData().empty());
  }
}

// The move must carry the decoded seal along with its picture. The later assignment goes to an
// object that already holds a second-form seal, whose picture must be replaced and not kept.
TEST(ElectronicSealTest, MovesOwnership) {
  ElectronicSeal a = ElectronicSeal::Decode(fixtures::MakeSealDerSecondForm("data"));
  ElectronicSeal b = std::move(a);
  EXPECT_EQ(b.form(), SealForm::kSecond);
  EXPECT_EQ(b.PictureData(), "data");
  b = ElectronicSeal::Decode(fixtures::MakeSealDerFirstForm("other"));
  EXPECT_EQ(b.PictureData(), "other");
}

}  // namespace
}  // namespace quillet
