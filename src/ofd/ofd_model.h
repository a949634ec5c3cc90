#pragma once
// The OFD document model: plain records filled by the readers (ofd_readers.h) and drawn by the renderer.
//
// Names follow the OFD element names ("ofd:" dropped, "CT_" for content types). Text fields are in the
// active code page (UTF-8 here); coordinates and lengths are in millimetres. Every field starts empty or
// zero; the readers leave a field untouched when its element or attribute is absent.
#include <string>
#include <vector>

namespace quillet {

// x, y, width, height in millimetres.
struct Box {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

struct CT_CustomData {
  std::string Name;
  std::string Value;
};

struct CT_DocInfo {
  std::string DocID;
  std::string Title;
  std::string Author;
  std::string Subject;
  std::string CreationDate;
  std::string Creator;
  std::string CreatorVersion;
  std::vector<CT_CustomData> CustomDatas;
};

struct DocBody {
  CT_DocInfo DocInfo;
  std::string DocRoot;     // archive name of the document part, e.g. "Doc_0/Document.xml"
  std::string Signatures;  // archive name of the signature list
};

// OFD.xml.
struct OFDOFD {
  using DocBody = quillet::DocBody;
  std::string Version;
  std::string DocType;
  std::vector<DocBody> DocBodies;  // at most one is read
};

// PhysicalBox and ApplicationBox hold whole numbers (210.5 reads as 210).
struct CT_PageArea {
  Box PhysicalBox;
  Box ApplicationBox;
};

struct CT_TemplatePage {
  std::string ID;
  std::string BaseLoc;  // content file, relative to the document folder
};

struct Page {
  std::string ID;
  std::string BaseLoc;  // content file, relative to the document folder
};

// The document part named by DocBody::DocRoot.
struct OFDDocument {
  std::string MaxUnitID;
  CT_PageArea PageArea;
  std::string PublicRes;    // relative to the document folder
  std::string DocumentRes;  // relative to the document folder
  CT_TemplatePage TemplatePage;
  std::vector<Page> Pages;
  std::string Annotations;
  std::string Attachments;
  std::string CustomTags;
};


struct CT_MultiMedia {
  std::string ID;
  std::string Format;
  std::string MediaFile;  // file name inside the document's "Res" folder
};

// In the public resource file FontName holds FamilyName whenever one is given, and FamilyName stays
// empty; in the document resource file both are kept as written.
struct CT_Font {
  std::string ID;
  std::string FontName;
  std::string FamilyName;
};

struct CT_ColorSpace {
  std::string ID;
  std::string Type;
  double BitsPerComponent = 0;
};

struct CT_Color {
  std::string Value;  // "R G B", whole numbers 0..255
  std::string ColorSpace;
};

// Shared drawing state named by layers and objects. Relative names the parameter that gives the fields
// this one leaves out (LineWidth 0, an empty colour Value).
struct CT_DrawParam {
  std::string ID;
  std::string Relative;
  double LineWidth = 0;
  CT_Color FillColor;
  CT_Color StrokeColor;
};

// A resource file. The public resource file fills only the fonts and draw parameters (see OfdModel).
struct OFDRes {
  std::vector<CT_DrawParam> DrawParams;
  std::vector<CT_MultiMedia> MultiMedias;
  std::vector<CT_Font> Fonts;
  std::vector<CT_ColorSpace> ColorSpaces;
};

// The part every page object has.
struct CT_GraphicUnit {
  Box Boundary;     // within the page
  std::string CTM;  // "a b c d e f", split when drawn; read for template texts, not template paths
  std::string ID;
  std::string DrawParam;       // ID of the object's own CT_DrawParam
  std::string LayerDrawParam;  // ID of the enclosing layer's CT_DrawParam
};

struct CT_Path : CT_GraphicUnit {
  double LineWidth = 0;
  CT_Color FillColor;
  CT_Color StrokeColor;
  std::string AbbreviatedData;  // path commands: M, L, B, ... with numbers, blank-separated
};

struct CT_TextCode {
  std::string Text;
  std::string DeltaX;  // blank-separated distances, "g n v" repeats v n times
  std::string DeltaY;
  float X = 0;  // first character's baseline origin, relative to the Boundary
  float Y = 0;
};

struct CT_Text : CT_GraphicUnit {
  std::string Font;  // ID of a CT_Font
  double Size = 0;   // em size in millimetres
  CT_Color FillColor;
  CT_Color StrokeColor;
  CT_TextCode TextCode;
};

struct CT_Image : CT_GraphicUnit {
  std::string ResourceID;  // ID of a CT_MultiMedia
};

// The content file of a page or of a template page: the objects of every layer and page block.
struct OFDPage {
  std::vector<CT_Text> Texts;
  std::vector<CT_Path> Paths;
  std::vector<CT_Image> Images;  // pages only
  std::string LayerID;           // the first layer's
  Box AreaBox;                   // pages only; whole numbers
};

// The signature list.
struct OFDSignatures {
  std::string BaseLoc;  // archive name of the first signature part, with a leading "/"
};

struct CT_Reference {
  std::string FileRef;
  std::string CheckValue;
};

// A signature part.
struct OFDSignature {
  std::string ProviderName;
  std::string Version;
  std::string Company;
  std::string SignatureMethod;
  std::string SignatureDateTime;
  std::vector<CT_Reference> References;
  Box StampBoundary;
  std::string SignedValue;  // archive name of the seal DER value, with a leading "/"
};

}  // namespace quillet
