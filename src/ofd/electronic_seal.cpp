#include "ofd/electronic_seal.h"

#include <openssl/err.h>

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

// One DER item: its universal or context tag, and its contents.
struct DerItem {
  int tag = 0;
  int tagClass = 0;
  bool constructed = false;
  const unsigned char* body = nullptr;
  long length = 0;
};

// Reads the item at p and moves p past it; indefinite lengths (not DER) and overruns fail.
bool ReadItem(const unsigned char*& p, const unsigned char* end, DerItem& item) {
  long length = 0;
  int tag = 0, tagClass = 0;
  const int flags = ASN1_get_object(&p, &length, &tag, &tagClass, static_cast<long>(end - p));
  if ((flags & 0x80) || flags == (V_ASN1_CONSTRUCTED | 1)) return false;
  item = {tag, tagClass, (flags & V_ASN1_CONSTRUCTED) != 0, p, length};
  p += length;
  return true;
}

// The picture information: SEQUENCE { IA5String type, OCTET STRING data, INTEGER width, INTEGER height }.
bool IsPictureInfo(const DerItem& sequence, std::string_view& type, std::string_view& data) {
  static const int kShape[] = {V_ASN1_IA5STRING, V_ASN1_OCTET_STRING, V_ASN1_INTEGER, V_ASN1_INTEGER};
  const unsigned char* p = sequence.body;
  const unsigned char* end = p + sequence.length;
  DerItem members[4];
  for (int i = 0; i < 4; ++i) {
    if (p >= end || !ReadItem(p, end, members[i]) || members[i].constructed ||
        members[i].tagClass != V_ASN1_UNIVERSAL || members[i].tag != kShape[i])
      return false;
  }
  constexpr long kLongestType = 16;  // "ofd", "png", "jpg", "gif", "bmp", "svg"
  if (p != end || members[0].length == 0 || members[0].length > kLongestType || members[1].length == 0) return false;
  type = {reinterpret_cast<const char*>(members[0].body), static_cast<size_t>(members[0].length)};
  data = {reinterpret_cast<const char*>(members[1].body), static_cast<size_t>(members[1].length)};
  return true;
}

// Depth-first search for the first picture information among the constructed items of [p, end).
bool LocatePicture(const unsigned char* p, const unsigned char* end, int depth, std::string_view& type,
                   std::string_view& data) {
  constexpr int kDeepestPicture = 8;  // the signature wraps the seal, which wraps its information
  while (p < end) {
    DerItem item;
    if (!ReadItem(p, end, item)) return false;
    if (!item.constructed) continue;
    if (item.tagClass == V_ASN1_UNIVERSAL && item.tag == V_ASN1_SEQUENCE && IsPictureInfo(item, type, data))
      return true;
    if (depth < kDeepestPicture && LocatePicture(item.body, item.body + item.length, depth + 1, type, data))
      return true;
  }
  return false;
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
  if (!seal.first_ && !seal.second_ && !der.empty()) {
    const auto* begin = reinterpret_cast<const unsigned char*>(der.data());
    std::string_view type, data;
    if (LocatePicture(begin, begin + der.size(), 0, type, data)) {
      seal.located_ = true;
      seal.locatedType_ = std::string(type);
      seal.locatedData_ = std::string(data);
    }
  }
  ERR_clear_error();  // the forms that did not fit leave their reasons queued
  return seal;
}

SealForm ElectronicSeal::form() const {
  if (first_) return SealForm::kFirst;
  if (second_) return SealForm::kSecond;
  if (located_) return SealForm::kLocated;
  return SealForm::kNone;
}

std::string_view ElectronicSeal::PictureData() const {
  if (auto* picture = PictureOf(first_.get())) return View(picture->data);
  if (auto* picture = PictureOf(second_.get())) return View(picture->data);
  if (located_) return locatedData_;
  return {};
}

std::string ElectronicSeal::PictureType() const {
  if (auto* picture = PictureOf(first_.get())) return std::string(View(picture->type));
  if (auto* picture = PictureOf(second_.get())) return std::string(View(picture->type));
  if (located_) return locatedType_;
  return {};
}

const char* SealFormName(SealForm form) {
  switch (form) {
    case SealForm::kFirst:
      return "first";
    case SealForm::kSecond:
      return "second";
    case SealForm::kLocated:
      return "located";
    case SealForm::kNone:
      break;
  }
  return "none";
}

}  // namespace quillet
