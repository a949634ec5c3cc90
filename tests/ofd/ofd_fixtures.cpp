/*
 * Builds OFD packages in memory for the tests: string literals become XML parts, OpenSSL's ASN.1
 * types give the DER of a seal, and libzip packs the parts into one archive returned as bytes. An
 * invoice passes through three stages, from InvoiceParts to a list of zip entries to the archive,
 * so a test can change or blank one part before packing. Packages nest: a small OFD package is the
 * picture inside the seal's DER, which in turn is an entry of the outer package. References
 * between parts are plain text in the literals, so a path, page ID or resource ID changed in one
 * place must be changed where it is named too. A library call that fails a check ends the build
 * with an exception.
 */
#include "ofd_fixtures.h"

#include <openssl/objects.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "ofd/seal_asn1.h"

namespace quillet::fixtures {
namespace {

// Declares the ofd prefix that the literals below use on their elements. It stands on the root
// element alone, and the nested elements inherit it.
const char* kNs = "xmlns:ofd=\"http://www.ofdspec.org/2016\"";

// The attributes follow the namespace declaration directly, so a non-empty list has to start with
// its own space, as in " BaseLoc=\"Res\"". Attributes and body go in as they are, with no
// escaping.
std::string Xml(const std::string& root, const std::string& attributes, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ofd:" + root + " " + kNs + attributes + ">" + body +
         "</ofd:" + root + ">";
}

// Throws instead of returning a status, so a failed check leaves the builder before it can hand a
// partial package to a test. The text names the failed call in the test's output.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("fixture: ") + what);
}

// Copies the value into a string that already exists and leaves its ASN.1 type alone, so one
// helper serves the various string types. The length is passed explicitly because a picture is
// binary: with a length of -1 OpenSSL would stop at the first zero byte.
void SetString(ASN1_STRING* s, const std::string& value) {
  Check(ASN1_STRING_set(s, value.data(), static_cast<int>(value.size())) == 1, "ASN1_STRING_set");
}

// Takes the address of the field because the object is replaced, not filled in place. The old
// object is released first, and the new one then belongs to the seal and is freed with it.
void SetObject(ASN1_OBJECT** field, const char* oid) {
  ASN1_OBJECT_free(*field);
  *field = OBJ_txt2obj(oid, 1);
  // With 1 as its second argument OBJ_txt2obj accepts the dotted form alone, so a mistyped number
  // or an algorithm name ends here as null.
  Check(*field != nullptr, "OBJ_txt2obj");
}

// One constant time keeps the encoded bytes independent of the clock. The creation time and both
// ends of the validity period get this same value, so the period has no length.
void SetTime(ASN1_GENERALIZEDTIME* t) { Check(ASN1_GENERALIZEDTIME_set_string(t, "20201116063601Z") == 1, "time"); }

// Fills the members both forms share; Info is SES_SealInfo or SES_SealInfo2.
template <typename Info>
void FillSealInfo(Info* info, const std::string& pictureData, const std::string& pictureType) {
  // Only fills members: the nested structures reached through these pointers must have been
  // allocated with the seal, since nothing here creates them. A member that just one of the two
  // forms has cannot be named in this template and is set by that form's own function.
  SetString(info->header->ID, "ES");
  ASN1_INTEGER_set(info->header->version, 4);
  SetString(info->header->Vid, "QUILLET");
  SetString(info->esID, "00000001");
  ASN1_INTEGER_set(info->propertys->type, 3);
  // The same words are drawn as text in the default seal picture. They are stored as UTF-8 bytes.
  SetString(info->propertys->name, "测试专用章");
  ASN1_INTEGER_set(info->propertys->certListType, 1);
  // Plain text stands where a certificate would be, so code that parses this field as X.509 gets
  // an error, not a certificate.
  SetString(info->propertys->certList->certs, "certificate bytes");
  SetTime(info->propertys->createDate);
  SetTime(info->propertys->validStart);
  SetTime(info->propertys->validEnd);
  // The type tells a reader how to take the data that follows; the two are set independently, so a
  // caller passing another kind of picture has to pass the matching type.
  SetString(info->picture->type, pictureType);
  SetString(info->picture->data, pictureData);
  // The size equals the 40 by 40 page box of the seal picture package. It stays 40 by 40 for other
  // picture data as well, whatever size that picture has.
  ASN1_INTEGER_set(info->picture->width, 40);
  ASN1_INTEGER_set(info->picture->height, 40);
}

// Fills what surrounds the seal information. It works for both forms because they use the same
// member names at these levels, so a member renamed in one form breaks the build of that form's
// function.
template <typename Seal>
void FillOuter(Seal* seal) {
  ASN1_INTEGER_set(seal->eSESealInfoList->SESealInfoList_INT, 4);
  SetString(seal->eSESealInfoList->eSealInfo->cert, "signer certificate");
  SetObject(&seal->eSESealInfoList->eSealInfo->signAlgID, "1.2.156.10197.1.501");
  // No key and no signing are involved. The signature values and the digest are readable text,
  // which suits tests of parsing and drawing but gives nothing that could be verified.
  SetString(seal->eSESealInfoList->eSealInfo->signedValue, "seal signature");
  SetTime(seal->eSESealInfoList->SESealInfoList_Time);
  SetString(seal->eSESealInfoList->SESealInfoList_BIT, "digest");
  // Names the signature part by its path from the package root, equal to the entry name in
  // InvoiceEntries and to the BaseLoc in the signature list. The DER carries this path wherever it
  // is used, even when a package stores it under another signature's folder.
  SetString(seal->eSESealInfoList->SESealInfoList_IA5, "/Doc_0/Signs/Sign_0/Signature.xml");
  SetString(seal->cert, "signer certificate");
  SetObject(&seal->signAlgID, "1.2.156.10197.1.501");
  SetString(seal->signedValue, "document signature");
}

// Takes the form's own i2d function, so both seal types share the handling of the buffer. The seal
// is only read and still belongs to the caller.
template <typename Seal>
std::string Encode(Seal* seal, int (*i2d)(const Seal*, unsigned char**)) {
  // Must start as null: that asks OpenSSL to allocate the buffer. With any other value it would
  // write to that address and move the pointer past the end of the data.
  unsigned char* out = nullptr;
  int length = i2d(seal, &out);
  // A length of zero or less means that encoding failed, and the buffer must not be read then.
  Check(length > 0, "i2d");
  // The bytes are copied before the release below, with an explicit length because DER contains
  // zero bytes.
  std::string der(reinterpret_cast<char*>(out), static_cast<size_t>(length));
  OPENSSL_free(out);
  return der;
}

}  // namespace

