#include "ofd/draw_params.h"

#include <map>
#include <set>
#include <utility>

namespace quillet {
namespace {

// Parameters by ID, the first of each ID winning, public resources first.
using ParamIndex = std::map<std::string, const CT_DrawParam*>;

ParamIndex IndexParams(const std::vector<CT_DrawParam>& publicParams, const std::vector<CT_DrawParam>& documentParams) {
  ParamIndex index;
  for (const auto* params : {&publicParams, &documentParams}) {
    for (const CT_DrawParam& param : *params) index.emplace(param.ID, &param);
  }
  return index;
}

void FillColor(CT_Color& field, const CT_Color& from) {
  if (field.Value.empty()) field = from;
}

// The line style fields of a parameter or an object that it leaves out; a dash pattern brings its offset.
template <typename Into, typename From>
void FillLineStyle(Into& into, const From& from) {
  if (into.LineWidth == 0) into.LineWidth = from.LineWidth;
  if (into.Cap.empty()) into.Cap = from.Cap;
  if (into.Join.empty()) into.Join = from.Join;
  if (into.MiterLimit == 0) into.MiterLimit = from.MiterLimit;
  if (into.DashPattern.empty()) {
    into.DashPattern = from.DashPattern;
    into.DashOffset = from.DashOffset;
  }
}

// Takes what `into` is missing from `from`.
void FillMissing(CT_DrawParam& into, const CT_DrawParam& from) {
  FillLineStyle(into, from);
  FillColor(into.FillColor, from.FillColor);
  FillColor(into.StrokeColor, from.StrokeColor);
}

CT_DrawParam Resolve(const std::string& id, const ParamIndex& index) {
  CT_DrawParam resolved;
  resolved.ID = id;
  if (id.empty()) return resolved;
  std::set<std::string> seen;
  std::string next = id;
  for (int step = 0; step < kMaxDrawParamChain && seen.insert(next).second; ++step) {
    auto found = index.find(next);
    if (found == index.end()) break;
    FillMissing(resolved, *found->second);
    next = found->second->Relative;
  }
  return resolved;
}

// The object's own parameter, with its layer's for what that one leaves out. Objects share a handful of
// parameter pairs, so each pair is resolved once.
class ObjectParams {
 public:
  explicit ObjectParams(ParamIndex index) : index_(std::move(index)) {}

  const CT_DrawParam& For(const CT_GraphicUnit& object) {
    auto key = std::make_pair(object.DrawParam, object.LayerDrawParam);
    auto found = cache_.find(key);
    if (found != cache_.end()) return found->second;
    CT_DrawParam param = Resolve(object.DrawParam, index_);
    FillMissing(param, Resolve(object.LayerDrawParam, index_));
    return cache_.emplace(std::move(key), std::move(param)).first->second;
  }

 private:
  ParamIndex index_;
  std::map<std::pair<std::string, std::string>, CT_DrawParam> cache_;
};

}  // namespace

CT_DrawParam ResolveDrawParam(const std::string& id, const std::vector<CT_DrawParam>& publicParams,
                              const std::vector<CT_DrawParam>& documentParams) {
  return Resolve(id, IndexParams(publicParams, documentParams));
}

void ApplyDrawParams(OFDPage& page, const std::vector<CT_DrawParam>& publicParams,
                     const std::vector<CT_DrawParam>& documentParams) {
  if (publicParams.empty() && documentParams.empty()) return;
  ObjectParams params(IndexParams(publicParams, documentParams));
  for (CT_Path& path : page.Paths) {
    if (path.DrawParam.empty() && path.LayerDrawParam.empty()) continue;
    const CT_DrawParam& param = params.For(path);
    FillLineStyle(path, param);
    FillColor(path.FillColor, param.FillColor);
    FillColor(path.StrokeColor, param.StrokeColor);
  }
  for (CT_Text& text : page.Texts) {
    if (text.DrawParam.empty() && text.LayerDrawParam.empty()) continue;
    const CT_DrawParam& param = params.For(text);
    FillLineStyle(text, param);
    FillColor(text.FillColor, param.FillColor);
    FillColor(text.StrokeColor, param.StrokeColor);
  }
}

}  // namespace quillet
