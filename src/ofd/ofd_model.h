#pragma once
// The OFD document model: plain records filled by the readers (ofd_readers.h) and drawn by the renderer.
//
// Names follow the OFD element names ("ofd:" dropped, "CT_" for content types). Text fields are in the
// active code page (UTF-8 here); coordinates and lengths are in millimetres. Every field starts empty or
// zero; the readers leave a field untouched when its element or attribute is absent.
#include <cstdint>
#include <memory>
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
  std::string BaseLoc;  // content file, relative to the document part
  std::string ZOrder;   // "Background" (the default) or "Foreground"
};

// A page's reference to one of the document's template pages; ZOrder overrides the template's own.
struct CT_TemplateRef {
  std::string TemplateID;
  std::string ZOrder;
};

struct Page {
  std::string ID;
  std::string BaseLoc;  // content file, relative to the document folder
};

// The document part named by DocBody::DocRoot.
struct OFDDocument {
  std::string MaxUnitID;
  CT_PageArea PageArea;
  std::string PublicRes;         // the first one, relative to the document part
  std::string DocumentRes;       // the first one, relative to the document part
  CT_TemplatePage TemplatePage;  // the first one
  // Every resource file and template page, in document order (the fields above are their first ones).
  std::vector<std::string> PublicResList;
  std::vector<std::string> DocumentResList;
  std::vector<CT_TemplatePage> TemplatePages;
  std::vector<Page> Pages;
  std::string Annotations;
  std::string Attachments;
  std::string CustomTags;
};

struct CT_MultiMedia {
  std::string ID;
  std::string Type;
  std::string Format;
  std::string MediaFile;  // as written: relative to its resource file's BaseLoc folder
  std::string Entry;      // archive name the loader found for it (empty when none)
};

// In the public resource file FontName holds FamilyName whenever one is given, and FamilyName stays
// empty; in the document resource file both are kept as written.
struct CT_Font {
  std::string ID;
  std::string FontName;
  std::string FamilyName;
  std::string FontFile;  // embedded font program, as written
  std::string Entry;     // archive name the loader found for FontFile (empty when none)
  bool Bold = false;
  bool Italic = false;
};

struct CT_ColorSpace {
  std::string ID;
  std::string Type;
  double BitsPerComponent = 0;
};

// One stop of a shading: a position from 0 to 1 along the shading and its colour's value.
struct CT_ShadingSegment {
  double Position = 0;
  std::string Value;
};

// An axial (AxialShd) or radial (RadialShd) shading that stands for a plain colour. Points are in the
// coordinates of the object it fills or strokes. Extend: 0 none, 1 before the start, 2 past the end, 3 both.
struct CT_Shading {
  enum Kind { kNone, kAxial, kRadial };
  Kind kind = kNone;
  std::string StartPoint;
  std::string EndPoint;
  double StartRadius = 0;
  double EndRadius = 0;
  int Extend = 0;
  std::vector<CT_ShadingSegment> Segments;
};

struct CT_Color {
  std::string Value;  // "R G B", whole numbers 0..255
  std::string ColorSpace;
  int Alpha = 255;
  CT_Shading Shading;
  // A tiling pattern is drawn as its cell's first colour (or the colour's own Value); empty when none.
  bool Pattern = false;
  std::string PatternValue;
};

// Shared drawing state named by layers and objects. Relative names the parameter that gives the fields
// this one leaves out (LineWidth and MiterLimit 0, an empty text or colour Value).
struct CT_DrawParam {
  std::string ID;
  std::string Relative;
  double LineWidth = 0;
  std::string Cap;
  std::string Join;
  double MiterLimit = 0;
  double DashOffset = 0;
  std::string DashPattern;
  CT_Color FillColor;
  CT_Color StrokeColor;
};

struct CT_Text;

// One area of a clip: an outline in the clipped object's coordinates, moved by the area's CTM. The
// outline is a path's (PathBoundary, PathCTM, AbbreviatedData) or, when `Text` is set, the outlines of
// a text object's characters.
struct CT_ClipArea {
  std::string CTM;
  std::string PathCTM;
  Box PathBoundary;
  std::string AbbreviatedData;
  std::string Rule;
  std::shared_ptr<const CT_Text> Text;
};

// The areas of one clip are united; an object's clips intersect. With TransFlag (on the Clips element)
// the areas are in the object's own coordinates and go through its CTM as the object does.
struct CT_Clip {
  std::vector<CT_ClipArea> Areas;
  bool TransFlag = false;
};