// Writes the archive into a growing memory source, closes it, then reads the source back. The
// order matters: libzip produces the archive bytes in zip_close, so there is nothing to read
// before that.
std::string MakeZip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  Check(buffer != nullptr, "buffer source");
  // ZIP_TRUNCATE starts a new archive; without it libzip would look for an existing one in the
  // empty buffer.
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  Check(archive != nullptr, "zip_open_from_source");
  // The archive owns the source and drops its reference in zip_close. This extra reference keeps
  // the buffer alive so that it can be read afterwards, and zip_source_free below gives it back.
  zip_source_keep(buffer);
  for (const ZipEntry& entry : entries) {
    // The last argument, 0, leaves the bytes with the caller. libzip keeps just the pointer and
    // reads through it in zip_close, so the entries must stay alive and unchanged until then.
    zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    Check(data != nullptr, "entry source");
    // On success the archive takes over the data source. No overwrite flag is given, so a second
    // entry of the same name is refused and the check throws: an extra entry cannot replace a
    // standard part that is present. The other flag marks the name as UTF-8.
    zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    Check(index >= 0, "zip_file_add");
    // The index from zip_file_add selects the entry just added. Stored entries appear in the
    // archive byte for byte, the others are deflated at the default level.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                             0);
  }
  // Compresses the entries, writes the central directory and frees the archive, which must not be
  // used after this.
  Check(zip_close(archive) == 0, "zip_close");
  // Opens the finished buffer for reading from its start. The loop appends by the count returned,
  // not by the chunk size, because the last read is usually shorter than 4096 bytes.
  Check(zip_source_open(buffer) == 0, "zip_source_open");
  std::string bytes;
  char chunk[4096];
  zip_int64_t n;
  while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<size_t>(n));
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

