// Table exports: the CSV file's exact bytes, the XLSX workbook as another program reads it, and files
// that are either complete or not there at all.
#include "export/table_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace quillet {
namespace {

// Reads in binary mode so that the byte order mark and the CRLF line ends reach the comparison
// untouched. A path that can't be opened gives an empty string, not an error, so the callers first
// assert that the write succeeded or compare with a text that isn't empty.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `script` with the workbook's path as its argument; its standard output.
std::string RunPython(const std::string& python, const std::string& script, const std::string& workbook) {
  // The single quotes let the two paths hold spaces, but neither path may hold a single quote
  // itself. Since 2>&1 joins the error stream to the output, a Python traceback shows up in the
  // failed comparison instead of getting lost.
  const std::string script_path = test::MakeTempDir("py") + "/read.py";
  test::WriteFile(script_path, script);
  return test::RunCommand(python + " '" + script_path + "' '" + workbook + "' 2>&1").output;
}

// The CSV test and the first workbook test both spell out these rows in their expected texts, so a
// change here has to be made in both. Between them the cells cover leading zeros, a comma, double
// quotes, a line break, a formula-like text, an empty text, and numbers with and without fixed
// decimals.
Table Records() {
  Table t{{"发票号码", "销方名称", "价税合计", "备注"}, {}};
  t.rows.push_back({Cell("00012345"), Cell("南京某文化传播有限公司"), Cell::Number(1234.5, 2), Cell("a,b")});
  t.rows.push_back({Cell("25322000000012345678"), Cell("say \"hi\""), Cell::Number(-3, 2), Cell("=1+1")});
  t.rows.push_back({Cell("1"), Cell("two\nlines"), Cell::Number(0.125), Cell("")});
  return t;
}

TEST(TableExport, FormatFollowsTheExtension) {
  // The extension is compared without regard to case, and whatever isn't xlsx falls back to CSV,
  // even a name with no extension. In the last case the dot belongs to a folder: the file itself
  // is called "a", so it is CSV.
  const std::pair<const char*, TableFormat> cases[] = {{"/tmp/a.xlsx", TableFormat::kXlsx},
                                                       {"/tmp/a.XLSX", TableFormat::kXlsx},
                                                       {"/tmp/a.csv", TableFormat::kCsv},
                                                       {"/tmp/a", TableFormat::kCsv},
                                                       {"/tmp/x.xlsx/a", TableFormat::kCsv}};
  for (const auto& [path, format] : cases) EXPECT_EQ(TableFormatOf(path), format) << path;
}

TEST(TableExport, NumbersKeepTheirDecimalsWithAPoint) {
  // A second argument fixes the count of decimals and pads with zeros, so 1234.5 with 2 becomes
  // 1234.50 and 7 with 0 has no point. Without it the number keeps the digits it needs, and a
  // 14-digit value must not turn into exponent notation.
  const std::pair<Cell, const char*> cases[] = {{Cell::Number(1234.5, 2), "1234.50"},
                                                {Cell::Number(-3, 2), "-3.00"},
                                                {Cell::Number(0.125), "0.125"},
                                                {Cell::Number(7, 0), "7"},
                                                {Cell::Number(12345678901234.0), "12345678901234"}};
  for (const auto& [cell, text] : cases) EXPECT_EQ(cell.NumberText(), text);
}

TEST(TableExport, CsvIsUtf8WithQuotedFieldsAndNoLiveFormulas) {
  const std::string path = test::MakeTempDir("csv") + "/records.csv";
  std::string error;
  ASSERT_TRUE(WriteCsv(path, Records(), &error)) << error;
  // Records end in CRLF while the line break inside a quoted field stays a bare LF. A field is
  // quoted when it holds a comma, a quote or a line break, and inner quotes are doubled. The text
  // =1+1 gets a leading apostrophe, yet -3.00 gets none although it starts with a minus, because
  // it comes from a number cell. The empty last cell still leaves its comma.
  EXPECT_EQ(ReadAll(path),
            "\xEF\xBB\xBF"
            "发票号码,销方名称,价税合计,备注\r\n"
            "00012345,南京某文化传播有限公司,1234.50,\"a,b\"\r\n"
            "25322000000012345678,\"say \"\"hi\"\"\",-3.00,'=1+1\r\n"
            "1,\"two\nlines\",0.125,\r\n");
}

TEST(TableExport, XlsxReadsBackWithTypesFormatsAndHeader) {
  const auto python = test::PythonWithOpenpyxl();
  if (!python) GTEST_SKIP() << "python3 with openpyxl absent";
  const std::string path = test::MakeTempDir("xlsx") + "/records.xlsx";
  std::string error;
  ASSERT_TRUE(WriteXlsx(path, Records(), &error, "我的发票")) << error;
  // Each cell is printed as type, value and number format. %r writes a line break as backslash and
  // n, so every sheet row stays on one line of output.
  const std::string script = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
print(ws.title, ws.freeze_panes, ws.max_row, ws.max_column, ws['A1'].font.b)
for row in ws.iter_rows():
    print('|'.join('%s:%r:%s' % (c.data_type, c.value, c.number_format) for c in row))
)";
  // "A2" as the freeze position keeps the header row in view, and 4 rows are the header plus three
  // records. The text =1+1 must come back with type s; openpyxl would report a live formula as f.
  // Decimals live in the format, so -3 is stored as -3 and shown through 0.00.
  EXPECT_EQ(RunPython(*python, script, path),
            "我的发票 A2 4 4 True\n"
            "s:'发票号码':General|s:'销方名称':General|s:'价税合计':General|s:'备注':General\n"
            "s:'00012345':General|s:'南京某文化传播有限公司':General|n:1234.5:0.00|s:'a,b':General\n"
            "s:'25322000000012345678':General|s:'say \"hi\"':General|n:-3:0.00|s:'=1+1':General\n"
            "s:'1':General|s:'two\\nlines':General|n:0.125:General|n:None:General\n");
}

