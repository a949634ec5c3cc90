#pragma once
// XML readers for the parts of an OFD package, and the number and token helpers the renderer shares.
//
// Each reader takes the text of one part and returns false only when it is not well-formed XML; missing
// elements or attributes leave their fields as they are. Element and attribute names are matched exactly,
// "ofd:" prefix included. Only the first document body and signature are read; a content file gives the
// objects of all its layers and of the page blocks within them, in drawing order.
#include <string>
#include <string_view>
#include <vector>

#include "ofd/ofd_model.h"

namespace quillet {

// Splits at every character of delimiters and drops empty pieces ("  a  b " gives "a", "b").
std::vector<std::string> SplitTokens(std::string_view text, std::string_view delimiters = " ");

// Leading white space skipped, reading stops at the first character that cannot continue the number;
// no number (or a value that is not finite) gives 0. Independent of the process locale.
double ReadDecimal(std::string_view text);
// Base-10 whole number: "210.5" reads as 210; no number gives 0.
long ReadWhole(std::string_view text);

// Four blank-separated numbers as x, y, width, height; fewer than four leave the box unchanged.
bool ReadDecimalBox(std::string_view text, Box& box);
bool ReadWholeBox(std::string_view text, Box& box);

bool ReadOfdRoot(const std::string& xml, OFDOFD& out);
bool ReadDocument(const std::string& xml, OFDDocument& out);
bool ReadTemplateContent(const std::string& xml, OFDPage& out);
bool ReadDocumentRes(const std::string& xml, OFDRes& out);
bool ReadPublicRes(const std::string& xml, std::vector<CT_Font>& out);
// The same, with the draw parameters of the public resources.
bool ReadPublicRes(const std::string& xml, std::vector<CT_Font>& out, std::vector<CT_DrawParam>& drawParams);
bool ReadPageContent(const std::string& xml, OFDPage& out);
bool ReadSignatureList(const std::string& xml, OFDSignatures& out);
bool ReadSignature(const std::string& xml, OFDSignature& out);

// One entry of the annotation list: a page's annotation file, relative to the list.
struct AnnotationFile {
  std::string PageID;
  std::string FileLoc;
};
bool ReadAnnotationList(const std::string& xml, std::vector<AnnotationFile>& out);
// The annotations of one page's annotation file.
bool ReadPageAnnotations(const std::string& xml, std::vector<CT_Annot>& out);

}  // namespace quillet