// Gives an invoice of one page whose parts refer to one another, ready to be changed by a test.
// The document also names a second template and an annotation list, for which InvoiceEntries has
// no member of its own; a test that wants those parts adds them through extra.
InvoiceParts DefaultInvoiceParts() {
  InvoiceParts p;
  p.ofdXml = Xml("OFD", " DocType=\"OFD\" Version=\"1.1\"",
                 "<ofd:DocBody><ofd:DocInfo><ofd:DocID>d0c1d</ofd:DocID><ofd:Title>测试发票</ofd:Title>"
                 "<ofd:CreationDate>2020-11-16</ofd:CreationDate><ofd:CustomDatas>"
                 "<ofd:CustomData Name=\"发票号码\">25577301</ofd:CustomData>"
                 "<ofd:CustomData Name=\"合计金额\">181.14</ofd:CustomData></ofd:CustomDatas></ofd:DocInfo>"
                 "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
                 "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures></ofd:DocBody>");
  // The document's page box is 140.5 high while the page's own box below is 140.9, so a test can
  // tell from the height which of them was used. The ApplicationBox holds three numbers instead of
  // four and so describes no full rectangle.
  p.documentXml =
      Xml("Document", "",
          "<ofd:CommonData><ofd:MaxUnitID>99</ofd:MaxUnitID>"
          "<ofd:TemplatePage ID=\"2\" BaseLoc=\"Tpls/Tpl_0/Content.xml\"/>"
          "<ofd:TemplatePage ID=\"3\" BaseLoc=\"Tpls/Tpl_1/Content.xml\"/>"
          "<ofd:PageArea><ofd:PhysicalBox>0 0 210.5 140.5</ofd:PhysicalBox>"
          "<ofd:ApplicationBox>1 2 3</ofd:ApplicationBox></ofd:PageArea>"
          "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
          "</ofd:CommonData><ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>"
          "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>");
  // BaseLoc is the folder for the media files: "Res" and "qr.jb2" lead to Doc_0/Res/qr.jb2, the
  // name InvoiceEntries uses. The page draws picture 78 and the template picture 79, and the
  // page's title colour refers to colour space 5.
  p.documentResXml =
      Xml("Res", " BaseLoc=\"Res\"",
          "<ofd:DrawParams><ofd:DrawParam ID=\"4\" LineWidth=\"0.25\"><ofd:FillColor Value=\"1 2 3\"/>"
          "<ofd:StrokeColor Value=\"4 5 6\"/></ofd:DrawParam></ofd:DrawParams>"
          "<ofd:MultiMedias><ofd:MultiMedia ID=\"78\" Type=\"Image\" Format=\"GBIG2\">"
          "<ofd:MediaFile>qr.jb2</ofd:MediaFile></ofd:MultiMedia>"
          "<ofd:MultiMedia ID=\"79\" Type=\"Image\" Format=\"PNG\"><ofd:MediaFile>logo.png</ofd:MediaFile>"
          "</ofd:MultiMedia></ofd:MultiMedias>"
          "<ofd:Fonts><ofd:Font ID=\"70\" FontName=\"SimSun\" FamilyName=\"宋体\"/></ofd:Fonts>"
          "<ofd:ColorSpaces><ofd:ColorSpace ID=\"5\" Type=\"RGB\" BitsPerComponent=\"8\"/></ofd:ColorSpaces>");
  // Font 61, which the template and the page title use, is defined here and not in the document
  // resources, so both resource parts have to be read to resolve the fonts.
  p.publicResXml = Xml("Res", " BaseLoc=\"Res\"",
                       "<ofd:Fonts><ofd:Font ID=\"61\" FontName=\"KaiTi\"/>"
                       "<ofd:Font ID=\"63\" FontName=\"SimSun\" FamilyName=\"宋体\"/></ofd:Fonts>");
  // The run "g 2 3.5" stands for two advances of 3.5, one for each gap between the three
  // characters. The matrix doubles the text, so size 3.5 is drawn as 7 and the advances as 7.
  p.templateXml = Xml("Page", "",
                      "<ofd:Content><ofd:Layer ID=\"3\">"
                      "<ofd:PathObject ID=\"5\" CTM=\"1 0 0 1 0 0\" Boundary=\"0 0 210 140\" LineWidth=\"0.5\">"
                      "<ofd:StrokeColor Value=\"128 0 0\"/><ofd:AbbreviatedData>M 10 10 L 200 10</ofd:AbbreviatedData>"
                      "</ofd:PathObject>"
                      "<ofd:TextObject ID=\"6\" CTM=\"2 0 0 2 0 0\" Boundary=\"10 20 30 5\" Font=\"61\" Size=\"3.5\">"
                      "<ofd:TextCode X=\"0\" Y=\"3\" DeltaX=\"g 2 3.5\">购买方</ofd:TextCode></ofd:TextObject>"
                      "<ofd:ImageObject ID=\"7\" Boundary=\"1 1 5 5\" ResourceID=\"79\"/>"
                      "</ofd:Layer></ofd:Content>");
  // The title has eleven characters and ten advances of 6.5297. Together they make 65.297, which
  // the matrix scale of 0.35 turns into about 22.85, well inside the 72 wide boundary. Further
  // text sits in a second TextCode, in a nested PageBlock and in a second layer, so reading just
  // the first of each loses some. Layer 61 and font 61 share a number: an ID has to be looked up
  // among its own kind.
  p.pageXml = Xml("Page", "",
                  "<ofd:Area><ofd:PhysicalBox>0 0 210.5 140.9</ofd:PhysicalBox></ofd:Area>"
                  "<ofd:Content><ofd:Layer ID=\"60\">"
                  "<ofd:TextObject ID=\"62\" CTM=\"0.35 0 0 0.35 0 0\" Boundary=\"69 7 72 7.6749\" Font=\"61\" "
                  "Size=\"6.7028\"><ofd:FillColor Value=\"156 82 35\" ColorSpace=\"5\"/>"
                  "<ofd:TextCode X=\"0\" Y=\"5.7577\" DeltaX=\"g 10 6.5297\">江苏增值税电子普通发票</ofd:TextCode>"
                  "<ofd:TextCode X=\"1\" Y=\"1\">second code</ofd:TextCode></ofd:TextObject>"
                  "<ofd:PathObject ID=\"63\" Boundary=\"10 20 30\" LineWidth=\"0.3\"><ofd:FillColor Value=\"0 0 0\"/>"
                  "<ofd:AbbreviatedData>M 0 0 L 10 0 B 1 2 3 4 5 6</ofd:AbbreviatedData></ofd:PathObject>"
                  "<ofd:ImageObject ID=\"64\" CTM=\"20 0 0 20 0 0\" Boundary=\"5 5 20 20\" ResourceID=\"78\"/>"
                  "<ofd:PageBlock ID=\"65\"><ofd:TextObject ID=\"66\" Boundary=\"1 1 1 1\">"
                  "<ofd:TextCode>hidden</ofd:TextCode></ofd:TextObject></ofd:PageBlock>"
                  "</ofd:Layer><ofd:Layer ID=\"61\"><ofd:TextObject ID=\"67\" Boundary=\"1 1 1 1\">"
                  "<ofd:TextCode>second layer</ofd:TextCode></ofd:TextObject></ofd:Layer></ofd:Content>");
  // The leading slash makes this a path from the package root, unlike the page and template
  // locations, which are relative to the document's folder.
  p.signaturesXml = Xml("Signatures", "",
                        "<ofd:MaxSignId>2</ofd:MaxSignId>"
                        "<ofd:Signature ID=\"2\" BaseLoc=\"/Doc_0/Signs/Sign_0/Signature.xml\"/>");
  // PageRef 1 is the ID of the page in the document part, not an index. The stamp area of 30 by 20
  // has other proportions than the square seal picture, so the scaling of the seal shows in a
  // drawing.
  p.signatureXml = Xml("Signature", "",
                       "<ofd:SignedInfo><ofd:Provider ProviderName=\"quillet_eseal\" Version=\"2.0\" Company=\"q\"/>"
                       "<ofd:SignatureMethod>1.2.156.10197.1.501</ofd:SignatureMethod>"
                       "<ofd:SignatureDateTime>20201116063601Z</ofd:SignatureDateTime>"
                       "<ofd:References CheckMethod=\"1.2.156.10197.1.401\">"
                       "<ofd:Reference FileRef=\"/Doc_0/Document.xml\"><ofd:CheckValue>AAAA</ofd:CheckValue>"
                       "</ofd:Reference></ofd:References>"
                       "<ofd:StampAnnot ID=\"1\" PageRef=\"1\" Boundary=\"90.5 8.25 30 20\"/></ofd:SignedInfo>"
                       "<ofd:SignedValue>/Doc_0/Signs/Sign_0/SignedValue.dat</ofd:SignedValue>");
  // Longer than any fixed raw buffer, so a cut-off read would show.
  p.qrImage = std::string("\x97JB2\r\n\x1a\n", 8) + std::string(1200, '\x5a');
  // The picture package is zipped first, then wrapped in DER, so a change to the seal's drawing
  // has to be made before this step.
  p.sealDer = MakeSealDerFirstForm(MakeSealPicturePackage());
  return p;
}

