#pragma once
// The invoices the tests register with the service and then verify or read back: an older e-invoice with a
// code and a fully digital one, their values as printed on the sample invoices they stand for.
#include "invoice/invoice_data.h"

namespace quillet::test {

inline InvoiceData OlderInvoice() {
  InvoiceData d;
  d.kind = "10";
  d.code = "032001900311";
  d.number = "25577301";
  d.issueDate = "2020-11-12";
  d.amount = "181.14";
  d.total = "181.14";
  d.checkCode = "58569302723370975117";
  d.buyer = {"四川某电器股份有限公司", "91510700205412308D", "", ""};
  d.seller = {"南京某文化传播有限公司", "91320111339366503A", "南京市江北新区 025-58073422", "南京银行 0148"};
  d.goods.push_back({"*印刷品*图书", "", "本", "2", "90.57", "181.14", "0%", ""});
  return d;
}

inline InvoiceData DigitalInvoice() {
  InvoiceData d;
  d.kind = "31";
  d.number = "25322000000337005189";
  d.issueDate = "2025-07-22";
  d.amount = "8562.72";
  d.tax = "256.88";
  d.total = "8819.60";
  d.buyer = {"无锡某工程有限公司", "91320200796148368W", "", ""};
  d.seller = {"梁溪某产品中心", "92320213MACRYAKN16", "", ""};
  d.goods.push_back({"*公共安全设备*探测器", "10106650", "PCS", "200", "33.35", "6669.90", "3%", "200.10"});
  return d;
}

}  // namespace quillet::test
