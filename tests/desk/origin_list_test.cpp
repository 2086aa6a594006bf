#include "desk/access/origin_list.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace bidder::desk {
namespace {

TEST(Origin, NormalisesAsBrowsersSendIt) {
  const struct {
    const char* written;
    const char* normalised;
  } cases[] = {
      {"https://tender.example.cn", "https://tender.example.cn"},
      {"HTTPS://Tender.Example.CN", "https://tender.example.cn"},
      {"https://tender.example.cn:443", "https://tender.example.cn"},
      {"https://tender.example.cn:8443", "https://tender.example.cn:8443"},
      {"https://tender.example.cn:08443", "https://tender.example.cn:8443"},
      {"https://tender.example.cn/", "https://tender.example.cn"},
      {" \thttps://tender.example.cn \r", "https://tender.example.cn"},
      {"https://xn--fiqs8s.example", "https://xn--fiqs8s.example"},
      {"https://[2001:DB8::1]:8443", "https://[2001:db8::1]:8443"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://LOCALHOST:80", "http://localhost"},
      {"http://[::1]:3000/", "http://[::1]:3000"},
  };
  for (const auto& c : cases) {
    const NormalizedOrigin result = NormalizeOrigin(c.written);
    EXPECT_EQ(result.origin, c.normalised) << c.written << ": " << result.refusal;
  }
}

TEST(Origin, RefusesWithAReason) {
  const struct {
    std::string_view written;
    const char* reasonPart;
  } cases[] = {
      {"", "empty"},
      {"null", "null"},
      {"NULL", "null"},
      {"*", "wildcard"},
      {"https://*.example.cn", "wildcard"},
      {"file://", "file"},
      {"file:///C:/bids/page.html", "file"},
      {"ftp://tender.example.cn", "only https"},
      {"ws://127.0.0.1:8080", "only https"},
      {"chrome-extension://abcdefgh", "only https"},
      {"http://tender.example.cn", "loopback"},
      {"http://127.0.0.2:8080", "loopback"},
      {"http://192.168.1.10", "loopback"},
      {"https://tender.example.cn/bid", "path"},
      {"https://tender.example.cn?x=1", "path"},
      {"https://tender.example.cn#top", "path"},
      {"https://tender.example.cn//", "path"},
      {"https://tender.example.cn https://other.example", "path"},
      {"https://good.example@evil.example", "user"},
      {"https://user:pass@tender.example.cn", "user"},
      {"https://tender.example.cn:0", "port"},
      {"https://tender.example.cn:65536", "port"},
      {"https://tender.example.cn:443x", "port"},
      {"https://tender.example.cn:", "port"},
      {"https://tender.example.cn:-1", "port"},
      {"https://\xe6\x8b\x9b\xe6\xa0\x87.cn", "xn--"},
      {"tender.example.cn", "not an origin"},
      {"https:tender.example.cn", "not an origin"},
      {"https://", "not an origin"},
      {"https://:443", "not an origin"},
      {"https://a..example", "not an origin"},
      {"https://tender.example.cn.", "not an origin"},
      {"https://tender example.cn", "not an origin"},
      {"https://[::1", "not an origin"},
      {"https://[]", "not an origin"},
      {"https://[::1]x", "not an origin"},
      {std::string_view("https://a\0b.example", 19), "not an origin"},
  };
  for (const auto& c : cases) {
    const NormalizedOrigin result = NormalizeOrigin(c.written);
    EXPECT_FALSE(result.origin) << c.written << " -> " << result.origin.value_or("");
    EXPECT_NE(result.refusal.find(c.reasonPart), std::string::npos) << c.written << ": " << result.refusal;
  }
}

TEST(OriginList, ReadsAListFileAndReportsWhatItRefuses) {
  OriginList list;
  std::vector<RefusedOrigin> refused;
  list.AddText(
      "# the tendering platform\r\n"
      "https://tender.example.cn\r\n"
      "\r\n"
      "   # indented comment\n"
      "  HTTPS://TENDER.EXAMPLE.CN:443  \n"
      "http://tender.example.cn\n"
      "\t\n"
      "http://localhost:8080",
      "/etc/list", refused);
  EXPECT_EQ(list.Origins(), (std::vector<std::string>{"https://tender.example.cn", "http://localhost:8080"}));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].source, "/etc/list");
  EXPECT_EQ(refused[0].line, 6u);
  EXPECT_EQ(refused[0].text, "http://tender.example.cn");
  EXPECT_FALSE(refused[0].reason.empty());

