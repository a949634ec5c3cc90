// The upload body as the jobs send it, taken by the companion service on a loopback port.
#include "invoice/upload_record.h"

#include <gtest/gtest.h>

#include "common/codecs.h"
#include "live_service.h"
#include "support/test_env.h"

namespace quillet {
namespace {

TEST(UploadRecord, IsCompactJsonInItsOrderAndEmptyFilesHaveNone) {
  std::string dir = test::MakeTempDir("upload");
  test::WriteFile(dir + "/a.pdf", "%PDF-1.4\n");
  auto record = UploadRecordOfFile(dir + "/a.pdf");
  ASSERT_TRUE(record);
  // The whole string is compared, so the order base64, filetype, md5 and the absence of white
  // space are both part of what is tested.
  EXPECT_EQ(UploadRecordJson(*record), R"({"base64":")" + Base64Encode(std::string("%PDF-1.4\n")) +
                                           R"(","filetype":"PDF","md5":")" + Md5Hex("%PDF-1.4\n") + R"("})");
  test::WriteFile(dir + "/empty.ofd", "");
  // An empty file and a missing one look alike to the caller: neither gives a record.
  EXPECT_FALSE(UploadRecordOfFile(dir + "/empty.ofd"));
  EXPECT_FALSE(UploadRecordOfFile(dir + "/missing.ofd"));
}

TEST(UploadRecord, TheServiceTakesItAndExtractsASample) {
  std::string folder = test::MakeTempDir("upload-live");
  test::LiveService service(folder);
  Answer login = service.Login("19912345670");
  ASSERT_TRUE(login.Succeeded());
  // The upload needs the access token of a login, so the login must have succeeded before its
  // result is dereferenced here.
  std::string token = *StringMember(*login.ResultObject(), "token");
  ServiceClient client;
  // A file that is no invoice: the body is understood, the file refused for what it is.
  test::WriteFile(folder + "/blank.pdf", "%PDF-1.4\nnothing\n");
  std::string body;
  // Transfer and outcome are separate: a refused file still arrives as kOk, and the refusal is
  // found only by parsing the body.
  ASSERT_EQ(client.PostJson(service.addresses().fpExtract, token,
                            UploadRecordJson(*UploadRecordOfFile(folder + "/blank.pdf")), &body, 20000),
            Transfer::kOk);
  Answer refused = Answer::FromUtf8(body);
  EXPECT_FALSE(refused.Succeeded());
  EXPECT_NE(refused.Message().value_or("").find("文件解析出错"), std::string::npos) << body;

  auto samples = test::SamplesDir();
  // The skip leaves the test at this point, so the refusal above is checked on every machine and
  // only the extraction depends on the samples.
  if (!samples) GTEST_SKIP() << "sample invoices folder absent; set QUILLET_SAMPLES";
  auto record = UploadRecordOfFile(*samples + "/ofd/vat_ordinary_jiangsu_2020.ofd");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->filetype, "OFD");
  // Clearing drops the refusal, so the answer parsed below can come only from the second transfer.
  body.clear();
  ASSERT_EQ(client.PostJson(service.addresses().fpExtract, token, UploadRecordJson(*record), &body, 20000),
            Transfer::kOk);
  Answer extracted = Answer::FromUtf8(body);
  ASSERT_TRUE(extracted.Succeeded()) << body;
  // Reaches two levels down, to the invoice object inside the result and then its fphm member, to
  // show that the service read this very file.
  EXPECT_EQ(*StringMember(*ObjectMember(*extracted.ResultObject(), "invoice"), "fphm"), "25577301");
}

}  // namespace
}  // namespace quillet