// Fixes the place of each part in the archive; these names must agree with the locations written
// in the XML. A third value of true stores the entry uncompressed.
std::vector<ZipEntry> InvoiceEntries(const InvoiceParts& p) {
  std::vector<ZipEntry> entries = {
      {"OFD.xml", p.ofdXml},
      {"Doc_0/Document.xml", p.documentXml},
      {"Doc_0/DocumentRes.xml", p.documentResXml},
      {"Doc_0/PublicRes.xml", p.publicResXml},
      {"Doc_0/Tpls/Tpl_0/Content.xml", p.templateXml},
      {"Doc_0/Pages/Page_0/Content.xml", p.pageXml},
      {"Doc_0/Res/qr.jb2", p.qrImage, true},
      {"Doc_0/Res/logo.png", p.logoImage},
      {"Doc_0/Signs/Signatures.xml", p.signaturesXml},
      {"Doc_0/Signs/Sign_0/Signature.xml", p.signatureXml},
      {"Doc_0/Signs/Sign_0/SignedValue.dat", p.sealDer, true},
  };
  // Extras come after the standard parts and pass through the same filter for empty content.
  entries.insert(entries.end(), p.extra.begin(), p.extra.end());
  std::vector<ZipEntry> present;
  // A part with no bytes is left out of the archive instead of becoming an empty entry, so a test
  // removes a part by setting its member to an empty string. To replace one, it changes the
  // member, as an extra of the same name would be a duplicate.
  for (auto& e : entries)
    if (!e.bytes.empty()) present.push_back(e);
  return present;
}

std::string MakeInvoice(const InvoiceParts& p) { return MakeZip(InvoiceEntries(p)); }

std::string MakeInvoice() { return MakeInvoice(DefaultInvoiceParts()); }

// Starts from the default invoice and replaces both resource parts and the template, so that line
// style and colour come from draw parameters. The page part stays as it was.
InvoiceParts DrawParamInvoiceParts() {
  InvoiceParts p = DefaultInvoiceParts();
  // Parameter 12 sets nothing itself: it takes the fill 200 0 0 from 11, then line width 1 and
  // stroke 0 128 0 from 10, whose own fill 9 9 9 is hidden by 11. Parameters 30 and 31 refer to
  // each other, so following Relative has to stop at one already visited. Font 61 is kept because
  // the label and the unchanged page title name it.
  p.publicResXml = Xml("Res", "",
                       "<ofd:DrawParams>"
                       "<ofd:DrawParam ID=\"10\" LineWidth=\"1\"><ofd:StrokeColor Value=\"0 128 0\"/>"
                       "<ofd:FillColor Value=\"9 9 9\"/></ofd:DrawParam>"
                       "<ofd:DrawParam ID=\"11\" Relative=\"10\"><ofd:FillColor Value=\"200 0 0\"/></ofd:DrawParam>"
                       "<ofd:DrawParam ID=\"12\" Relative=\"11\"/>"
                       "<ofd:DrawParam ID=\"30\" Relative=\"31\" LineWidth=\"0.3\"/>"
                       "<ofd:DrawParam ID=\"31\" Relative=\"30\"><ofd:StrokeColor Value=\"1 2 3\"/></ofd:DrawParam>"
                       "</ofd:DrawParams><ofd:Fonts><ofd:Font ID=\"61\" FontName=\"KaiTi\"/></ofd:Fonts>");
  // Parameter 20 lives in the other resource part, so an object can name a parameter that its
  // layer's chain does not contain.
  p.documentResXml = Xml("Res", "",
                         "<ofd:DrawParams><ofd:DrawParam ID=\"20\"><ofd:FillColor Value=\"0 0 200\"/></ofd:DrawParam>"
                         "</ofd:DrawParams>");
  // Shows one case per object: "line" takes its style from the layer's parameter 12, "own"
  // overrides width and fill with attributes of its own, "obj" names parameter 20, "blk" sits in a
  // PageBlock inside the layer, "loop" falls under the circular pair and "bare" has no parameter
  // at all. The boundaries lie 10 apart from top to bottom, so a test can sample each object
  // alone.
  p.templateXml = Xml("Page", "",
                      "<ofd:Content><ofd:Layer ID=\"3\" DrawParam=\"12\">"
                      "<ofd:PathObject ID=\"line\" Boundary=\"10 10 100 2\">"
                      "<ofd:AbbreviatedData>M 0 1 L 100 1</ofd:AbbreviatedData></ofd:PathObject>"
                      "<ofd:PathObject ID=\"own\" Boundary=\"10 20 100 2\" LineWidth=\"0.5\">"
                      "<ofd:FillColor Value=\"0 0 255\"/><ofd:AbbreviatedData>M 0 1 L 100 1</ofd:AbbreviatedData>"
                      "</ofd:PathObject>"
                      "<ofd:PathObject ID=\"obj\" DrawParam=\"20\" Boundary=\"10 30 100 2\">"
                      "<ofd:AbbreviatedData>M 0 1 L 100 1</ofd:AbbreviatedData></ofd:PathObject>"
                      "<ofd:PageBlock><ofd:PathObject ID=\"blk\" Boundary=\"10 40 100 2\">"
                      "<ofd:AbbreviatedData>M 0 1 L 100 1</ofd:AbbreviatedData></ofd:PathObject></ofd:PageBlock>"
                      "<ofd:TextObject ID=\"lbl\" Boundary=\"10 50 30 5\" Font=\"61\" Size=\"4\">"
                      "<ofd:TextCode X=\"0\" Y=\"4\">购</ofd:TextCode></ofd:TextObject>"
                      "</ofd:Layer><ofd:Layer ID=\"4\" DrawParam=\"30\">"
                      "<ofd:PathObject ID=\"loop\" Boundary=\"10 60 100 2\">"
                      "<ofd:AbbreviatedData>M 0 1 L 100 1</ofd:AbbreviatedData></ofd:PathObject>"
                      "</ofd:Layer><ofd:Layer ID=\"5\">"
                      "<ofd:PathObject ID=\"bare\" Boundary=\"10 70 100 2\">"
                      "<ofd:AbbreviatedData>M 0 1 L 100 1</ofd:AbbreviatedData></ofd:PathObject>"
                      "</ofd:Layer></ofd:Content>");
  return p;
}