// What an accountant's records carry: codes with leading zeros, 20-digit numbers, days and times, amounts,
// and texts from invoices that look like formulas.
Table Ledger() {
  Table t{{"发票代码", "发票号码", "销方税号", "开票日期", "查验时间", "金额", "备注"}, {}};
  t.rows.push_back({Cell::Code("011002100111"), Cell::Code("25322000000012345678"), Cell::Code("91320100MA1X7GQ01A"),
                    Cell::Date("2024-01-05"), Cell::Date("2024-02-29 23:59:58"), Cell::Number(181.14, 2),
                    Cell("=HYPERLINK(\"http://x\")")});
  // The row of edge cases: an empty code, a code that looks like a formula, a day that doesn't
  // exist, an empty time and a zero amount.
  t.rows.push_back({Cell::Code(""), Cell::Code("00012345"), Cell::Code("=1+1"), Cell::Date("2023-02-29"),
                    Cell::Date(""), Cell::Number(0, 2), Cell("@SUM(A1)")});
  return t;
}

TEST(TableExport, CsvKeepsCodesAsTextAndDefusesFormulasFromInvoices) {
  const std::string path = test::MakeTempDir("ledger") + "/ledger.csv";
  std::string error;
  ASSERT_TRUE(WriteCsv(path, Ledger(), &error)) << error;
  // A plain code is written as the formula ="00012345", which makes a spreadsheet keep it as text
  // with its zeros. That field holds quotes, so CSV quoting doubles them and wraps the whole,
  // giving "=""00012345""".
  EXPECT_EQ(ReadAll(path),
            "\xEF\xBB\xBF"
            "发票代码,发票号码,销方税号,开票日期,查验时间,金额,备注\r\n"
            "\"=\"\"011002100111\"\"\",\"=\"\"25322000000012345678\"\"\",\"=\"\"91320100MA1X7GQ01A\"\"\","
            "2024-01-05,2024-02-29 23:59:58,181.14,\"'=HYPERLINK(\"\"http://x\"\")\"\r\n"
            // an empty code stays empty; a code that is no plain code is any text from outside
            ",\"=\"\"00012345\"\"\",'=1+1,2023-02-29,,0.00,'@SUM(A1)\r\n");
}

TEST(TableExport, OnlyRealDaysAndTimesBecomeDates) {
  // 2000 is a leap year because 400 divides it, 1900 and 2023 are not, so their 29 February is
  // refused. The range starts at 1900-01-01. Single-digit months, hour 24, a "T" separator and
  // full-width digits are refused too.
  const std::pair<const char*, bool> cases[] = {
      {"2024-01-05", true},           {"2024-02-29 23:59:58", true},  {"2000-02-29", true},  {"1900-01-01", true},
      {"2023-02-29", false},          {"1900-02-29", false},          {"2024-13-01", false}, {"2024-1-5", false},
      {"2024-01-05 24:00:00", false}, {"2024-01-05T10:00:00", false}, {"", false},           {"1899-12-31", false},
      {"２０２４-01-05", false}};
  for (const auto& [text, date] : cases) {
    const Cell cell = Cell::Date(text);
    EXPECT_EQ(cell.IsDate(), date) << text;
    // A refused text is kept as it came, so an odd date from an invoice is exported as text and
    // not lost.
    EXPECT_EQ(cell.Text(), text);
  }
  const Cell::DateTime t = Cell::Date("2024-02-29 23:59:58").When();
  EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
            std::vector<int>({2024, 2, 29, 23, 59, 58}));
  // This flag tells a bare day from a day with a time; the workbook test below expects a different
  // number format for each.
  EXPECT_TRUE(t.hasTime);
  EXPECT_FALSE(Cell::Date("2024-01-05").When().hasTime);
}

