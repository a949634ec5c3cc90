#pragma once
// The page widgets wrap the engines' BGRA page images without copying (document/qt_page_image.h).
#include "document/qt_page_image.h"

namespace quillet::ui {

using quillet::WrapPageImage;

}  // namespace quillet::ui