// Makes a package of two pages with the same content, covering shadings, patterns, clips,
// composites, templates, annotations and signatures. Its resources and IDs are separate from those
// of the default invoice.
std::string MakeEveryFeatureDocument() {
  // A 2 x 2 picture (BMP, which needs no compressor): red, green, blue and white pixels.
  std::string bmp = "BM";
  // Appends a number with its lowest byte first, as BMP requires, whatever the byte order of the
  // machine: 70 becomes 46 00 00 00 in hex.
  auto le32 = [&bmp](uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp += char((v >> (8 * i)) & 0xFF);
  };
  le32(14 + 40 + 16);  // file size: headers and two rows of 8 bytes
  le32(0);
  // The offset of the pixels, 54, is the sum of the 14 byte file header and the 40 byte
  // information header.
  le32(14 + 40);
  le32(40);
  le32(2);
  // A positive height means that the rows are stored from the bottom up, which is why the bottom
  // row is written first below.
  le32(2);
  // The length is given because the literal contains zero bytes, at the first of which a plain C
  // string would end.
  bmp += std::string("\x01\x00\x18\x00", 4);  // one plane, 24 bits
  // Six zero fields complete the header: 4 bytes of size, 8 of width and height, 4 of planes and
  // depth and these 24 make 40.
  for (int i = 0; i < 6; ++i) le32(0);
  // Two pixels take 6 bytes, and BMP rows are padded to a multiple of 4, hence 8.
  bmp += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);  // bottom row: red, green (B, G, R), padding
  bmp += std::string("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);  // top row: blue, white, padding
  const std::string paths =
      "<ofd:PathObject ID=\"20\" Boundary=\"10 10 40 20\" Fill=\"true\" Rule=\"Even-Odd\" LineWidth=\"0.5\""
      " Cap=\"Round\" Join=\"Bevel\" DashPattern=\"2 1\"><ofd:FillColor Value=\"200 220 255\"/>"
      "<ofd:StrokeColor Value=\"0 0 128\"/><ofd:AbbreviatedData>M 0 0 L 40 0 Q 40 20 20 20 B 10 20 0 10 0 0 C "
      "S 5 5 L 15 5 L 15 15 Z M 30 10 A 5 5 0 1 1 35 15</ofd:AbbreviatedData></ofd:PathObject>"
      "<ofd:PathObject ID=\"21\" Boundary=\"60 10 40 20\" Fill=\"true\" Stroke=\"false\" Alpha=\"128\">"
      "<ofd:Clips><ofd:Clip><ofd:Area><ofd:Path Boundary=\"0 0 20 20\"><ofd:AbbreviatedData>M 0 0 L 20 0 L 20 20 "
      "L 0 20 C</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip></ofd:Clips>"
      "<ofd:FillColor Value=\"0 128 0\"/><ofd:AbbreviatedData>M 0 0 L 40 0 L 40 20 L 0 20 C</ofd:AbbreviatedData>"
      "</ofd:PathObject>"
      // Line style from a draw parameter chain, an axial shading, a blend mode.
      "<ofd:PathObject ID=\"22\" Boundary=\"10 70 40 20\" Fill=\"true\" DrawParam=\"9\" BlendMode=\"Multiply\">"
      "<ofd:FillColor><ofd:AxialShd StartPoint=\"0 0\" EndPoint=\"40 0\" Extend=\"3\"><ofd:Segment Position=\"0\">"
      "<ofd:Color Value=\"255 0 0\"/></ofd:Segment><ofd:Segment Position=\"1\"><ofd:Color Value=\"0 0 255\"/>"
      "</ofd:Segment></ofd:AxialShd></ofd:FillColor><ofd:AbbreviatedData>M 0 0 L 40 0 L 40 20 L 0 20 C"
      "</ofd:AbbreviatedData></ofd:PathObject>"
      // A radial shading stroked with a pattern, clipped by text, and a clip in the object's own units.
      "<ofd:PathObject ID=\"23\" Boundary=\"60 70 40 20\" Fill=\"true\" LineWidth=\"1\"><ofd:Clips><ofd:Clip>"
      "<ofd:Area><ofd:Text Boundary=\"0 0 40 20\" Font=\"2\" Size=\"16\"><ofd:TextCode X=\"0\" Y=\"16\">发票"
      "</ofd:TextCode></ofd:Text></ofd:Area></ofd:Clip></ofd:Clips><ofd:FillColor Alpha=\"200\"><ofd:RadialShd "
      "StartPoint=\"20 10\" EndPoint=\"20 10\" EndRadius=\"20\"><ofd:Segment><ofd:Color Value=\"255 255 0\"/>"
      "</ofd:Segment><ofd:Segment><ofd:Color Value=\"0 128 0\"/></ofd:Segment></ofd:RadialShd></ofd:FillColor>"
      "<ofd:StrokeColor><ofd:Pattern Width=\"2\" Height=\"2\"><ofd:CellContent><ofd:PathObject ID=\"24\" "
      "Boundary=\"0 0 1 1\"><ofd:StrokeColor Value=\"0 0 0\"/><ofd:AbbreviatedData>M 0 0 L 1 1</ofd:AbbreviatedData>"
      "</ofd:PathObject></ofd:CellContent></ofd:Pattern></ofd:StrokeColor><ofd:AbbreviatedData>M 0 0 L 40 0 L 40 20 "
      "L 0 20 C</ofd:AbbreviatedData></ofd:PathObject>"
      "<ofd:PathObject ID=\"25\" Boundary=\"110 70 40 20\" CTM=\"40 0 0 20 0 0\" Fill=\"true\" Stroke=\"false\">"
      "<ofd:Clips TransFlag=\"true\"><ofd:Clip><ofd:Area><ofd:Path Boundary=\"0 0 1 1\"><ofd:AbbreviatedData>"
      "M 0 0 L 0.5 0 L 0.5 1 L 0 1 C</ofd:AbbreviatedData></ofd:Path></ofd:Area></ofd:Clip></ofd:Clips>"
      "<ofd:FillColor Value=\"0 0 0\"/><ofd:AbbreviatedData>M 0 0 L 1 0 L 1 1 L 0 1 C</ofd:AbbreviatedData>"
      "</ofd:PathObject>";
  // Baselines fall at 4, 9, 14 and 19 within a boundary 22 high. Nineteen advances of 2.5 span
  // 47.5 of its width of 60.
  std::string codes;
  for (int line = 0; line < 4; ++line)
    codes += "<ofd:TextCode X=\"0\" Y=\"" + std::to_string(4 + line * 5) + "\" DeltaX=\"g 19 2.5\">" +
             "0123456789+-*/<>0123" + "</ofd:TextCode>";
  const std::string texts = "<ofd:TextObject ID=\"30\" Boundary=\"10 40 60 22\" Font=\"1\" Size=\"3.5\">" + codes +
                            "</ofd:TextObject><ofd:TextObject ID=\"31\" Boundary=\"80 40 60 10\" Font=\"2\" Size=\"4\""
                            " CTM=\"0.9 0 0 1 0 0\" Stroke=\"true\" HScale=\"0.8\"><ofd:StrokeColor Value=\"128 0 0\"/>"
                            "<ofd:TextCode X=\"0\" Y=\"5\">价税合计（大写）￥</ofd:TextCode></ofd:TextObject>"
                            // Vertical text with turned characters, and a glyph transform (its font is
                            // not embedded, so the characters are drawn).
                            "<ofd:TextObject ID=\"33\" Boundary=\"160 60 10 40\" Font=\"2\" Size=\"5\""
                            " ReadDirection=\"90\" CharDirection=\"90\"><ofd:CGTransform CodePosition=\"0\""
                            " CodeCount=\"2\" GlyphCount=\"2\"><ofd:Glyphs>10 11</ofd:Glyphs></ofd:CGTransform>"
                            "<ofd:TextCode X=\"2\" Y=\"5\">竖排文字</ofd:TextCode></ofd:TextObject>";
  // The image matrix stretches the unit square to 20 by 20, the size of its boundary. The
  // composite unit is 40 by 40, and its matrix of 0.5 brings it to the same size. Objects without
  // a style of their own take it from the layer's parameter 5.
  const std::string objects = "<ofd:Content><ofd:Layer ID=\"40\" DrawParam=\"5\">" + paths + texts +
                              "<ofd:ImageObject ID=\"41\" ResourceID=\"6\" Boundary=\"150 10 20 20\""
                              " CTM=\"20 0 0 20 0 0\"/><ofd:PageBlock ID=\"42\"><ofd:CompositeObject ID=\"43\""
                              " ResourceID=\"7\" Boundary=\"150 40 20 20\" CTM=\"0.5 0 0 0.5 0 0\"/></ofd:PageBlock>"
                              "</ofd:Layer></ofd:Content>";
  // The order is set by ZOrder: template 2 lies under the page's objects and template 3 over them.
  const std::string page =
      "<ofd:Area><ofd:PhysicalBox>0 0 210 140</ofd:PhysicalBox></ofd:Area>"
      "<ofd:Template TemplateID=\"2\" ZOrder=\"Background\"/>"
      "<ofd:Template TemplateID=\"3\" ZOrder=\"Foreground\"/>";
  // The lambda is called on the spot, so this is the finished string and not a function. Its
  // argument places the line alone; the text stays at 120.
  const std::string templateLine = [](const char* y) {
    return std::string("<ofd:Content><ofd:Layer ID=\"50\"><ofd:PathObject ID=\"51\" Boundary=\"5 ") + y +
           " 200 1\"><ofd:AbbreviatedData>M 0 0.5 L 200 0.5</ofd:AbbreviatedData></ofd:PathObject>"
           "<ofd:TextObject ID=\"52\" Boundary=\"5 120 40 6\" Font=\"2\" Size=\"4\"><ofd:TextCode X=\"0\" Y=\"4\">"
           "收款人：</ofd:TextCode></ofd:TextObject></ofd:Layer></ofd:Content>";
  }("5");
  // The watermark's matrix maps a point (x, y) to (4 - y, x), a quarter turn. Its text starts at
  // (0, 3), which lands on (1, 0), and the sixth character, five advances of 3 further on, lands
  // on (1, 15), so the text runs down the narrow box of 4 by 22.
  const std::string annotation =
      "<ofd:Annot Type=\"Stamp\" ID=\"60\"><ofd:Appearance Boundary=\"90 8 30 20\"><ofd:ImageObject ID=\"61\""
      " ResourceID=\"6\" Boundary=\"0 0 30 20\" CTM=\"30 0 0 20 0 0\"/></ofd:Appearance></ofd:Annot>"
      "<ofd:Annot Type=\"Watermark\" ID=\"62\" Print=\"false\"><ofd:Appearance Boundary=\"200 30 4 22\">"
      "<ofd:TextObject ID=\"63\" CTM=\"0 1 -1 0 4 0\" Boundary=\"0 0 4 22\" Alpha=\"127\" Font=\"1\" Size=\"3\">"
      "<ofd:TextCode X=\"0\" Y=\"3\" DeltaX=\"3 3 3 3 3\">下载次数：2</ofd:TextCode></ofd:TextObject>"
      "</ofd:Appearance></ofd:Annot>";
  // Both signatures below store this same DER, so the two stamps differ in place and page but not
  // in picture.
  const std::string seal = MakeSealDerFirstForm(MakeSealPicturePackage());
  // References are written in several ways here. Template 2 is named under TPLS while its entry
  // lies under Tpls, so it is found only when case is ignored. Template 3 is named from the
  // package root, and the second signature relative to the part that lists it. Annotations exist
  // for page 10 alone.
  return MakeZip({
      {"OFD.xml", Xml("OFD", " DocType=\"OFD\" Version=\"1.1\"",
                      "<ofd:DocBody><ofd:DocInfo><ofd:DocID>feature</ofd:DocID></ofd:DocInfo>"
                      "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>"
                      "<ofd:Signatures>Doc_0/Signs/Signatures.xml</ofd:Signatures></ofd:DocBody>")},
      {"Doc_0/Document.xml",
       Xml("Document", "",
           "<ofd:CommonData><ofd:MaxUnitID>99</ofd:MaxUnitID><ofd:PageArea><ofd:PhysicalBox>0 0 210 140"
           "</ofd:PhysicalBox></ofd:PageArea><ofd:PublicRes>PublicRes.xml</ofd:PublicRes>"
           "<ofd:TemplatePage ID=\"2\" BaseLoc=\"TPLS/Tpl_0/Content.xml\" ZOrder=\"Background\"/>"
           "<ofd:TemplatePage ID=\"3\" BaseLoc=\"/Doc_0/Tpls/Tpl_1/Content.xml\"/></ofd:CommonData>"
           "<ofd:Pages><ofd:Page ID=\"10\" BaseLoc=\"Pages/Page_0/Content.xml\"/>"
           "<ofd:Page ID=\"11\" BaseLoc=\"Pages/Page_1/Content.xml\"/></ofd:Pages>"
           "<ofd:Annotations>Annots/Annotations.xml</ofd:Annotations>")},
      {"Doc_0/PublicRes.xml",
       Xml("Res", " BaseLoc=\"Res\"",
           "<ofd:ColorSpaces><ofd:ColorSpace ID=\"4\" Type=\"RGB\"/></ofd:ColorSpaces>"
           "<ofd:DrawParams><ofd:DrawParam ID=\"5\" LineWidth=\"0.25\"><ofd:StrokeColor Value=\"128 0 0\"/>"
           "</ofd:DrawParam><ofd:DrawParam ID=\"9\" Relative=\"5\" Cap=\"Square\" Join=\"Round\" MiterLimit=\"4\""
           " DashPattern=\"1 1\" DashOffset=\"0.5\"/></ofd:DrawParams><ofd:Fonts><ofd:Font ID=\"1\" FontName=\"Courier "
           "New\"/>"
           "<ofd:Font ID=\"2\" FontName=\"楷体\" FamilyName=\"楷体\"/></ofd:Fonts><ofd:MultiMedias>"
           "<ofd:MultiMedia ID=\"6\" Type=\"Image\"><ofd:MediaFile>picture.bmp</ofd:MediaFile></ofd:MultiMedia>"
           "</ofd:MultiMedias><ofd:CompositeGraphicUnits><ofd:CompositeGraphicUnit ID=\"7\" Width=\"40\""
           " Height=\"40\"><ofd:Content><ofd:PathObject ID=\"8\" Boundary=\"0 0 40 40\" Fill=\"true\">"
           "<ofd:FillColor Value=\"255 128 0\"/><ofd:AbbreviatedData>M 0 0 L 40 0 L 40 40 C</ofd:AbbreviatedData>"
           "</ofd:PathObject></ofd:Content></ofd:CompositeGraphicUnit></ofd:CompositeGraphicUnits>")},
      {"Doc_0/Res/picture.bmp", bmp},
      {"Doc_0/Tpls/Tpl_0/Content.xml", Xml("Page", "", templateLine)},
      {"Doc_0/Tpls/Tpl_1/Content.xml",
       Xml("Page", "",
           "<ofd:Content><ofd:Layer ID=\"55\"><ofd:PathObject ID=\"56\" Boundary=\"5 130 200 1\">"
           "<ofd:AbbreviatedData>M 0 0.5 L 200 0.5</ofd:AbbreviatedData></ofd:PathObject></ofd:Layer>"
           "</ofd:Content>")},
      {"Doc_0/Pages/Page_0/Content.xml", Xml("Page", "", page + objects)},
      {"Doc_0/Pages/Page_1/Content.xml", Xml("Page", "", page + objects)},
      {"Doc_0/Annots/Annotations.xml",
       Xml("Annotations", "", "<ofd:Page PageID=\"10\"><ofd:FileLoc>Page_0/Annotation.xml</ofd:FileLoc></ofd:Page>")},
      {"Doc_0/Annots/Page_0/Annotation.xml", Xml("PageAnnot", "", annotation)},
      // Two signatures: the first stamped on the first page, the second (its value named relative to its
      // part) on both pages.
      {"Doc_0/Signs/Signatures.xml", Xml("Signatures", "",
                                         "<ofd:Signature ID=\"1\" BaseLoc=\"/Doc_0/Signs/Sign_0/Signature.xml\"/>"
                                         "<ofd:Signature ID=\"2\" BaseLoc=\"Sign_1/Signature.xml\"/>")},
      {"Doc_0/Signs/Sign_0/Signature.xml",
       Xml("Signature", "",
           "<ofd:SignedInfo><ofd:StampAnnot ID=\"1\" PageRef=\"10\" Boundary=\"120 100 30 30\"/></ofd:SignedInfo>"
           "<ofd:SignedValue>/Doc_0/Signs/Sign_0/SignedValue.dat</ofd:SignedValue>")},
      {"Doc_0/Signs/Sign_0/SignedValue.dat", seal, true},
      {"Doc_0/Signs/Sign_1/Signature.xml",
       Xml("Signature", "",
           "<ofd:SignedInfo><ofd:StampAnnot ID=\"1\" PageRef=\"10\" Boundary=\"160 100 30 30\"/>"
           "<ofd:StampAnnot ID=\"2\" PageRef=\"11\" Boundary=\"160 100 30 30\"/></ofd:SignedInfo>"
           "<ofd:SignedValue>SignedValue.dat</ofd:SignedValue>")},
      {"Doc_0/Signs/Sign_1/SignedValue.dat", seal, true},
  });
}

