#pragma once
// Private to src/pdf: runs MuPDF calls inside fz_try so that MuPDF errors become return values.
// The body must hold no C++ object with a destructor while it calls MuPDF: an error longjmps out.
#include <mupdf/fitz.h>

namespace quillet::mupdf {

// FZ_ERROR_NONE (0) on success, else MuPDF's error code (FZ_ERROR_TRYLATER, FZ_ERROR_GENERIC, ...).
template <class Body>
int Call(fz_context* ctx, Body&& body) {
  int code = FZ_ERROR_NONE;
  fz_try(ctx) { body(); }
  fz_catch(ctx) {
    code = fz_caught(ctx);
    if (code == FZ_ERROR_NONE) code = FZ_ERROR_GENERIC;
  }
  return code;
}

}  // namespace quillet::mupdf
