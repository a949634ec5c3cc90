/*
 * Builds complete HTML replies and the text that goes into them. ReplyHtml escapes the title
 * itself but inserts bodyHtml as it stands, so a caller must pass outside values through
 * HtmlEscape before joining them into the body. No state is kept between calls.
 */
#include "server/html_page.h"

#include <cstdio>

namespace quillet::server {

// One pass over the input, so the "&" of an entity just written is not escaped again. With both
// quote marks covered, the result also fits inside a quoted attribute.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The sign is written apart because integer division loses it for small amounts: -5 / 100 is 0,
// yet -5 fen must read "-0.05".
std::string YuanText(int64_t fen) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", fen < 0 ? "-" : "", (long long)(fen < 0 ? -fen : fen) / 100,
                (long long)(fen < 0 ? -fen : fen) % 100);
  return buf;
}

void ReplyHtml(httplib::Response& res, int status, const std::string& title, const std::string& bodyHtml) {
  res.status = status;
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
      HtmlEscape(title) +
      "</title>\n<style>body{font-family:sans-serif;max-width:28em;margin:2em auto;padding:0 1em}"
      "th{text-align:left;padding-right:1em}button{font-size:1.2em;padding:.4em 2em;margin-top:1em}"
      ".note{color:#777;font-size:.9em}</style>\n</head>\n<body>\n<h1>" +
      HtmlEscape(title) + "</h1>\n" + bodyHtml + "</body>\n</html>\n";
  // Nothing but the page's own style and forms back to the service; never framed by another site.
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
  // default-src does not govern framing, so this header is what forbids it.
  res.set_header("X-Frame-Options", "DENY");
  res.set_content(page, "text/html;charset=UTF-8");
}

bool WantsHtml(const httplib::Request& req) {
  return req.get_header_value("Accept").find("text/html") != std::string::npos;
}

}  // namespace quillet::server
