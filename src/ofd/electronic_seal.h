#pragma once
// ElectronicSeal: the DER-encoded electronic seal of an OFD signature, decoded in one of its two forms.
//
// The first form is tried first, the second only when the first fails. Seals written to the later standard
// (UTCTime dates, optional members, or the whole seal wrapped in the signature structure that signs it)
// decode in neither; for them the picture is located by its shape: the first SEQUENCE of IA5String type,
// OCTET STRING data and two INTEGER sizes. The decoded structures stay owned here and are freed with the
// seal. Move-only.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quillet {

struct SESeal;
struct SESeal2;

enum class SealForm { kNone, kFirst, kSecond, kLocated };

class ElectronicSeal {
 public:
  ElectronicSeal();
  ~ElectronicSeal();
  ElectronicSeal(ElectronicSeal&&) noexcept;
  ElectronicSeal& operator=(ElectronicSeal&&) noexcept;

  // Never fails: bytes that decode in neither form give a seal whose form() is kNone.
  static ElectronicSeal Decode(std::string_view der);

  SealForm form() const;
  bool decoded() const { return form() != SealForm::kNone; }
  const SESeal* first() const { return first_.get(); }
  const SESeal2* second() const { return second_.get(); }

  // The seal picture's data (for invoice seals a complete OFD package) and its declared type ("ofd",
  // "png", ...). Views into this seal: valid while it lives. Empty when nothing decoded.
  std::string_view PictureData() const;
  std::string PictureType() const;

 private:
  struct FirstDeleter {
    void operator()(SESeal* seal) const;
  };
  struct SecondDeleter {
    void operator()(SESeal2* seal) const;
  };
  std::unique_ptr<SESeal, FirstDeleter> first_;
  std::unique_ptr<SESeal2, SecondDeleter> second_;
  bool located_ = false;
  std::string locatedType_;
  std::string locatedData_;
};

const char* SealFormName(SealForm form);

}  // namespace quillet