// The part every page object has.
struct CT_GraphicUnit {
  Box Boundary;     // within the page
  std::string CTM;  // "a b c d e f", split when drawn
  std::string ID;
  std::string DrawParam;       // ID of the object's own CT_DrawParam
  std::string LayerDrawParam;  // ID of the enclosing layer's CT_DrawParam
  double LineWidth = 0;        // 0: none given (the draw parameters, then 0.353 mm)
  bool Visible = true;
  int Alpha = 255;
  std::string Cap;   // "Butt" (default), "Round", "Square"
  std::string Join;  // "Miter" (default), "Round", "Bevel"
  double MiterLimit = 0;
  double DashOffset = 0;
  std::string DashPattern;
  std::string BlendMode;  // "Normal" (default), "Multiply", "Darken", ...
  std::vector<CT_Clip> Clips;
};

struct CT_Path : CT_GraphicUnit {
  bool Stroke = true;
  bool Fill = false;
  std::string Rule;  // "NonZero" (default) or "Even-Odd"
  CT_Color FillColor;
  CT_Color StrokeColor;
  std::string AbbreviatedData;  // path commands: M, L, B, ... with numbers, blank-separated
};

// Glyphs of the text's font that stand for CodeCount characters from CodePosition on (a font subset
// whose characters cannot be looked up).
struct CT_CGTransform {
  int CodePosition = 0;
  int CodeCount = 1;
  std::vector<uint32_t> Glyphs;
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
  bool Fill = true;
  bool Stroke = false;
  double HScale = 1;
  int Weight = 400;
  bool Italic = false;
  CT_Color FillColor;
  CT_Color StrokeColor;
  int ReadDirection = 0;               // 0, 90, 180 or 270 degrees clockwise: where characters without distances go
  int CharDirection = 0;               // 0, 90, 180 or 270 degrees clockwise: each character turned about its origin
  CT_TextCode TextCode;                // the first one
  std::vector<CT_TextCode> TextCodes;  // all of them, the first included
  std::vector<CT_CGTransform> CGTransforms;  // positions count the characters of all codes in order
};

struct CT_Image : CT_GraphicUnit {
  std::string ResourceID;  // ID of a CT_MultiMedia
};

// A use of a composite graphic unit (a resource holding objects of its own).
struct CT_Composite : CT_GraphicUnit {
  std::string ResourceID;
};

// Where an object of a content file is kept, in drawing order.
struct ObjectRef {
  enum Kind { kText, kPath, kImage, kComposite };
  Kind kind = kText;
  size_t index = 0;
};

// The content file of a page or of a template page: the objects of every layer and page block.
struct OFDPage {
  std::vector<CT_Text> Texts;
  std::vector<CT_Path> Paths;
  std::vector<CT_Image> Images;
  std::vector<CT_Composite> Composites;
  std::vector<ObjectRef> Order;           // every object above in drawing order (layers Background, Body, Foreground)
  std::string LayerID;                    // the first layer's
  Box AreaBox;                            // pages only; whole numbers
  Box PhysicalBox;                        // pages only; as written (zero when absent)
  std::vector<CT_TemplateRef> Templates;  // pages only
  std::vector<std::string> PageRes;       // pages only; resource files, relative to the content file
};

// A composite graphic unit: objects drawn in a Width × Height box, placed by the using object's CTM.
struct CT_VectorG {
  std::string ID;
  double Width = 0;
  double Height = 0;
  OFDPage Content;
};

// A resource file. The public resource file fills only the fonts and draw parameters (see OfdModel).
struct OFDRes {
  std::string BaseLoc;  // folder of the media and font files, relative to the resource file
  std::vector<CT_DrawParam> DrawParams;
  std::vector<CT_MultiMedia> MultiMedias;
  std::vector<CT_Font> Fonts;
  std::vector<CT_ColorSpace> ColorSpaces;
  std::vector<CT_VectorG> CompositeGraphicUnits;
};

// A page annotation; its appearance's objects are relative to the appearance's Boundary.
struct CT_Annot {
  std::string ID;
  std::string Type;
  std::string Subtype;
  bool Visible = true;
  bool Print = true;
  bool NoView = false;
  Box AppearanceBoundary;
  OFDPage Appearance;
};

// The signature list.
struct OFDSignatures {
  std::string BaseLoc;                // archive name of the first signature part, with a leading "/"
  std::vector<std::string> BaseLocs;  // every signature part's, the first included
  std::vector<std::string> Types;     // each listed part's Type ("Seal", "Sign" or empty), as BaseLocs
};

// Where a signature's seal is stamped: a page and a Boundary on it.
struct CT_StampAnnot {
  std::string PageRef;
  Box Boundary;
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
  std::string CheckMethod;  // of the references: a digest's OID or name, empty when not given
  std::vector<CT_Reference> References;
  Box StampBoundary;
  std::string StampPageRef;                // ID of the page the stamp annotation is on
  std::vector<CT_StampAnnot> StampAnnots;  // every stamp annotation, the first included
  std::string SignedValue;                 // archive name of the seal DER value, with a leading "/"
};

}  // namespace quillet
