#include <gtest/gtest.h>

#include "config/ConfigText.h"
#include "config/QxConfigFile.h"
#include "tests/config/ConfigTesting.h"

namespace qx::test {
namespace {

using namespace std::string_view_literals;
using platform::File;

std::string Pairs(CQxConfigFile& file) {
  std::string pairs;
  std::string_view name;
  std::string_view value;
  while (file.GetNextNameValue(name, value)) pairs.append(name).append("<").append(value).append(">");
  return pairs;
}

std::string Written(const CQxConfigFile& file) { return std::string(file.Text()); }

TEST(ConfigFile, ReadsLinesAndWritesThemBackWithoutLoss) {
  const std::string longLine = "long=\"" + std::string(2000, 'v') + "\"\n";
  const std::string longPair = "long<" + std::string(2000, 'v') + ">";
  const struct {
    std::string_view text;
    std::string_view pairs;
    std::string_view written;
  } kCases[] = {
      {"", "", ""},
      {"a=\"1,2\"\n\n# b=\"2\"\n", "a<1,2>", "a=\"1,2\"\n\n# b=\"2\"\n"},
      {"\t a=1 \r\n \r\n  # note  \r\nb 2", "a<1>b<2>", "a=\"1\"\n\n# note\nb=\"2\"\n"},
      {"a=\"\"\nb\nc=\" v \"\nd=\"open", "a<>b<>c<v>d<open>", "a=\"\"\nb=\"\"\nc=\"v\"\nd=\"open\"\n"},
      {"  x = 5 ", "x<= 5>", "x=\"= 5\"\n"},
      {"hostname = \"web1\"", "hostname<=>", "hostname = \"web1\"\n"},
      {"a=\"1\" # why", "a<1>", "a=\"1\" # why\n"},
      {"a=\"\" # why", "a<# why>", "a=\"\" # why\n"},
      {"a=1\n\0b=2\n"sv, "a<1>", "a=\"1\"\n"},
      {longLine, longPair, longLine},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    CQxConfigFile file;
    ASSERT_TRUE(file.Parse(c.text));
    EXPECT_EQ(Pairs(file), c.pairs);
    EXPECT_EQ(Written(file), Native(c.written));
  }
}

TEST(ConfigFile, APairWithoutANameEndsTheReadWithFailure) {
  CQxConfigFile file;
  EXPECT_FALSE(file.Parse("a=1\n=\"\"\nb=2\n"));
  EXPECT_EQ(Pairs(file), "a<1>");
}

TEST(ConfigFile, EditsTheFirstPairOfANameWhateverItsCase) {
  CQxConfigFile file;
  ASSERT_TRUE(file.Parse("#gone=0\ngone=1\nName=\"old\" text\nname=second\n"));
  ASSERT_NE(file.FindAttr("GONE"), nullptr);
  EXPECT_EQ(file.FindAttr("GONE")->Value(), "1");
  EXPECT_EQ(file.FindAttr(""), nullptr);

  EXPECT_TRUE(file.RemoveAttr("gone"));
  EXPECT_FALSE(file.RemoveAttr("gone"));
  EXPECT_TRUE(file.SetValue("NAME", "  new  "));
  EXPECT_TRUE(file.SetValue("added", ""));
  EXPECT_FALSE(file.SetValue("", "nameless"));

  EXPECT_EQ(Written(file), Native("#gone=0\nName=\"new\"\nname=\"second\"\nadded=\"\"\n"));
  EXPECT_EQ(Pairs(file), "Name<new>name<second>added<>");
  EXPECT_EQ(Pairs(file), "");
  file.ResetIterator();
  EXPECT_EQ(Pairs(file), "Name<new>name<second>added<>");
}

TEST(ConfigFile, ALineIsNamedOnlyOnce) {
  CQxConfigFileAttr line;
  EXPECT_EQ(line.Text(), "");
  ASSERT_TRUE(line.Parse("a=1"));
  EXPECT_FALSE(line.Parse("b=2"));
  EXPECT_FALSE(line.SetName("c"));
  EXPECT_EQ(std::string(line.Text()), Native("a=\"1\"\n"));
}

TEST(ConfigFile, PassesThroughRealFiles) {
  const TempDir folder;
  File source(folder.Write("in", "a=1\r\n\r\n#c\n").c_str(), File::Mode::Read);
  File target(folder.Write("out", "what was there before").c_str(), File::Mode::Truncate);
  CQxConfigFile file;
  ASSERT_TRUE(file.Read(source));
  ASSERT_TRUE(file.Write(target));
  EXPECT_EQ(ReadFile(folder.Path("out")), Native("a=\"1\"\n\n#c\n"));

  File closed;
  File notAFile(folder.Path().c_str(), File::Mode::Read);
  EXPECT_FALSE(file.Read(closed));
  EXPECT_FALSE(file.Read(notAFile));
  EXPECT_FALSE(file.Write(closed));
  EXPECT_FALSE(file.Write(source));
}

TEST(ConfigText, WorksOnTextsInPlace) {
  char text[] = " \t A Name\r\n";
  char blanks[] = " \r\n";
  QxTrimString(text);
  QxToLower(text);
  QxTrimWhitespace(blanks);
  QxToLower(nullptr);
  EXPECT_STREQ(text, "a name");
  EXPECT_STREQ(blanks, "");

  EXPECT_EQ(QxStrIStr(text, "NAME"), text + 2);
  for (const char* absent : {"names", "", static_cast<const char*>(nullptr)}) {
    EXPECT_EQ(QxStrIStr(text, absent), nullptr);
  }
}

}  // namespace
}  // namespace qx::test
