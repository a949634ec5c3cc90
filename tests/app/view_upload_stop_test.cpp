// The main window's upload of the open file stops from the window: 停止 and Escape end it with a box that
// says what was done, ✕ ends the program. An upload begun is seen through either way: the service's
// answer is awaited and recorded in the library, and the account is charged once. The service is held
// at its reading step (its reader starts only once the test opens a gate), so the stop always comes
// while the upload is on its way.
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

#include "../server/invoice_upload_fixture.h"
#include "app/startup.h"
#include "app_test_env.h"
#include "common/codecs.h"
#include "common/files.h"
#include "live_service.h"
#include "service/session.h"
#include "stop_ways.h"
#include "ui/busy_overlay.h"
namespace quillet::test {
namespace {

constexpr int kVerifications = 5;

class UploadStop : public ::testing::TestWithParam<StopWay> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseBuildSkin());
    folder_ = MakeTempDir("uploadstop");
    setenv("QUILLET_DATA_DIR", (folder_ + "/data").c_str(), 1);  // a library of its own
    gate_ = folder_ + "/gate";
    // The service's reader waits for the gate, then is the real one.
    const std::string reader = folder_ + "/gated-reader";
    WriteFile(reader, "#!/bin/sh\nwhile [ ! -e '" + gate_ + "' ]; do sleep 0.02; done\nexec '" + ServiceProgram() +
                          "' \"$@\"\n");
    ASSERT_EQ(chmod(reader.c_str(), 0700), 0);
    service_ = std::make_unique<LiveService>(folder_, [&](server::ServerSettings& s) {
      s.extractProgram = reader;
      s.startVerifications = kVerifications;
    });
    setenv("QUILLET_SERVICE_URL", service_->addresses().base.c_str(), 1);
    Answer login = service_->Login("13700137001");
    ASSERT_TRUE(login.Succeeded());
    token_ = *StringMember(*login.ResultObject(), "token");
    previousHook_ = ui::SetMessageHook([this](const ui::MessageRequest& r) { boxes_.push_back(r); });
    view_ = CreateMainWindow("");
    ASSERT_NE(view_, nullptr);
    CurrentSession() = Session{};
    CurrentSession().token = token_;
    CurrentSession().loggedIn = true;
    invoice_ = folder_ + "/invoice.ofd";
    WriteFile(invoice_, UploadableInvoice());
    view_->OpenDocument(invoice_);
    ASSERT_TRUE(WaitForPage(view_->Document()));
    ASSERT_TRUE(boxes_.empty());
  }
  void TearDown() override {
    WriteFile(gate_, "");  // a failed test must not leave the service's reader waiting
    delete view_.data();
    ui::SetMessageHook(previousHook_);
    unsetenv("QUILLET_SERVICE_URL");
    CurrentSession() = Session{};
  }
  // The library's state of the open file: 0 not verified yet, 1 verified, 2 answered otherwise.
  int LoadState() const {
    auto row = LocalStore().FindFile(*FileMd5Hex(invoice_));
    return row ? row->isLoad : -1;
  }
  int VerificationsLeft() const {
    const Reply reply = GetReply(ServiceClient(), service_->addresses().userinfo, token_);
    const rapidjson::Value* result = reply.answer.ResultObject();
    const rapidjson::Value* info = result ? ObjectMember(*result, "userInfo") : nullptr;
    return info ? int(Int64Member(*info, "fpcyye").value_or(-1)) : -1;
  }

  std::string folder_;
  std::string gate_;
  std::string invoice_;
  std::string token_;
  std::unique_ptr<LiveService> service_;
  QPointer<View> view_;
  std::vector<ui::MessageRequest> boxes_;
  ui::MessageHook previousHook_;
};

TEST_P(UploadStop, AStopAwaitsTheBegunUploadAndRecordsIt) {
  ASSERT_EQ(LoadState(), 0);
  view_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.data()));
  view_->FindControl<QAbstractButton>("bt_cylist")->click();
  ui::BusyOverlay* overlay = view_->Overlay();
  ASSERT_TRUE(overlay->IsShown());
  ASSERT_NE(overlay->stopButton(), nullptr);
  EXPECT_TRUE(overlay->stopButton()->isVisible());
  EXPECT_EQ(overlay->stopButton()->text(), QString::fromUtf8("停止"));
  // Once the overlay says so, the upload is on its way: nothing stops it any more.
  ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->text()->text() == QString::fromUtf8("正在上传查验…"); }, 20000));
  auto* close = view_->FindControl<QPushButton>("closebtn");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(view_->childAt(close->mapTo(view_.data(), close->rect().center())), close) << "✕ is not covered";

  bool waitedForTheAnswer = false;
  // Looks while the service still holds the upload, then lets it read the file.
  auto lookThenOpenTheGate = [&] {
    waitedForTheAnswer =
        overlay->IsShown() && !overlay->stopButton()->isEnabled() && boxes_.empty() && LoadState() == 0;
    WriteFile(gate_, "");
  };
  switch (GetParam()) {
    case StopWay::kStopButton:
    case StopWay::kEscape: {
      if (GetParam() == StopWay::kStopButton)
        QTest::mouseClick(overlay->stopButton(), Qt::LeftButton);
      else
        QTest::keyClick(view_.data(), Qt::Key_Escape);
      QTest::qWait(300);
      lookThenOpenTheGate();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes_.empty(); }, 30000));
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].text, QString::fromUtf8("查验已停止。已开始的上传已完成，结果已记入发票库：查无此票"));
      EXPECT_FALSE(overlay->IsShown());
      break;
    }
    case StopWay::kCloseButton: {
      QTimer::singleShot(0, close, [close] { QTest::mouseClick(close, Qt::LeftButton); });
      QTimer::singleShot(300, view_.data(), lookThenOpenTheGate);
      QObject guard;
      QTimer::singleShot(30000, &guard, [] { QCoreApplication::exit(7); });  // a safety net for a broken stop
      EXPECT_EQ(QApplication::exec(), 0);
      EXPECT_TRUE(boxes_.empty());
      break;
    }
  }
  EXPECT_TRUE(waitedForTheAnswer);
  EXPECT_EQ(LoadState(), 2);  // the service's answer, 查无此票, is in the library
  EXPECT_EQ(VerificationsLeft(), kVerifications - 1);
  EXPECT_EQ(view_->Jobs().Running(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, UploadStop,
                         ::testing::Values(StopWay::kStopButton, StopWay::kEscape, StopWay::kCloseButton), StopWayName);

}  // namespace
}  // namespace quillet::test