// The path draws the right half of a circle of radius 20 around the centre of the page with two
// Bézier curves. Their handles are 11 long, about 0.55 of the radius, the usual value for a
// quarter circle: from (20, 0) the first handle is at (31, 0).
std::string MakeSealPicturePackage() {
  return MakeSealPicturePackage(
      "<ofd:PathObject ID=\"4\" Boundary=\"0 0 40 40\" LineWidth=\"1\"><ofd:FillColor Value=\"255 0 0\"/>"
      "<ofd:AbbreviatedData>M 20 0 B 31 0 40 9 40 20 B 40 31 31 40 20 40</ofd:AbbreviatedData>"
      "</ofd:PathObject><ofd:TextObject ID=\"5\" Boundary=\"5 15 30 10\" Font=\"2\" Size=\"4\">"
      "<ofd:FillColor Value=\"255 0 0\"/><ofd:TextCode X=\"0\" Y=\"4\" DeltaX=\"g 3 4\">测试专用章</ofd:TextCode>"
      "</ofd:TextObject>");
}

// The given objects are pasted into the one layer of a 40 by 40 page, so they need the ofd prefix
// and coordinates in that range. Font 2 is the sole resource they can refer to. An empty string
// gives a layer without objects.
std::string MakeSealPicturePackage(const std::string& layerObjects) {
  return MakeZip({
      {"OFD.xml", Xml("OFD", " DocType=\"OFD\" Version=\"1.0\"",
                      "<ofd:DocBody><ofd:DocInfo><ofd:DocID>5ea1</ofd:DocID></ofd:DocInfo>"
                      "<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody>")},
      {"Doc_0/Document.xml",
       Xml("Document", "",
           "<ofd:CommonData><ofd:PageArea><ofd:PhysicalBox>0 0 40 40</ofd:PhysicalBox></ofd:PageArea>"
           "<ofd:PublicRes>PublicRes_0.xml</ofd:PublicRes></ofd:CommonData>"
           "<ofd:Pages><ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages>")},
      {"Doc_0/PublicRes_0.xml", Xml("Res", "", "<ofd:Fonts><ofd:Font ID=\"2\" FontName=\"SimSun\"/></ofd:Fonts>")},
      {"Doc_0/Pages/Page_0/Content.xml",
       Xml("Page", "", "<ofd:Content><ofd:Layer ID=\"3\">" + layerObjects + "</ofd:Layer></ofd:Content>")},
  });
}

