#pragma once
// The two DER forms of the electronic seal, as OpenSSL ASN.1 template types. Every member is a plain
// SEQUENCE member (no OPTIONAL, no tags). Only the picture data is used; the rest is decoded to check shape.
// Below them, the signature structures a signature check reads.
#include <openssl/asn1.h>
#include <openssl/asn1t.h>
#include <openssl/pkcs7.h>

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

// The signature structures that carry a seal, for checking them: the later form (SES_Signature version 4,
// the seal signed by its maker as SESeal) and the earlier one (versions 1 to 3, the seal's signature in a
// SES_SignInfo and the signer's certificate inside the signed part). Unlike the seal forms above they take
// the members the standards make optional, either time type, and any certificate list, since a check has
// to read every producer's value; the parts a check never reads are kept as ANY.
struct SES_ESPropertyInfoV4 {
  ASN1_INTEGER* type;
  ASN1_UTF8STRING* name;
  ASN1_INTEGER* certListType;
  ASN1_TYPE* certList;
  ASN1_TIME* createDate;
  ASN1_TIME* validStart;
  ASN1_TIME* validEnd;
};
struct SES_SealInfoV4 {
  SES_Header* header;
  ASN1_IA5STRING* esID;
  SES_ESPropertyInfoV4* property;
  SES_ESPictrueInfo* picture;
  ASN1_TYPE* extDatas;  // optional
};
struct SESealV4 {
  SES_SealInfoV4* eSealInfo;
  ASN1_OCTET_STRING* cert;
  ASN1_OBJECT* signAlgID;
  ASN1_BIT_STRING* signedValue;
};
struct TBS_SignV4 {
  ASN1_INTEGER* version;
  SESealV4* eseal;
  ASN1_TIME* timeInfo;
  ASN1_BIT_STRING* dataHash;
  ASN1_IA5STRING* propertyInfo;
  ASN1_TYPE* extDatas;  // optional
};
struct SES_SignatureV4 {
  TBS_SignV4* toSign;
  ASN1_OCTET_STRING* cert;
  ASN1_OBJECT* signatureAlgID;
  ASN1_BIT_STRING* signature;
  ASN1_BIT_STRING* timeStamp;  // optional, [0]
};

struct SES_ESPropertyInfoV1 {
  ASN1_INTEGER* type;
  ASN1_UTF8STRING* name;
  ASN1_TYPE* certList;
  ASN1_TIME* createDate;
  ASN1_TIME* validStart;
  ASN1_TIME* validEnd;
};
struct SES_SealInfoV1 {
  SES_Header* header;
  ASN1_IA5STRING* esID;
  SES_ESPropertyInfoV1* property;
  SES_ESPictrueInfo* picture;
  ASN1_TYPE* extDatas;  // optional
};
struct SES_SignInfoV1 {
  ASN1_OCTET_STRING* cert;
  ASN1_OBJECT* signatureAlgorithm;
  ASN1_BIT_STRING* signData;
};
struct SESealV1 {
  SES_SealInfoV1* esealInfo;
  SES_SignInfoV1* signInfo;
};
struct TBS_SignV1 {
  ASN1_INTEGER* version;
  SESealV1* eseal;
  ASN1_TYPE* timeInfo;  // a BIT STRING of text, or a time, as producers wrote it
  ASN1_BIT_STRING* dataHash;
  ASN1_IA5STRING* propertyInfo;
  ASN1_OCTET_STRING* cert;
  ASN1_OBJECT* signatureAlgorithm;
};
struct SES_SignatureV1 {
  TBS_SignV1* toSign;
  ASN1_BIT_STRING* signature;
};

// A CMS/PKCS#7 ContentInfo holding SignedData, under the PKCS#7 type or the one of GM/T 0010 (whose
// structure is the same): OpenSSL's own ContentInfo reads the latter as an unknown type.
struct SignedContentInfo {
  ASN1_OBJECT* contentType;
  PKCS7_SIGNED* signedData;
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

DECLARE_ASN1_FUNCTIONS(SES_ESPropertyInfoV4)
DECLARE_ASN1_FUNCTIONS(SES_SealInfoV4)
DECLARE_ASN1_FUNCTIONS(SESealV4)
DECLARE_ASN1_FUNCTIONS(TBS_SignV4)
DECLARE_ASN1_FUNCTIONS(SES_SignatureV4)
DECLARE_ASN1_FUNCTIONS(SES_ESPropertyInfoV1)
DECLARE_ASN1_FUNCTIONS(SES_SealInfoV1)
DECLARE_ASN1_FUNCTIONS(SES_SignInfoV1)
DECLARE_ASN1_FUNCTIONS(SESealV1)
DECLARE_ASN1_FUNCTIONS(TBS_SignV1)
DECLARE_ASN1_FUNCTIONS(SES_SignatureV1)
DECLARE_ASN1_FUNCTIONS(SignedContentInfo)

}  // namespace quillet
