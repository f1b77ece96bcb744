// Text from the BBS on the pages is data wherever it goes: HTML text, attribute values, script
// data. A description that would add markup, a script or a link shows as its characters.
#include "web/markup.h"

#include <gtest/gtest.h>

namespace rostram {
using namespace std::string_view_literals;
namespace {

// Hostile descriptions as the BBS stores them (code page 437), and the HTML they must become.
TEST(Markup, HostileDescriptionsAreText) {
  struct Case {
    std::string_view Cp437, Html;
  } const cases[] = {
      {"<script>window.pwned=1</script>", "&lt;script&gt;window.pwned=1&lt;/script&gt;"},
      {"\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
      {"' onmouseover='alert(1)", "&#39; onmouseover=&#39;alert(1)"},
      {"javascript:alert(1)", "javascript:alert(1)"},  // never a link: no href is made of it
      {"</td></tr></table><h1>x", "&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;h1&gt;x"},
      {"&amp; &lt; &#60;", "&amp;amp; &amp;lt; &amp;#60;"},
      {"<!-- open comment", "&lt;!-- open comment"},
      {"\x1b[31m<b>\x1b[0m", "<span class=\"f1\">&lt;b&gt;</span>"},
      {"\x1b[1;33;44mW\x1b[0m n", "<span class=\"f11 b4\">W</span> n"},
      {"a\rb\nc\0d"sv, "abcd"},
      {"\xAB \xC9\xCD", "\u00BD \u2554\u2550"},
  };
  for (const Case& c : cases) {
    std::string html;
    AppendDescriptionHtml(html, c.Cp437);
    EXPECT_EQ(html, c.Html) << c.Cp437;
  }
}

// A JSON string inside a script element: nothing in it can end the element, open a comment or
// end a line of JavaScript, and it reads back as the same text.
TEST(Markup, ScriptDataCannotLeaveItsString) {
  struct Case {
    std::string_view Utf8, Literal;
  } const cases[] = {
      {"</script><script>window.pwned=1</script>",
       R"("\u003c/script\u003e\u003cscript\u003ewindow.pwned=1\u003c/script\u003e")"},
      {"\"]);window.pwned=1;//", R"("\"]);window.pwned=1;//")"},
      {"back\\slash", R"("back\\slash")"},
      {"<!--", R"("\u003c!--")"},
      {"a & b", R"("a \u0026 b")"},
      {"line\u2028sep\u2029para", R"("line\u2028sep\u2029para")"},
      {"tab\tnl\n", R"("tab\u0009nl\u000a")"},
      {"\u00BD \u2554", "\"\u00BD \u2554\""},
  };
  for (const Case& c : cases) {
    std::string literal;
    AppendScriptString(literal, c.Utf8);
    EXPECT_EQ(literal, c.Literal) << c.Utf8;
  }
}

TEST(Markup, SysopTextIsCleanUtf8) {
  struct Case {
    std::string_view Text, Clean;
  } const cases[] = {
      {"Harbor \u00BD Lights", "Harbor \u00BD Lights"},
      {"bad \xff byte", "bad \uFFFD byte"},
      {"cut \xe2\x94", "cut \uFFFD\uFFFD"},
      {"overlong \xc0\xbc", "overlong \uFFFD\uFFFD"},
      {"surrogate \xed\xa0\x80", "surrogate \uFFFD\uFFFD\uFFFD"},
      {"ctl\x1b[31m\x7f\u0085x", "ctl[31mx"},
      {"sep\u2028", "sep\u2028"},  // kept: escaped wherever it goes
  };
  for (const Case& c : cases) EXPECT_EQ(CleanUtf8(c.Text), c.Clean) << c.Text;
}

TEST(Markup, NumbersAreGroupedInThousands) {
  struct Case {
    std::int64_t N;
    std::string_view Text;
  } const cases[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {72000000, "72,000,000"}, {-1234, "-1,234"},
  };
  for (const Case& c : cases) EXPECT_EQ(GroupedNumber(c.N), c.Text);
}

}  // namespace
}  // namespace rostram