  EXPECT_FALSE(list.AddValue(" https://*.example.cn ", refused));
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[1].source, "--allow-origin");
  EXPECT_EQ(refused[1].line, 0u);
  EXPECT_EQ(refused[1].text, "https://*.example.cn");
  EXPECT_TRUE(list.AddValue("https://other.example:8443", refused));
  EXPECT_EQ(list.Origins().size(), 3u);
}

TEST(OriginList, AllowsExactOriginsOnly) {
  OriginList list;
  std::vector<RefusedOrigin> refused;
  list.AddText("https://tender.example.cn\nhttp://127.0.0.1:8080\n", "list", refused);
  ASSERT_TRUE(refused.empty());
  const struct {
    const char* header;
    bool allowed;
  } cases[] = {
      {"https://tender.example.cn", true},
      {"https://tender.example.cn:443", true},  // the same origin written otherwise
      {"http://127.0.0.1:8080", true},
      {"https://tender.example.cn:8443", false},
      {"http://tender.example.cn", false},
      {"https://sub.tender.example.cn", false},
      {"https://tender.example.cn.evil.example", false},
      {"https://eviltender.example.cn", false},
      {"https://tender.example.cn/path", false},
      {"https://tender.example.cn https://tender.example.cn", false},
      {"http://127.0.0.1:8081", false},
      {"http://localhost:8080", false},
      {"http://127.0.0.1", false},
      {"null", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(list.Allows(c.header), c.allowed) << c.header;
}

TEST(OriginList, EmptyListAllowsNothing) {
  OriginList list;
  std::vector<RefusedOrigin> refused;
  list.AddText("# nothing yet\n\n", "list", refused);
  EXPECT_TRUE(list.Origins().empty());
  EXPECT_FALSE(list.Allows("https://tender.example.cn"));
  EXPECT_FALSE(list.Allows("http://127.0.0.1:8080"));
  EXPECT_FALSE(list.Allows("null"));
}

TEST(OriginList, ReadsFilesAndTellsMissingFromUnreadable) {
  test::TempDir dir;
  std::vector<RefusedOrigin> refused;
  OriginList list;
  EXPECT_EQ(list.AddFile(dir / "absent", refused), TextFileStatus::kMissing);
  EXPECT_EQ(list.AddFile(dir / "absent/below", refused), TextFileStatus::kMissing);
  EXPECT_EQ(list.AddFile(dir.path().string(), refused), TextFileStatus::kUnreadable);

  test::WriteFile(dir / "origins", "https://tender.example.cn\nnull\n");
  EXPECT_EQ(list.AddFile(dir / "origins", refused), TextFileStatus::kRead);
  EXPECT_TRUE(list.Allows("https://tender.example.cn"));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].source, dir / "origins");
  EXPECT_EQ(refused[0].line, 2u);

  // Over the limit nothing counts, not even its first lines.
  std::string huge = "https://huge.example\n";
  huge.resize(kMaxOriginFileBytes + 1, '\n');
  test::WriteFile(dir / "huge", huge);
  EXPECT_EQ(list.AddFile(dir / "huge", refused), TextFileStatus::kUnreadable);
  EXPECT_FALSE(list.Allows("https://huge.example"));
}

}  // namespace
}  // namespace bidder::desk
