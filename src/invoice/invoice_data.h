#pragma once
// One invoice's own data, as the file carries it (or as far as its QR text tells). Shared by the program,
// the companion service's registry and the tools. Texts are in the active code page; amounts stay the
// decimal texts the invoice prints, so nothing is lost to rounding on the way to the service.
#include <string>
#include <vector>

namespace quillet {

struct InvoiceParty {
  std::string name;
  std::string taxNumber;
  std::string addressPhone;  // address and telephone, as printed in one field
  std::string bankAccount;   // bank and account number
};

// A goods or service line.
struct GoodsLine {
  std::string name;
  std::string model;
  std::string unit;
  std::string quantity;
  std::string unitPrice;
  std::string amount;
  std::string taxRate;  // as printed, e.g. "13%" or "免税"
  std::string tax;
};

// A toll invoice's passage line.
struct PassageLine {
  std::string item;
  std::string plate;
  std::string vehicleType;
  std::string dateFrom;
  std::string dateTo;
  std::string amount;
  std::string taxRate;
  std::string tax;
};

// A railway e-ticket's journey, as printed (stations without their "站").
struct RailwayTrip {
  std::string from, to;     // "泉州", "厦门北"
  std::string train;        // "D3123"
  std::string date;         // YYYY-MM-DD
  std::string time;         // departure, "13:43"
  std::string carriage;     // "07车"
  std::string seat;         // "08C号"
  std::string seatClass;    // "二等座"
  std::string passenger;    // the passenger's name
  std::string passengerId;  // the ID number as printed, masked ("3505002000****6513")

  bool empty() const {
    return from.empty() && to.empty() && train.empty() && date.empty() && time.empty() && carriage.empty() &&
           seat.empty() && seatClass.empty() && passenger.empty() && passengerId.empty();
  }
};

// Where the data came from: tells a caller how much of it to expect.
enum class InvoiceSource { None, QrText, Attachment, CustomTags, PageText };

struct InvoiceData {
  std::string kind;       // the QR text's kind: "10", "04", "01", "31", "32", "51", ...
  std::string code;       // empty for fully digital invoices
  std::string number;     // 8 digits, or 20 for fully digital invoices
  std::string issueDate;  // YYYY-MM-DD
  std::string amount;     // without tax
  std::string tax;
  std::string total;      // with tax
  std::string checkCode;  // full check code (empty for fully digital invoices)
  std::string machineNumber;
  InvoiceParty buyer;
  InvoiceParty seller;
  std::string remarks;
  std::string cipher;  // cipher area
  std::string qrText;  // the QR text as read, when it was
  std::vector<GoodsLine> goods;
  std::vector<PassageLine> passages;
  RailwayTrip trip;  // railway e-tickets only
  InvoiceSource source = InvoiceSource::None;

  // Enough to look the invoice up: a number and a date.
  bool identified() const { return !number.empty() && !issueDate.empty(); }
  bool fullyDigital() const { return code.empty() && number.size() == 20; }
};

}  // namespace quillet
