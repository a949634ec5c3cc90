#include "ofd/electronic_seal.h"

#include <limits>

#include "ofd/seal_asn1.h"

namespace quillet {
namespace {

// Decodes der as one item; a short or wrongly shaped value is nothing (trailing bytes are ignored).
template <typename T>
T* DecodeItem(std::string_view der, const ASN1_ITEM* item) {
  if (der.empty() || der.size() > static_cast<size_t>(std::numeric_limits<long>::max())) return nullptr;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  ASN1_VALUE* value = ASN1_item_d2i(nullptr, &p, static_cast<long>(der.size()), item);
  return reinterpret_cast<T*>(value);
}

std::string_view View(const ASN1_STRING* s) {
  if (!s || ASN1_STRING_length(s) <= 0) return {};
  return {reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), static_cast<size_t>(ASN1_STRING_length(s))};
}

// eSESealInfoList -> eSealInfo -> eSESealInfoList -> picture, in either form.
template <typename Seal>
auto PictureOf(const Seal* seal) -> decltype(seal->eSESealInfoList->eSealInfo->eSESealInfoList->picture) {
  if (!seal || !seal->eSESealInfoList || !seal->eSESealInfoList->eSealInfo ||
      !seal->eSESealInfoList->eSealInfo->eSESealInfoList)
    return nullptr;
  return seal->eSESealInfoList->eSealInfo->eSESealInfoList->picture;
}

}  // namespace

void ElectronicSeal::FirstDeleter::operator()(SESeal* seal) const { SESeal_free(seal); }
void ElectronicSeal::SecondDeleter::operator()(SESeal2* seal) const { SESeal2_free(seal); }

ElectronicSeal::ElectronicSeal() = default;
ElectronicSeal::~ElectronicSeal() = default;
ElectronicSeal::ElectronicSeal(ElectronicSeal&&) noexcept = default;
ElectronicSeal& ElectronicSeal::operator=(ElectronicSeal&&) noexcept = default;

ElectronicSeal ElectronicSeal::Decode(std::string_view der) {
  ElectronicSeal seal;
  seal.first_.reset(DecodeItem<SESeal>(der, ASN1_ITEM_rptr(SESeal)));
  if (!seal.first_) seal.second_.reset(DecodeItem<SESeal2>(der, ASN1_ITEM_rptr(SESeal2)));
  return seal;
}

SealForm ElectronicSeal::form() const {
  if (first_) return SealForm::kFirst;
  if (second_) return SealForm::kSecond;
  return SealForm::kNone;
}

std::string_view ElectronicSeal::PictureData() const {
  if (auto* picture = PictureOf(first_.get())) return View(picture->data);
  if (auto* picture = PictureOf(second_.get())) return View(picture->data);
  return {};
}

std::string ElectronicSeal::PictureType() const {
  if (auto* picture = PictureOf(first_.get())) return std::string(View(picture->type));
  if (auto* picture = PictureOf(second_.get())) return std::string(View(picture->type));
  return {};
}

const char* SealFormName(SealForm form) {
  switch (form) {
    case SealForm::kFirst:
      return "first";
    case SealForm::kSecond:
      return "second";
    case SealForm::kNone:
      break;
  }
  return "none";
}

}  // namespace quillet