// Allocates a seal of the first form, fills it from the inside out, encodes it and frees it. The
// returned string is a copy that does not depend on the seal.
std::string MakeSealDerFirstForm(const std::string& pictureData, const std::string& pictureType) {
  SESeal* seal = SESeal_new();
  Check(seal != nullptr, "SESeal_new");
  // The seal information lies three levels down. The pointer belongs to the seal and is valid
  // until the seal is freed.
  SES_SealInfo* info = seal->eSESealInfoList->eSealInfo->eSESealInfoList;
  FillSealInfo(info, pictureData, pictureType);
  // This function sets the extension itself because FillSealInfo covers just the members common to
  // both forms. The critical flag is a plain integer, so it is assigned without a setter.
  SetObject(&info->exitDatas->extDataInfo->extnID, "1.2.156.10197.6.7.2.2.1");
  info->exitDatas->extDataInfo->critical = 0;
  SetString(info->exitDatas->extDataInfo->extnValue, "2.1");
  FillOuter(seal);
  std::string der = Encode<SESeal>(seal, i2d_SESeal);
  // Frees the nested structures too, with the strings and objects the helpers put in them, so none
  // of those may be freed separately.
  SESeal_free(seal);
  return der;
}

// Follows the same steps with the second form's types and gets the same texts, times and picture,
// so results for the two forms can be compared. No extension is filled in here.
std::string MakeSealDerSecondForm(const std::string& pictureData, const std::string& pictureType) {
  SESeal2* seal = SESeal2_new();
  Check(seal != nullptr, "SESeal2_new");
  FillSealInfo(seal->eSESealInfoList->eSealInfo->eSESealInfoList, pictureData, pictureType);
  FillOuter(seal);
  std::string der = Encode<SESeal2>(seal, i2d_SESeal2);
  SESeal2_free(seal);
  return der;
}

}  // namespace quillet::fixtures
