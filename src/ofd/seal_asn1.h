#pragma once
// The two DER forms of the electronic seal, as OpenSSL ASN.1 template types. Every member is a plain
// SEQUENCE member (no OPTIONAL, no tags). Only the picture data is used; the rest is decoded to check shape.
#include <openssl/asn1.h>
#include <openssl/asn1t.h>

namespace quillet {

struct SES_Header {
  ASN1_IA5STRING* ID;
  ASN1_INTEGER* version;
  ASN1_IA5STRING* Vid;
};
struct SES_CertList {
  ASN1_OCTET_STRING* certs;
};
struct SES_ESPropertyInfo {
  ASN1_INTEGER* type;
  ASN1_UTF8STRING* name;
  ASN1_INTEGER* certListType;
  SES_CertList* certList;
  ASN1_GENERALIZEDTIME* createDate;
  ASN1_GENERALIZEDTIME* validStart;
  ASN1_GENERALIZEDTIME* validEnd;
};
struct SES_ESPictrueInfo {
  ASN1_IA5STRING* type;
  ASN1_OCTET_STRING* data;
  ASN1_INTEGER* width;
  ASN1_INTEGER* height;
};
struct ExtData {
  ASN1_OBJECT* extnID;
  ASN1_BOOLEAN critical;
  ASN1_OCTET_STRING* extnValue;
};
struct ExtensionDatas {
  ExtData* extDataInfo;
};
struct SES_SealInfo {
  SES_Header* header;
  ASN1_IA5STRING* esID;
  SES_ESPropertyInfo* propertys;
  SES_ESPictrueInfo* picture;
  ExtensionDatas* exitDatas;
};
struct SESealInfoList1 {
  SES_SealInfo* eSESealInfoList;
  ASN1_OCTET_STRING* cert;
  ASN1_OBJECT* signAlgID;
  ASN1_BIT_STRING* signedValue;
};
struct SESealInfoList {
  ASN1_INTEGER* SESealInfoList_INT;
  SESealInfoList1* eSealInfo;
  ASN1_GENERALIZEDTIME* SESealInfoList_Time;
  ASN1_BIT_STRING* SESealInfoList_BIT;
  ASN1_IA5STRING* SESealInfoList_IA5;
};
struct SESeal {
  SESealInfoList* eSESealInfoList;
  ASN1_OCTET_STRING* cert;
  ASN1_OBJECT* signAlgID;
  ASN1_BIT_STRING* signedValue;
};

// The second form: the same shape, except that the seal information ends after the picture.
struct SES_Header2 {
  ASN1_IA5STRING* ID;
  ASN1_INTEGER* version;
  ASN1_IA5STRING* Vid;
};
struct SES_CertList2 {
  ASN1_OCTET_STRING* certs;
};
struct SES_ESPropertyInfo2 {
  ASN1_INTEGER* type;
  ASN1_UTF8STRING* name;
  ASN1_INTEGER* certListType;
  SES_CertList2* certList;
  ASN1_GENERALIZEDTIME* createDate;
  ASN1_GENERALIZEDTIME* validStart;
  ASN1_GENERALIZEDTIME* validEnd;
};
struct SES_ESPictrueInfo2 {
  ASN1_IA5STRING* type;
  ASN1_OCTET_STRING* data;
  ASN1_INTEGER* width;
  ASN1_INTEGER* height;
};
struct SES_SealInfo2 {
  SES_Header2* header;
  ASN1_IA5STRING* esID;
  SES_ESPropertyInfo2* propertys;
  SES_ESPictrueInfo2* picture;
};
struct SESealInfoList12 {
  SES_SealInfo2* eSESealInfoList;
  ASN1_OCTET_STRING* cert;
  ASN1_OBJECT* signAlgID;
  ASN1_BIT_STRING* signedValue;
};
struct SESealInfoList2 {
  ASN1_INTEGER* SESealInfoList_INT;
  SESealInfoList12* eSealInfo;
  ASN1_GENERALIZEDTIME* SESealInfoList_Time;
  ASN1_BIT_STRING* SESealInfoList_BIT;
  ASN1_IA5STRING* SESealInfoList_IA5;
};
struct SESeal2 {
  SESealInfoList2* eSESealInfoList;
  ASN1_OCTET_STRING* cert;
  ASN1_OBJECT* signAlgID;
  ASN1_BIT_STRING* signedValue;
};

DECLARE_ASN1_FUNCTIONS(SES_Header)
DECLARE_ASN1_FUNCTIONS(SES_CertList)
DECLARE_ASN1_FUNCTIONS(SES_ESPropertyInfo)
DECLARE_ASN1_FUNCTIONS(SES_ESPictrueInfo)
DECLARE_ASN1_FUNCTIONS(ExtData)
DECLARE_ASN1_FUNCTIONS(ExtensionDatas)
DECLARE_ASN1_FUNCTIONS(SES_SealInfo)
DECLARE_ASN1_FUNCTIONS(SESealInfoList1)
DECLARE_ASN1_FUNCTIONS(SESealInfoList)
DECLARE_ASN1_FUNCTIONS(SESeal)

DECLARE_ASN1_FUNCTIONS(SES_Header2)
DECLARE_ASN1_FUNCTIONS(SES_CertList2)
DECLARE_ASN1_FUNCTIONS(SES_ESPropertyInfo2)
DECLARE_ASN1_FUNCTIONS(SES_ESPictrueInfo2)
DECLARE_ASN1_FUNCTIONS(SES_SealInfo2)
DECLARE_ASN1_FUNCTIONS(SESealInfoList12)
DECLARE_ASN1_FUNCTIONS(SESealInfoList2)
DECLARE_ASN1_FUNCTIONS(SESeal2)

}  // namespace quillet
