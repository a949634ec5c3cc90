#pragma once
// Small plain HTML pages (no script) for people who reach the service with a browser.
#include <httplib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet::server {

// The text with &, <, >, " and ' written as entities.
std::string HtmlEscape(std::string_view text);
// An amount in fen as yuan with two decimals ("198.00").
std::string YuanText(int64_t fen);
// A UTF-8 page with the title as heading and `bodyHtml` (already escaped) below it.
void ReplyHtml(httplib::Response& res, int status, const std::string& title, const std::string& bodyHtml);
// Whether the peer asked for a page rather than JSON (a browser's form post).
bool WantsHtml(const httplib::Request& req);

}  // namespace quillet::server
