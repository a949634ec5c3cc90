// Seal decoding: first form, then second, nothing for anything else.
#include "ofd/electronic_seal.h"

#include <gtest/gtest.h>

#include <string>

#include "ofd_fixtures.h"

namespace quillet {
namespace {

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
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
  std::string noisyBody = der.substr(0, 8) + noise.substr(8);  // a valid outer header over garbage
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
