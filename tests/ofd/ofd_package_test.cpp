// OfdPackage: opening with leading bytes, exact lookup, read rules and bounded sizes.
#include "ofd/ofd_package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "common/codecs.h"
#include "ofd_fixtures.h"
#include "support/test_env.h"

namespace quillet {
namespace {

using fixtures::MakeZip;

// Builds small zip archives in memory, opens them with OfdPackage from a buffer or a file, and
// checks which entries can be read and in what form. The text, binary and raw reads apply
// different rules to the same stored bytes, so some tests read one entry in two ways. Two kinds of
// refusal are kept apart: a package that does not open yields nothing from its reads, while an
// opened one may refuse a single entry and still serve the others. Archives with false sizes or
// repeated names are made by patching header bytes after zipping.
std::string SmallZip() { return MakeZip({{"OFD.xml", "<root/>"}, {"Doc_0/Res/qr.jb2", std::string(1500, 'q')}}); }

TEST(OfdPackageTest, OpensFileWithUpTo49LeadingBytes) {
  const std::string dir = test::MakeTempDir("lead");
  struct Case {
    size_t leading;
    bool opens;
  } cases[] = {{0, true}, {1, true}, {30, true}, {49, true}, {50, false}, {60, false}};
  // The cases meet at the limit: 49 bytes in front of the archive still open, 50 do not. The read
  // after each open must agree with its result.
  for (const Case& c : cases) {
    const std::string path = dir + "/lead" + std::to_string(c.leading) + ".ofd";
    test::WriteFile(path, std::string(c.leading, 'x') + SmallZip());
    OfdPackage package;
    EXPECT_EQ(package.OpenFromFile(path), c.opens) << c.leading << " leading bytes";
    EXPECT_EQ(package.ReadTextEntry("OFD.xml").has_value(), c.opens) << c.leading << " leading bytes";
    if (c.opens) {
      EXPECT_EQ(package.path(), path);
    }
  }
}

TEST(OfdPackageTest, MissingFileDoesNotOpenAndReadsNothing) {
  OfdPackage package;
  EXPECT_FALSE(package.OpenFromFile(test::MakeTempDir("missing") + "/none.ofd"));
  EXPECT_FALSE(package.opened());
  EXPECT_TRUE(package.EntryTable().empty());
  EXPECT_FALSE(package.ReadTextEntry("OFD.xml"));
}

TEST(OfdPackageTest, LookupIsExactAndCaseSensitive) {
  const std::string zip = SmallZip();
  OfdPackage package;
  ASSERT_TRUE(package.OpenFromMemory(zip.data(), zip.size()));
  EXPECT_EQ(package.ReadTextEntry("OFD.xml").value_or("?"), "<root/>");
  // Each name differs from the stored one by case, a leading slash or a trailing space, or is
  // empty. The lookup normalises none of them, so callers must pass the name exactly as the
  // archive has it.
  for (const char* name : {"ofd.xml", "OFD.XML", "/OFD.xml", "OFD.xml ", ""})
    EXPECT_FALSE(package.ReadTextEntry(name)) << name;
}

TEST(OfdPackageTest, CaseVariantTwinsReadTheirOwnBytes) {
  // The two entries differ in length as well as content, so taking the size of one with the data
  // of the other would show.
  const std::string zip = MakeZip({{"a.xml", "short"}, {"A.xml", "a much longer entry"}});
  OfdPackage package;
  ASSERT_TRUE(package.OpenFromMemory(zip.data(), zip.size()));
  EXPECT_EQ(package.ReadTextEntry("a.xml").value_or("?"), "short");
  EXPECT_EQ(package.ReadTextEntry("A.xml").value_or("?"), "a much longer entry");
}

TEST(OfdPackageTest, TextStopsAtZeroByteAndEmptyEntryIsMissing) {
  // The explicit length 7 keeps the zero byte and what follows; built from the bare literal, the
  // string would end at "abc". An entry without bytes reads as missing, not as an empty string.
  const std::string zip = MakeZip({{"t.xml", std::string("abc\0def", 7)}, {"empty.xml", ""}});
  OfdPackage package;
  ASSERT_TRUE(package.OpenFromMemory(zip.data(), zip.size()));
  EXPECT_EQ(package.ReadTextEntry("t.xml").value_or("?"), "abc");
  EXPECT_EQ(package.ReadBinaryEntry("t.xml").value_or("?"), std::string("abc\0def", 7));
  EXPECT_FALSE(package.ReadTextEntry("empty.xml"));
  EXPECT_FALSE(package.ReadBinaryEntry("empty.xml"));
}

TEST(OfdPackageTest, SecondOpenKeepsTheFirstArchive) {
  const std::string dir = test::MakeTempDir("twice");
  test::WriteFile(dir + "/a.ofd", MakeZip({{"a.txt", "first"}}));
  test::WriteFile(dir + "/b.ofd", MakeZip({{"b.txt", "second"}}));
  OfdPackage package;
  ASSERT_TRUE(package.OpenFromFile(dir + "/a.ofd"));
  // The second open reports success although nothing of b.ofd is taken: path and entries stay
  // those of a.ofd. To read another file, use another OfdPackage.
  EXPECT_TRUE(package.OpenFromFile(dir + "/b.ofd"));
  EXPECT_EQ(package.path(), dir + "/a.ofd");
  EXPECT_TRUE(package.ReadTextEntry("a.txt"));
  EXPECT_FALSE(package.ReadTextEntry("b.txt"));
}

TEST(OfdPackageTest, RawReadsOnlyJbig2EntriesAndWholly) {
  // The .jb2 entry holds plain letters, so the choice between the two cannot rest on their
  // content.
  const std::string zip = MakeZip({{"Doc_0/Res/qr.jb2", std::string(1500, 'q')}, {"Doc_0/Res/qr.png", "png"}});
  OfdPackage package;
  ASSERT_TRUE(package.OpenFromMemory(zip.data(), zip.size()));
  auto raw = package.ReadRawEntry("Doc_0/Res/qr.jb2");
  ASSERT_TRUE(raw);
  EXPECT_EQ(*raw, std::string(1500, 'q'));
  EXPECT_TRUE(package.rawWasImage());
  EXPECT_FALSE(package.ReadRawEntry("Doc_0/Res/qr.png"));
  // The flag describes the latest raw read only: a refused or missing entry sets it back to false,
  // so it must be asked right after the read it concerns.
  EXPECT_FALSE(package.rawWasImage());
  EXPECT_FALSE(package.ReadRawEntry("Doc_0/Res/other.jb2"));
  EXPECT_FALSE(package.rawWasImage());
}

TEST(OfdPackageTest, TruncatedOrGarbageArchiveDoesNotOpen) {
  const std::string zip = fixtures::MakeInvoice();
  // The first half lacks the directory at the archive's end, and the second half lacks the start
  // that the directory's offsets count from. The last input is the signature of an end record
  // without the rest of it.
  const std::string inputs[] = {zip.substr(0, zip.size() / 2), zip.substr(zip.size() / 2), std::string(4096, '\0'),
                                "PK\x05\x06"};
  for (const std::string& bytes : inputs) {
    OfdPackage package;
    EXPECT_FALSE(package.OpenFromMemory(bytes.data(), bytes.size())) << bytes.size() << " bytes";
    EXPECT_FALSE(package.ReadTextEntry("OFD.xml"));
  }
}

TEST(OfdPackageTest, ZeroBytesOpenAsAnArchiveWithoutEntries) {
  OfdPackage package;
  // Gives the call a valid address although the length is zero.
  const char none = 0;
  package.OpenFromMemory(&none, 0);
  EXPECT_TRUE(package.EntryTable().empty());
  EXPECT_FALSE(package.ReadTextEntry("OFD.xml"));
}

TEST(OfdPackageTest, EntryLargerThanTheBoundIsMissing) {
  // 65 MiB of zeros deflate to a few dozen KiB: a zip bomb in miniature.
  const std::string zip =
      MakeZip({{"bomb.xml", std::string(OfdPackage::kMaxEntrySize + 1024 * 1024, '\0')}, {"ok.xml", "fine"}});
  // Shows that the archive itself is small, so the refusal below comes from the entry's inflated
  // size.
  ASSERT_LT(zip.size(), 1024u * 1024u);
  OfdPackage package;
  ASSERT_TRUE(package.OpenFromMemory(zip.data(), zip.size()));
  // The table still lists the entry with its full size; the bound applies when the entry is read,
  // and only to that entry.
  EXPECT_GT(package.EntryTable().at("bomb.xml").size, OfdPackage::kMaxEntrySize);
  EXPECT_FALSE(package.ReadBinaryEntry("bomb.xml"));
  EXPECT_FALSE(package.ReadTextEntry("bomb.xml"));
  EXPECT_EQ(package.ReadTextEntry("ok.xml").value_or("?"), "fine");
}

// Rewrites the uncompressed size in the local and the central header of the archive's only entry.
std::string WithDeclaredSize(std::string zip, uint32_t size) {
  // Zip header numbers are little-endian, lowest byte first: a size of 10 is written as 0a 00 00
  // 00.
  auto put = [&zip](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  size_t local = zip.find("PK\x03\x04");
  size_t central = zip.find("PK\x01\x02");
  // The uncompressed size sits at offset 22 in the local header and at 24 in the central one,
  // which has an extra two-byte field near its start. Both are changed so that the headers agree
  // with each other and only the data contradicts them.
  put(local + 22, size);
  put(central + 24, size);
  return zip;
}

TEST(OfdPackageTest, EntryInflatingPastItsDeclaredSizeIsMissing) {
  const std::string zip = WithDeclaredSize(MakeZip({{"lie.xml", std::string(200000, 'a')}}), 10);
  OfdPackage package;
  ASSERT_TRUE(package.OpenFromMemory(zip.data(), zip.size()));
  // Confirms that the patch took effect: the table reports the declared 10 bytes, while the data
  // inflates to 200000.
  ASSERT_EQ(package.EntryTable().at("lie.xml").size, 10u);
  EXPECT_FALSE(package.ReadBinaryEntry("lie.xml"));
}

TEST(OfdPackageTest, TwoEntriesOfOneNameRefuseThePackage) {
  // Other zip readers take the second of two same-named entries: a different amount on the same invoice.
  std::string zip = MakeZip({{"OFD.xml", "<root/>"},
                             {"Doc_0/Pages/Page_0/Content.xml", "<Amount>181.14</Amount>"},
                             {"Doc_0/Pages/Page_0/Content.xmX", "<Amount>999999.99</Amount>"}});
  // The last letter of the third name is changed after zipping, at index 10 of "Content.xmX". The
  // name keeps its length, so the archive's offsets stay valid, and the loop reaches its copies in
  // both the local and the central header. A patched place no longer matches, so searching again
  // from `at` moves on.
  for (size_t at = zip.find("Content.xmX"); at != std::string::npos; at = zip.find("Content.xmX", at))
    zip[at + 10] = 'l';
  OfdPackage package;
  EXPECT_FALSE(package.OpenFromMemory(zip.data(), zip.size()));
  EXPECT_FALSE(package.opened());
  EXPECT_FALSE(package.ReadTextEntry("Doc_0/Pages/Page_0/Content.xml"));
}

TEST(OfdPackageTest, XmlPartBeyondTheTextBoundIsRefused) {
  // 9 MiB of empty elements zip to a few KB; parsed, they would take gigabytes.
  std::string page;
  while (page.size() < OfdPackage::kMaxTextEntrySize + 1024 * 1024) page += "<ofd:TextObject/>";
  const std::string zip = MakeZip({{"big.xml", page}, {"ok.xml", "<ok/>"}});
  ASSERT_LT(zip.size(), 256u * 1024u);
  OfdPackage package;
  ASSERT_TRUE(package.OpenFromMemory(zip.data(), zip.size()));
  // Nine MiB is well below kMaxEntrySize, so it is the smaller bound for text that refuses this
  // part.
  EXPECT_FALSE(package.ReadTextEntry("big.xml"));
  EXPECT_EQ(package.ReadTextEntry("ok.xml").value_or("?"), "<ok/>");
  // Refused, the part is listed as cut: the document is damaged, not merely without it.
  EXPECT_EQ(package.cutEntries(), std::set<std::string>{"big.xml"});
}

TEST(OfdPackageTest, DeclaredEncodingIsHonouredOrThePartRefused) {
  const std::string amount = "价税合计 181.14 元";
  const std::string gbk = ConvertText(amount, kUtf8, "GBK");
  // If the conversion had left the text unchanged, the GBK cases would prove nothing.
  ASSERT_NE(gbk, amount);
  struct Case {
    std::string xml;
    bool readable;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"GBK\"?><t>" + gbk + "</t>", true},
      {"<?xml version='1.0' encoding='gb18030' standalone='yes'?>\n<t>" + gbk + "</t>", true},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>" + amount + "</t>", true},
      {"<?xml version=\"1.0\"?><t>" + amount + "</t>", true},
      {"<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?><t>" + gbk + "</t>", false},
      {"<?xml version=\"1.0\" encoding \t= \n'GBK\"?><t>" + gbk + "</t>", true},
      {"<?xml version=\"1.0\" encoding=\"\" encoding=\"GBK\"?><t>" + gbk + "</t>", true},
      {"<?xml version=\"1.0\" encoding=\"" + std::string(41, 'G') + "\"?><t>" + amount + "</t>", true},
      {"<?xml version=\"1.0\" encoding=\"" + std::string(40, 'G') + "\"?><t>" + amount + "</t>", false},
      {"<?xml version=\"1.0\"" + std::string(200, ' ') + "encoding=\"GBK\"?><t>" + amount + "</t>", true},
  };
  // The odd cases fix how the declaration is scanned. Blanks around the equals sign and unmatched
  // quotes are tolerated, and an empty encoding gives way to the next one. A name of 40 characters
  // counts and is refused as unknown, while one of 41 is ignored and the text read as UTF-8. After
  // 200 spaces the GBK declaration is no longer noticed, so the UTF-8 amount comes through intact.
  for (const Case& c : cases) {
    const std::string zip = MakeZip({{"part.xml", c.xml}});
    OfdPackage package;
    ASSERT_TRUE(package.OpenFromMemory(zip.data(), zip.size()));
    auto text = package.ReadTextEntry("part.xml");
    ASSERT_EQ(text.has_value(), c.readable) << c.xml;
    if (text) {
      // Whatever encoding the part was stored in, the text comes back as UTF-8, so one search
      // string serves every case.
      EXPECT_NE(text->find(amount), std::string::npos) << *text;
    }
  }
}

TEST(OfdPackageTest, DevicesAndPipesAreNotRead) {
  const std::string fifo = test::MakeTempDir("fifo") + "/pipe.ofd";
  // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the test
  // instead of failing it. The two devices would supply bytes without end.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), std::string("/dev/urandom"), fifo}) {
    OfdPackage package;
    EXPECT_FALSE(package.OpenFromFile(path)) << path;
  }
}

}  // namespace
}  // namespace quillet
