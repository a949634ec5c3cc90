// Account sign-in: SMS code, login, token refresh, logout and the account's own data.
#include <map>
#include <optional>
#include <string>

#include "common/mobile_number.h"
#include "server/form_body.h"
#include "server/json_reply.h"
#include "server/routes.h"
#include "server/secrets.h"
#include "server/server_context.h"

namespace quillet::server {
namespace {

// The bodies of these routes are a few short fields.
constexpr size_t kMaxFormBytes = 10 * 1024;

using Form = std::map<std::string, std::string>;

// The form of a form post, or nullopt after answering why it is unusable.
std::optional<Form> ReadForm(const httplib::Request& req, httplib::Response& res) {
  if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0) {
    ReplyFailure(res, 400, kCodeBadRequest, "请求格式不正确：需要表单数据");
    return std::nullopt;
  }
  if (req.body.size() > kMaxFormBytes) {
    ReplyFailure(res, 413, kCodeBadRequest, "请求内容过长");
    return std::nullopt;
  }
  auto form = ParseForm(req.body);
  if (!form) ReplyFailure(res, 400, kCodeBadRequest, "请求格式不正确：表单无法解析");
  return form;
}

std::optional<std::string> Field(const Form& form, const char* name, httplib::Response& res) {
  auto it = form.find(name);
  if (it == form.end() || it->second.empty()) {
    ReplyFailure(res, 400, kCodeBadRequest, std::string("缺少参数 ") + name);
    return std::nullopt;
  }
  return it->second;
}

// The client address's share of code requests or logins (see AttemptLimits): its own allowance, or
// only its first few of the window once everybody together has used the overall one.
bool WithinAttempts(ServerContext& ctx, const httplib::Request& req, bool codeRequest, httplib::Response& res) {
  if (!ctx.attempts) return true;
  AttemptLimits& a = *ctx.attempts;
  int64_t now = ctx.now();
  RateLimiter& mine = codeRequest ? a.codesPerAddress : a.loginsPerAddress;
  RateLimiter& everybody = codeRequest ? a.codesOverall : a.loginsOverall;
  int64_t share = codeRequest ? AttemptLimits::kCodesUnderPressure : AttemptLimits::kLoginsUnderPressure;
  int64_t used = 0;
  if (mine.Allow(req.remote_addr, now, &used) && (everybody.Allow("", now) || used <= share)) return true;
  ReplyFailure(res, 429, kCodeTooMany, "请求过于频繁，请稍后再试");
  return false;
}

void WriteUserInfo(JsonWriter& w, const Account& a) {
  w.StartObject();
  w.Key("username");
  WriteString(w, a.userName);
  w.Key("fpsl");
  w.Int(a.fpsl);
  w.Key("fpcysl");
  w.Int(a.fpcysl);
  w.Key("fptqye");
  w.Int(a.fptqye);
  w.Key("fpcyye");
  w.Int(a.fpcyye);
  w.Key("amount");
  w.Double(a.amount);  // always written with a fraction ("0.0")
  w.EndObject();
}

// A fresh token pair for the account, answered as login and refresh answer it.
void ReplyWithTokens(ServerContext& ctx, const Account& account, httplib::Response& res, const char* message) {
  auto access = NewToken();
  auto refresh = NewToken();
  int64_t now = ctx.now();
  if (!access || !refresh ||
      !ctx.store.AddToken(Sha256Hex(*access), TokenKind::Access, account.id, now,
                          now + ctx.settings.accessTokenSeconds) ||
      !ctx.store.AddToken(Sha256Hex(*refresh), TokenKind::Refresh, account.id, now,
                          now + ctx.settings.refreshTokenSeconds)) {
    ReplyFailure(res, 500, kCodeInternal, "服务器内部错误");
    return;
  }
  ReplySuccess(res, message, [&](JsonWriter& w) {
    w.StartObject();
    w.Key("token");
    WriteString(w, *access);
    w.Key("refresh_token");
    WriteString(w, *refresh);
    // Clients renew ahead of expiry from this; older ones ignore it.
    w.Key("expires_in");
    w.Int64(ctx.settings.accessTokenSeconds);
    w.Key("userInfo");
    WriteUserInfo(w, account);
    w.EndObject();
  });
}

void SmsCode(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (!WithinAttempts(ctx, req, true, res)) return;
  auto form = ReadForm(req, res);
  if (!form) return;
  auto ph = Field(*form, "ph", res);
  if (!ph) return;
  if (!IsMobileNumber(*ph)) return ReplyFailure(res, 400, kCodeBadRequest, "手机号码不正确");
  auto code = NewNumericCode(6);
  if (!code) return ReplyFailure(res, 500, kCodeInternal, "服务器内部错误");
  int64_t now = ctx.now();
  RateLimiter* perNumber = ctx.attempts ? &ctx.attempts->codesPerNumber : nullptr;
  if (perNumber && !perNumber->Allow(*ph, now))
    return ReplyFailure(res, 429, kCodeTooMany, "验证码发送过于频繁，请稍后再试");
  CodeIssue issue = ctx.store.IssueCode(*ph, *code, now, ctx.settings.codes);
  if (perNumber && issue != CodeIssue::Issued) perNumber->Refund(*ph, now);
  switch (issue) {
    case CodeIssue::TooSoon:
      return ReplyFailure(res, 429, kCodeTooMany, "验证码发送过于频繁，请稍后再试");
    case CodeIssue::Failed:
      return ReplyFailure(res, 500, kCodeInternal, "服务器内部错误");
    case CodeIssue::Issued:
      break;
  }
  if (!ctx.sms.Send(*ph, *code)) return ReplyFailure(res, 500, kCodeInternal, "短信发送失败");
  ReplySuccess(res, "验证码已发送");
}

void PhoneLogin(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (!WithinAttempts(ctx, req, false, res)) return;
  auto form = ReadForm(req, res);
  if (!form) return;
  auto ph = Field(*form, "ph", res);
  if (!ph) return;
  auto code = Field(*form, "smscode", res);
  if (!code) return;
  if (!IsMobileNumber(*ph)) return ReplyFailure(res, 400, kCodeBadRequest, "手机号码不正确");
  // The number's allowance of wrong codes is taken before the check, so that guesses arriving together
  // cannot all be checked, and given back when this was no wrong guess.
  int64_t now = ctx.now();
  RateLimiter* wrongCodes = ctx.attempts ? &ctx.attempts->wrongCodesPerNumber : nullptr;
  if (wrongCodes && !wrongCodes->Allow(*ph, now))
    return ReplyFailure(res, 429, kCodeTooMany, "验证码错误次数过多，请稍后再试");
  CodeCheck check = ctx.store.CheckCode(*ph, *code, now, ctx.settings.codes);
  if (wrongCodes && check != CodeCheck::Wrong) wrongCodes->Refund(*ph, now);
  switch (check) {
    case CodeCheck::Wrong:
      return ReplyFailure(res, 401, kCodeUnauthorized, "验证码错误");
    case CodeCheck::Missing:
      return ReplyFailure(res, 401, kCodeUnauthorized, "验证码已失效，请重新获取");
    case CodeCheck::Failed:
      return ReplyFailure(res, 500, kCodeInternal, "服务器内部错误");
    case CodeCheck::Accepted:
      break;
  }
  auto account =
      ctx.store.AccountForPhone(*ph, ctx.now(), ctx.settings.startVerifications, ctx.settings.startExtractions);
  if (!account) return ReplyFailure(res, 500, kCodeInternal, "服务器内部错误");
  ReplyWithTokens(ctx, *account, res, "登录成功");
}

void RefreshToken(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto form = ReadForm(req, res);
  if (!form) return;
  auto token = Field(*form, "refreshtoken", res);
  if (!token) return;
  // A refresh token buys one new pair; the old one is used up.
  auto id = ctx.store.ConsumeToken(Sha256Hex(*token), TokenKind::Refresh, ctx.now());
  std::optional<Account> account = id ? ctx.store.AccountById(*id) : std::nullopt;
  if (!account) return ReplyFailure(res, 401, kCodeUnauthorized, "登录已失效，请重新登录");
  ReplyWithTokens(ctx, *account, res, "刷新成功");
}

// Ends a session: the access token of the header and the refresh token of the form are both forgotten, so
// that neither a copy left on the machine nor one read off it can be used again. An access token that has
// expired meanwhile does not keep the user from revoking the refresh token, which proves the session too.
void UserLogout(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto form = ReadForm(req, res);
  if (!form) return;
  auto it = form->find("refreshtoken");
  const std::string refresh = it == form->end() ? std::string() : it->second;
  const std::string access = req.get_header_value("X-Access-Token");
  int64_t now = ctx.now();
  std::optional<int64_t> account;
  if (!access.empty()) account = ctx.store.TokenAccount(Sha256Hex(access), TokenKind::Access, now);
  if (!account && !refresh.empty()) account = ctx.store.TokenAccount(Sha256Hex(refresh), TokenKind::Refresh, now);
  if (!account) return ReplyFailure(res, 401, kCodeUnauthorized, "登录已失效，请重新登录");
  if (!access.empty()) ctx.store.RevokeToken(Sha256Hex(access), TokenKind::Access, *account);
  if (!refresh.empty()) ctx.store.RevokeToken(Sha256Hex(refresh), TokenKind::Refresh, *account);
  ReplySuccess(res, "已退出登录");
}

void UserInfo(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto account = AuthenticatedAccount(req, ctx);
  if (!account) return ReplyLoginError(res);
  ReplySuccess(res, "", [&](JsonWriter& w) {
    w.StartObject();
    w.Key("userInfo");
    WriteUserInfo(w, *account);
    w.EndObject();
  });
}

}  // namespace

std::optional<Account> AuthenticatedAccount(const httplib::Request& req, ServerContext& ctx) {
  std::string token = req.get_header_value("X-Access-Token");
  if (token.empty()) return std::nullopt;
  auto id = ctx.store.TokenAccount(Sha256Hex(token), TokenKind::Access, ctx.now());
  return id ? ctx.store.AccountById(*id) : std::nullopt;
}

void RegisterSessionRoutes(httplib::Server& server, ServerContext& ctx) {
  server.Post("/sys/phcode", [&ctx](const httplib::Request& req, httplib::Response& res) { SmsCode(ctx, req, res); });
  server.Post("/sys/phlogin",
              [&ctx](const httplib::Request& req, httplib::Response& res) { PhoneLogin(ctx, req, res); });
  server.Post("/sys/refreshtoken",
              [&ctx](const httplib::Request& req, httplib::Response& res) { RefreshToken(ctx, req, res); });
  server.Post("/user/logout",
              [&ctx](const httplib::Request& req, httplib::Response& res) { UserLogout(ctx, req, res); });
  server.Get("/sys/userinfo", [&ctx](const httplib::Request& req, httplib::Response& res) { UserInfo(ctx, req, res); });
}

}  // namespace quillet::server