TEST(TableExport, XlsxHasDateCellsNumberCellsAndTextCodes) {
  const auto python = test::PythonWithOpenpyxl();
  if (!python) GTEST_SKIP() << "python3 with openpyxl absent: install python3-openpyxl (scripts/install-deps)";
  const std::string path = test::MakeTempDir("ledger") + "/ledger.xlsx";
  std::string error;
  ASSERT_TRUE(WriteXlsx(path, Ledger(), &error)) << error;
  const std::string script = R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for row in ws.iter_rows(min_row=2):
    print('|'.join('%s:%s:%r:%s' % (c.data_type, c.is_date, c.value, c.number_format) for c in row))
)";
  // A real day arrives as a date cell, with hh:mm:ss in its format when it has a time. The
  // impossible 2023-02-29 stays a string, and the empty code and empty time leave cells without a
  // value. Codes need no ="..." wrapping here because the cell type already says text.
  EXPECT_EQ(RunPython(*python, script, path),
            "s:False:'011002100111':General|s:False:'25322000000012345678':General|"
            "s:False:'91320100MA1X7GQ01A':General|"
            "d:True:datetime.datetime(2024, 1, 5, 0, 0):yyyy-mm-dd|"
            "d:True:datetime.datetime(2024, 2, 29, 23, 59, 58):yyyy-mm-dd hh:mm:ss|"
            "n:False:181.14:0.00|s:False:'=HYPERLINK(\"http://x\")':General\n"
            "n:False:None:General|s:False:'00012345':General|s:False:'=1+1':General|"
            "s:False:'2023-02-29':General|n:False:None:General|n:False:0:0.00|s:False:'@SUM(A1)':General\n");
}

TEST(TableExport, AFailedExportLeavesNoFileAndAnOlderOneIntact) {
  const std::string folder = test::MakeTempDir("fail");
  std::string error;
  EXPECT_FALSE(WriteTable(folder + "/missing/records.xlsx", Records(), &error));
  EXPECT_NE(error.find("missing/records.xlsx"), std::string::npos) << error;
  // Cleared so that the next check can't pass on the message left by the call before.
  error.clear();
  EXPECT_FALSE(WriteTable(folder + "/missing/records.csv", Records(), &error));
  EXPECT_FALSE(error.empty());

  // A text longer than a cell may hold fails the workbook half-way.
  const std::string older = folder + "/older.xlsx";
  test::WriteFile(older, "the export of yesterday");
  Table too_long = Records();
  // An XLSX cell holds at most 32767 characters, so 40000 is refused. Records() has three rows,
  // which makes this the fourth, and the rows before it are valid.
  too_long.rows.push_back({Cell(std::string(40000, 'x'))});
  error.clear();
  EXPECT_FALSE(WriteXlsx(older, too_long, &error));
  EXPECT_NE(error.find("4"), std::string::npos) << "names the row: " << error;
  EXPECT_EQ(ReadAll(older), "the export of yesterday");
  // The one entry allowed is older.xlsx. A leftover temporary file would raise the count, and so
  // would a "missing" folder created by the first two calls.
  int entries = 0;  // nothing staged is left beside it
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(TableExport, AWrittenFileReplacesAnOlderOne) {
  const std::string folder = test::MakeTempDir("replace");
  for (const char* name : {"/r.csv", "/r.xlsx"}) {
    const std::string path = folder + name;
    test::WriteFile(path, "old");
    std::string error;
    ASSERT_TRUE(WriteTable(path, Records(), &error)) << error;
    EXPECT_NE(ReadAll(path), "old");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 0044 is the read bit for group and for others. A temporary file created with mode 0600 and
    // renamed into place would give 0 here, while the usual 0644 passes. A umask of 077 in the
    // environment would fail this check as well.
    EXPECT_NE(st.st_mode & 0044, 0u) << "an export is readable like any file the user saves";
  }
}

}  // namespace
}  // namespace quillet
