#pragma once
// Draw parameters: the line style and colours a layer or an object names instead of carrying them.
//
// Template lines of fully digital invoices have no colour or width of their own; their layer names a
// parameter whose Relative chain gives them. The loader fills the objects in once, so the renderer only
// ever sees the objects' own fields.
#include <string>
#include <vector>

#include "ofd/ofd_model.h"

namespace quillet {

// Longer Relative chains are cut here; a chain that comes back to a parameter already seen stops there.
constexpr int kMaxDrawParamChain = 16;

// The parameter with this ID (public resources first), each field it leaves out taken from its Relative
// chain. An unknown or empty ID gives an empty parameter.
CT_DrawParam ResolveDrawParam(const std::string& id, const std::vector<CT_DrawParam>& publicParams,
                              const std::vector<CT_DrawParam>& documentParams);

// Fills every path's and text's missing line width, cap, join, miter limit, dash pattern (with its
// offset), fill and stroke colour: the object's own value first, then its own draw parameter, then its
// layer's, each with its Relative chain.
void ApplyDrawParams(OFDPage& page, const std::vector<CT_DrawParam>& publicParams,
                     const std::vector<CT_DrawParam>& documentParams);

}  // namespace quillet
