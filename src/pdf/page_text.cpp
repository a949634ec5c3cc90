#include "pdf/page_text.h"

#include "pdf/budget_cookie.h"
#include "pdf/engine_context.h"
#include "pdf/mupdf_call.h"

namespace quillet {
namespace {

void AppendUtf8(std::string& out, int c) {
  char buf[FZ_UTFMAX];
  int n = fz_runetochar(buf, c);
  out.append(buf, size_t(n));
}

}  // namespace

std::vector<PageTextLine> ReadPageText(PdfEngine& engine) {
  std::vector<PageTextLine> lines;
  fz_context* ctx = PdfEngineContext::Of(engine);
  fz_page* page = engine.State().page;
  if (!ctx || !page) return lines;
  fz_stext_page* volatile text = nullptr;
  fz_device* volatile device = nullptr;
  fz_stext_options options = {};
  fz_display_list* contents = engine.State().contentsList;
  mupdf::BudgetCookie cookie(engine.Budget());
  fz_cookie* stop = cookie.get();
  // The page's contents were interpreted into a display list when it was loaded: replaying that list
  // gives the same text as interpreting the page again, for a fraction of the work.
  int code = mupdf::Call(ctx, [&] {
    text = fz_new_stext_page(ctx, fz_bound_page(ctx, page));
    device = fz_new_stext_device(ctx, text, &options);
    if (contents)
      fz_run_display_list(ctx, contents, device, fz_identity, fz_infinite_rect, stop);
    else
      fz_run_page_contents(ctx, page, device, fz_identity, stop);
    fz_close_device(ctx, device);
  });
  mupdf::Call(ctx, [&] { fz_drop_device(ctx, device); });
  // Text cut short by the deadline is no page's text: a reader would take half a table for the whole.
  if (code != FZ_ERROR_NONE || !text || cookie.rang()) {
    fz_drop_stext_page(ctx, text);
    return lines;
  }
  // Plain walks over MuPDF's lists: nothing below can throw a MuPDF error.
  for (fz_stext_block* block = text->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
      PageTextLine out;
      for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
        AppendUtf8(out.text, ch->c);
        const fz_rect r = fz_rect_from_quad(ch->quad);
        out.chars.push_back(PdfRect{r.x0, r.y0, r.x1, r.y1});
      }
      out.box = PdfRect{line->bbox.x0, line->bbox.y0, line->bbox.x1, line->bbox.y1};
      if (!out.text.empty()) lines.push_back(std::move(out));
    }
  }
  fz_drop_stext_page(ctx, text);
  return lines;
}

}  // namespace quillet
