// Tests of the URL parser, the URL Standard conformance data included.
#include "core/url/whatwg_url.hpp"
#include "core/url/whatwg_url_internal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <fstream>
#include <iostream>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>

namespace quarlo::whatwg {
namespace {

// ---------------------------------------------------------------------------
// Conformance against the web-platform-tests URL data.

const char* const kDataFile = QUARLO_SHARED_TESTDATA "/whatwg-url/urltestdata.json";

// The scheme of `input` as the parser sees it (after dropping tabs and
// newlines and leading C0 controls or spaces), with the rest after ':'; an
// empty scheme when there is none.
std::pair<std::string, std::string> split_scheme(const std::string& raw) {
  std::string input;
  std::size_t begin = 0;
  while (begin < raw.size() && static_cast<unsigned char>(raw[begin]) <= 0x20) ++begin;
  for (std::size_t i = begin; i < raw.size(); ++i) {
    if (raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r') input += raw[i];
  }
  std::string scheme;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (alpha || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
      scheme += static_cast<char>(c | (alpha ? 0x20 : 0));
    } else if (c == ':' && i > 0) {
      return {scheme, input.substr(i + 1)};
    } else {
      break;
    }
  }
  return {};
}

bool is_special_scheme(const std::string& s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// A case with a base URL still says how its input parses without one when the
// input is absolute and the base cannot take part: a different scheme, a
// non-special scheme, or a special scheme followed by two slashes.
bool base_is_irrelevant(const std::string& input, const std::string& base) {
  const auto [scheme, rest] = split_scheme(input);
  if (scheme.empty()) return false;
  const auto base_scheme = split_scheme(base).first;
  if (scheme != base_scheme || !is_special_scheme(scheme)) return true;
  const auto is_slash = [&](char c) { return c == '/' || (scheme == "file" && c == '\\'); };
  return rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1]);
}

TEST(WhatwgUrlConformance, MatchesWebPlatformTestData) {
  std::ifstream file(kDataFile, std::ios::binary);
  if (!file) GTEST_SKIP() << "URL test data not found at " << kDataFile;
  std::stringstream text;
  text << file.rdbuf();
  const auto data = nlohmann::json::parse(text.str());
  ASSERT_TRUE(data.is_array());

  int run = 0;
  int without_base = 0;
  for (const auto& item : data) {
    if (!item.is_object()) continue;  // comments
    const auto input = item.at("input").get<std::string>();
    const auto& base = item.at("base");
    if (!base.is_null() && !base_is_irrelevant(input, base.get<std::string>())) continue;
    SCOPED_TRACE("input: " + input);
    const ParseResult result = parse(input);
    ++run;
    if (base.is_null()) ++without_base;
    if (item.value("failure", false)) {
      EXPECT_FALSE(result) << "parsed to " << result.url->href();
      continue;
    }
    if (!result) {
      ADD_FAILURE() << "failed with \"" << result.failure << "\", expected " << item.at("href").get<std::string>();
      continue;
    }
    const Url& url = *result.url;
    EXPECT_EQ(url.href(), item.at("href").get<std::string>());
    EXPECT_EQ(url.protocol(), item.at("protocol").get<std::string>());
    EXPECT_EQ(url.username, item.at("username").get<std::string>());
    EXPECT_EQ(url.password, item.at("password").get<std::string>());
    EXPECT_EQ(url.host_with_port(), item.at("host").get<std::string>());
    EXPECT_EQ(url.host.value_or(""), item.at("hostname").get<std::string>());
    EXPECT_EQ(url.port ? std::to_string(*url.port) : "", item.at("port").get<std::string>());
    EXPECT_EQ(url.path, item.at("pathname").get<std::string>());
    EXPECT_EQ(url.search(), item.at("search").get<std::string>());
    EXPECT_EQ(url.hash(), item.at("hash").get<std::string>());
  }
  std::cout << "[ conformance ] " << run << " cases run, " << without_base << " of them without a base\n";
  EXPECT_GT(run, 500);
}

// ---------------------------------------------------------------------------
// Failure descriptions: the data only says that a parse fails, while callers
// pass the description on in their messages.

struct FailureCase {
  const char* input;
  std::string_view failure;
};

class ParseFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ParseFailure, GivesDescription) {
  const auto result = parse(GetParam().input);
  ASSERT_FALSE(result) << result.url->href();
  EXPECT_EQ(result.failure, GetParam().failure);
}

using namespace failure;

INSTANTIATE_TEST_SUITE_P(
    Descriptions, ParseFailure,
    ::testing::Values(FailureCase{"", kNoBase}, FailureCase{" \t ", kNoBase}, FailureCase{"/path", kNoBase},
                      FailureCase{"example.com/a", kNoBase}, FailureCase{"1http://x/", kNoBase},
                      FailureCase{"http://", kEmptyHost}, FailureCase{"https://?x", kEmptyHost},
                      FailureCase{"http://user@/", kEmptyHost}, FailureCase{"http://u:p@:8080/", kEmptyHost},
                      FailureCase{"sc://:1/", kEmptyHost}, FailureCase{"sc://u@", kEmptyHost},
                      FailureCase{"http://a:65536/", kBadPort},
                      FailureCase{"http://a:99999999999999999999/", kBadPort},
                      FailureCase{"http://a:8o/", kBadPort}, FailureCase{"sc://a:-1", kBadPort},
                      FailureCase{"http://1.2.3.4.5/", kBadIpv4}, FailureCase{"http://256.0.0.1/", kBadIpv4},
                      FailureCase{"http://1.2.3.256/", kBadIpv4}, FailureCase{"http://0x100000000/", kBadIpv4},
                      FailureCase{"http://1.2.65536/", kBadIpv4}, FailureCase{"http://a.09/", kBadIpv4},
                      FailureCase{"http://1..2/", kBadIpv4}, FailureCase{"http://[::1/", kBadIpv6},
                      FailureCase{"http://[1::2::3]/", kBadIpv6}, FailureCase{"http://[1:2:3:4:5:6:7]/", kBadIpv6},
                      FailureCase{"http://[1:2:3:4:5:6:7:8:9]/", kBadIpv6},
                      FailureCase{"sc://[::1.2.3.256]/", kBadIpv6},
                      FailureCase{"http://[::01.2.3.4]/", kBadIpv6}, FailureCase{"http://[g::]/", kBadIpv6},
                      FailureCase{"http://a b/", kBadDomainChar}, FailureCase{"http://a%25b/", kBadDomainChar},
                      FailureCase{"http://a%00b/", kBadDomainChar}, FailureCase{"http://a^b/", kBadDomainChar},
                      FailureCase{"sc://a<b/", kBadDomainChar}, FailureCase{"file://a|b/", kBadDomainChar},
                      FailureCase{"file://ab:/", kBadDomainChar},
                      FailureCase{"http://%C2%AD/", kBadIdn}, FailureCase{"http://%C3%28/", kBadIdn},
                      FailureCase{"http://\xE2\x80\x8D/", kBadIdn}, FailureCase{"http://1\xD7\x90.com/", kBadIdn}));

// ---------------------------------------------------------------------------
// Record fields that the getters of the test data cannot tell apart: absent
// versus empty host, query and fragment, the omitted default port, and the
// opaque-path flag.

struct RecordCase {
  const char* input;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::string path;
  bool opaque_path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

class ParseRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ParseRecord, HasFields) {
  const auto& c = GetParam();
  const auto result = parse(c.input);
  ASSERT_TRUE(result) << result.failure;
  const Url& url = *result.url;
  EXPECT_EQ(url.host, c.host);
  EXPECT_EQ(url.port, c.port);
  EXPECT_EQ(url.path, c.path);
  EXPECT_EQ(url.opaque_path, c.opaque_path);
  EXPECT_EQ(url.query, c.query);
  EXPECT_EQ(url.fragment, c.fragment);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, ParseRecord,
    ::testing::Values(RecordCase{"mailto:a@b", std::nullopt, std::nullopt, "a@b", true, std::nullopt, std::nullopt},
                      RecordCase{"sc:", std::nullopt, std::nullopt, "", true, std::nullopt, std::nullopt},
                      RecordCase{"sc:/p", std::nullopt, std::nullopt, "/p", false, std::nullopt, std::nullopt},
                      RecordCase{"sc:///p", "", std::nullopt, "/p", false, std::nullopt, std::nullopt},
                      RecordCase{"sc://h", "h", std::nullopt, "", false, std::nullopt, std::nullopt},
                      RecordCase{"http://h?#", "h", std::nullopt, "/", false, "", ""},
                      RecordCase{"http://h:80", "h", std::nullopt, "/", false, std::nullopt, std::nullopt},
                      RecordCase{"https://h:0443", "h", std::nullopt, "/", false, std::nullopt, std::nullopt},
                      RecordCase{"https://h:80", "h", 80, "/", false, std::nullopt, std::nullopt},
                      RecordCase{"ws://h:0", "h", 0, "/", false, std::nullopt, std::nullopt},
                      RecordCase{"sc://h:80", "h", 80, "", false, std::nullopt, std::nullopt},
                      RecordCase{"file:p", "", std::nullopt, "/p", false, std::nullopt, std::nullopt},
                      RecordCase{"file://LOCALHOST/x", "", std::nullopt, "/x", false, std::nullopt, std::nullopt},
                      RecordCase{"file://h:/x", "", std::nullopt, "/h:/x", false, std::nullopt, std::nullopt}));

// ---------------------------------------------------------------------------
// Serialised forms of inputs that exercise the fast ASCII host path against
// the ICU path, input clean-up and the re-parse safety of paths.

struct HrefCase {
  const char* input;
  const char* href;
};

class ParseHref : public ::testing::TestWithParam<HrefCase> {};

TEST_P(ParseHref, SerialisesAndIsStable) {
  const auto result = parse(GetParam().input);
  ASSERT_TRUE(result) << result.failure;
  const std::string href = result.url->href();
  EXPECT_EQ(href, GetParam().href);
  const auto again = parse(href);
  ASSERT_TRUE(again) << again.failure;
  EXPECT_EQ(again.url->href(), href);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ParseHref,
    ::testing::Values(HrefCase{"http://ExAmPle.COM", "http://example.com/"},
                      HrefCase{"http://EX%41MPLE.com", "http://example.com/"},
                      HrefCase{"http://a_b-.c", "http://a_b-.c/"}, HrefCase{"http://a..b./", "http://a..b./"},
                      HrefCase{"http://Xn--Zca.de", "http://xn--zca.de/"},
                      HrefCase{"http://Stra\xC3\x9F" "e.DE", "http://xn--strae-oqa.de/"},
                      HrefCase{"http://%E2%98%83.com", "http://xn--n3h.com/"},
                      HrefCase{"http://\xEF\xBC\xA1.com", "http://a.com/"},
                      HrefCase{"http://0x7f.1/", "http://127.0.0.1/"}, HrefCase{"http://0300.0250.1/", "http://192.168.0.1/"},
                      HrefCase{"http://4294967295/", "http://255.255.255.255/"}, HrefCase{"http://1.2.3.4./", "http://1.2.3.4/"},
                      HrefCase{"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
                      HrefCase{"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
                      HrefCase{"http://[1:0:0:2:3:0:0:4]/", "http://[1::2:3:0:0:4]/"},
                      HrefCase{"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
                      HrefCase{"http://[1:2:3:4:5:6:7::]/", "http://[1:2:3:4:5:6:7:0]/"}));

INSTANTIATE_TEST_SUITE_P(
    InputCleanUp, ParseHref,
    ::testing::Values(HrefCase{"\x01 http://h/a\tb\n \x7f", "http://h/ab%20%7F"},
                      HrefCase{"http://h/\xFF?\xC3#\xE0\x80", "http://h/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD"},
                      HrefCase{"http://h/\xC3\t\xA9", "http://h/%EF%BF%BD%EF%BF%BD"},
                      HrefCase{"http://h/\xC3\xA9", "http://h/%C3%A9"},
                      HrefCase{"sc:a b ?c d", "sc:a b%20?c%20d"}));

INSTANTIATE_TEST_SUITE_P(
    Paths, ParseHref,
    ::testing::Values(HrefCase{"http://h/a/./b/../c", "http://h/a/c"}, HrefCase{"http://h/a/%2E%2e/b", "http://h/b"},
                      HrefCase{"http://h\\a\\..\\b", "http://h/b"}, HrefCase{"http://h/a/..", "http://h/"},
                      HrefCase{"sc://h/a\\..\\b", "sc://h/a\\..\\b"}, HrefCase{"sc:/a/..//b", "sc:/.//b"},
                      HrefCase{"sc:/.//", "sc:/.//"}, HrefCase{"file:///C|/../..", "file:///C:/"},
                      HrefCase{"file://C|/x", "file:///C:/x"}, HrefCase{"file:/c:/x/../../y", "file:///c:/y"},
                      HrefCase{"file://h/C|/x", "file://h/C:/x"}, HrefCase{"file:///x/C|", "file:///x/C|"},
                      HrefCase{"http://h/{a}^`", "http://h/%7Ba%7D%5E%60"},
                      HrefCase{"http://h/?'\"", "http://h/?%27%22"}, HrefCase{"sc://h/?'\"", "sc://h/?'%22"},
                      HrefCase{"http://u%3A:p:w@h/", "http://u%3A:p%3Aw@h/"},
                      HrefCase{"http://a@b@h/", "http://a%40b@h/"}));

// Pre-processing checks eight or sixteen bytes at a time and the path, query
// and fragment states copy runs of bytes in blocks of eight: tabs, newlines,
// UTF-8 and bytes to encode in each position of a block.
INSTANTIATE_TEST_SUITE_P(
    BlockBoundaries, ParseHref,
    ::testing::Values(HrefCase{"http://h/abcdefgh\tijklmnop", "http://h/abcdefghijklmnop"},
                      HrefCase{"http://h/abcdefghijklmnopqrstu\n", "http://h/abcdefghijklmnopqrstu"},
                      HrefCase{"http://h/abcdefghijklmnopqrstuv\nw", "http://h/abcdefghijklmnopqrstuvw"},
                      HrefCase{"http://h/abcdefghijklmn\xC3\xA9opqrstuvwxyz",
                               "http://h/abcdefghijklmn%C3%A9opqrstuvwxyz"},
                      HrefCase{"http://h/abcdefghijklmno\xC3", "http://h/abcdefghijklmno%EF%BF%BD"},
                      HrefCase{"http://h/abcdefghijklmnopqrstuvwxyz0123456789 x",
                               "http://h/abcdefghijklmnopqrstuvwxyz0123456789%20x"},
                      HrefCase{"http://h/abcdefghijklmnopqrstuvwxyz0123456789\"",
                               "http://h/abcdefghijklmnopqrstuvwxyz0123456789%22"},
                      HrefCase{"http://h/?abcdefghijklmnopqrstuvwxyz0123'4567",
                               "http://h/?abcdefghijklmnopqrstuvwxyz0123%274567"},
                      HrefCase{"sc://h/?abcdefghijklmnopqrstuvwxyz0123'4567",
                               "sc://h/?abcdefghijklmnopqrstuvwxyz0123'4567"},
                      HrefCase{"http://h/#abcdefghijklmnopqrstuvwxyz01234567`",
                               "http://h/#abcdefghijklmnopqrstuvwxyz01234567%60"},
                      HrefCase{"sc:abcdefghijklmnopqrstuvwxyz\x01 ?", "sc:abcdefghijklmnopqrstuvwxyz%01%20?"},
                      HrefCase{"http://h/abcdefgh/ijklmnop/qrstuvwx/../yz", "http://h/abcdefgh/ijklmnop/yz"},
                      HrefCase{"http://h/aaaaaaaaaaaaaaaaaaaaaaaa/./b", "http://h/aaaaaaaaaaaaaaaaaaaaaaaa/b"}));

// The scheme shortcut for "http:" and "https:", and the byte classes that the
// authority scan hands to the host parser.
INSTANTIATE_TEST_SUITE_P(
    Authority, ParseHref,
    ::testing::Values(HrefCase{"HTTPS://WWW.Example.COM/", "https://www.example.com/"},
                      HrefCase{"http://User:Pass@WWW.EXAMPLE.com:8080/", "http://User:Pass@www.example.com:8080/"},
                      HrefCase{"http://www.example.com:0080/", "http://www.example.com/"},
                      HrefCase{"https://web2.example.com/", "https://web2.example.com/"},
                      HrefCase{"https://1.2.3.4/", "https://1.2.3.4/"},
                      HrefCase{"https://a-b.xn--zca.de/", "https://a-b.xn--zca.de/"},
                      HrefCase{"https://a-b.example/", "https://a-b.example/"},
                      HrefCase{"http://[::1]:8080/", "http://[::1]:8080/"}, HrefCase{"ws://h:/", "ws://h/"}));

INSTANTIATE_TEST_SUITE_P(AfterFastScans, ParseFailure,
                         ::testing::Values(FailureCase{"https://h:443x/", kBadPort}, FailureCase{"https:/", kEmptyHost},
                                           FailureCase{"http://a@b@/", kEmptyHost},
                                           FailureCase{"https://a.b-c.09/", kBadIpv4},
                                           FailureCase{"https://A<B.com/", kBadDomainChar}));

// ASCII hosts are only lower-cased: "xn--" labels are kept whether or not
// they decode to a valid label, while the checks after domain to ASCII
// (forbidden code points, empty host, ends in a number) still apply. A
// non-ASCII domain goes through UTS #46 as a whole, "xn--" labels included.
struct AsciiHostCase {
  const char* input;
  const char* href;       // nullptr when the parse fails
  std::string_view failure;
};

class AsciiHost : public ::testing::TestWithParam<AsciiHostCase> {};

TEST_P(AsciiHost, IsLowerCasedAndChecked) {
  const auto& c = GetParam();
  const auto result = parse(c.input);
  if (c.href == nullptr) {
    ASSERT_FALSE(result) << result.url->href();
    EXPECT_EQ(result.failure, c.failure);
    return;
  }
  ASSERT_TRUE(result) << result.failure;
  EXPECT_EQ(result.url->href(), c.href);
  const auto again = parse(c.href);
  ASSERT_TRUE(again) << again.failure;
  EXPECT_EQ(again.url->href(), c.href);
}

INSTANTIATE_TEST_SUITE_P(
    Punycode, AsciiHost,
    ::testing::Values(
        // Decodable, but not a valid label: a zero-width non-joiner, full-width
        // letters, circled numbers.
        AsciiHostCase{"https://xn--ab-j1t.example/x", "https://xn--ab-j1t.example/x", {}},
        AsciiHostCase{"http://xn--8i7caa/", "http://xn--8i7caa/", {}},
        AsciiHostCase{"http://a.b.c.Xn--pokxncvks", "http://a.b.c.xn--pokxncvks/", {}},
        AsciiHostCase{"http://10.0.0.XN--pokxncvks/", "http://10.0.0.xn--pokxncvks/", {}},
        // Not decodable at all.
        AsciiHostCase{"http://xn--/", "http://xn--/", {}}, AsciiHostCase{"https://XN---/", "https://xn---/", {}},
        AsciiHostCase{"http://xn--a/", "http://xn--a/", {}}, AsciiHostCase{"http://a.XN--A.b/", "http://a.xn--a.b/", {}},
        AsciiHostCase{"file://xN--/p", "file://xn--/p", {}},
        AsciiHostCase{"ws://u@xn--a:81/", "ws://u@xn--a:81/", {}},
        // Mixed case, and ASCII once percent-decoded.
        AsciiHostCase{"https://Xn--Zca.DE:8080/", "https://xn--zca.de:8080/", {}},
        AsciiHostCase{"http://xn--%41b.%45x/", "http://xn--ab.ex/", {}},
        // The checks that follow still fail.
        AsciiHostCase{"http://xn--a%25b/", nullptr, kBadDomainChar}, AsciiHostCase{"http://xn--a^b/", nullptr, kBadDomainChar},
        AsciiHostCase{"http://xn--<a/", nullptr, kBadDomainChar}, AsciiHostCase{"http://xn--a%00/", nullptr, kBadDomainChar},
        AsciiHostCase{"http://xn--a%7C/", nullptr, kBadDomainChar}, AsciiHostCase{"http://xn--a.1/", nullptr, kBadIpv4},
        AsciiHostCase{"http://xn--.0x10/", nullptr, kBadIpv4},
        // Not ASCII as a whole: UTS #46 still judges the "xn--" label.
        AsciiHostCase{"http://\xC3\xA9.xn--a/", nullptr, kBadIdn}, AsciiHostCase{"http://xn--a%C3%A9/", nullptr, kBadIdn}));

// Unicode 16 made the Georgian capital letters U+10A0 to U+10C5 map to their
// small forms; ICU with older IDNA data (ICU 72 has Unicode 15) rejects them.
// Either result is right for these characters only: U+10C7, mapped since
// Unicode 6.1, parses everywhere.
struct GeorgianCase {
  const char* input;
  const char* href;
};

class GeorgianCapital : public ::testing::TestWithParam<GeorgianCase> {};

TEST_P(GeorgianCapital, FailsOrMapsByIcuVersion) {
  const auto result = parse(GetParam().input);
  if (result) {
    EXPECT_EQ(result.url->href(), GetParam().href);
  } else {
    EXPECT_EQ(result.failure, kBadIdn);
  }
}

INSTANTIATE_TEST_SUITE_P(UnicodeVersion, GeorgianCapital,
                         ::testing::Values(GeorgianCase{"http://\xE1\x82\xA0.ge/", "http://xn--rkj.ge/"},
                                           GeorgianCase{"http://\xE1\x83\x85.ge/", "http://xn--tlj.ge/"}));

TEST(GeorgianCapitalYn, ParsesWithAnyIcu) {
  const auto result = parse("http://\xE1\x83\x87.ge/");
  ASSERT_TRUE(result) << result.failure;
  EXPECT_EQ(result.url->href(), "http://xn--vlj.ge/");
}

// The ASCII host fast path against the general host path for the same host.
class HostFastPath : public ::testing::TestWithParam<const char*> {};

TEST_P(HostFastPath, AgreesWithGeneralPath) {
  std::string fast;
  std::string general;
  const std::string_view fast_failure = internal::parse_special_host(GetParam(), fast, true);
  const std::string_view general_failure = internal::parse_special_host(GetParam(), general, false);
  EXPECT_EQ(fast_failure, general_failure);
  EXPECT_EQ(fast, general);
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostFastPath,
                         ::testing::Values("www.example.com", "WWW.Example.COM", "a-b--c.de", "XN--ZCA.de",
                                           "a.xn--zca", "xn--", "Xn--A.b", "xn--8i7caa", "web2.example", "0x7F.1",
                                           "1.2.3.4.", "xn--a.1", "a..b.", "_a.b", "a^b", "a b", "xn--a%25",
                                           "Stra%C3%9Fe.de", "a%41.com", "xn--%41", "\xC3\xA9.fr", ""));

// ---------------------------------------------------------------------------
// Non-ASCII domains go to ICU a few labels at a time. Every split must give
// what one call on the whole domain gives, the bidi rule across labels
// included: domains of three labels from a pool that breaks UTS #46 in every
// way it can within a label or across labels, joined by each separator.

struct Uts46Outcome {
  std::string_view failure;
  std::string ascii;
  friend bool operator==(const Uts46Outcome&, const Uts46Outcome&) = default;
};

Uts46Outcome to_ascii(std::string_view domain, std::size_t labels_per_call) {
  Uts46Outcome outcome;
  outcome.failure = internal::uts46_to_ascii(domain, outcome.ascii, labels_per_call);
  if (!outcome.failure.empty()) outcome.ascii.clear();
  return outcome;
}

TEST(Uts46ToAscii, AnySplitGivesTheWholeDomainResult) {
  const std::string_view labels[] = {
      "\xC3\xBC",                // u with diaeresis
      "\xD7\x90",                // alef: right-to-left
      "\xD7\x90" "1",            // right-to-left, ends in a European digit
      "\xD7\x90" "a",            // right-to-left with a left-to-right letter: breaks the rule
      "\xD9\xA1",                // Arabic-Indic digit: an RTL label
      "1a",                      // starts with a digit: breaks the rule in a bidi domain only
      "ab",
      "xn--4db",                 // alef, as an ACE label
      "XN--TDA",                 // u with diaeresis, as an upper-case ACE label
      "xn--zz",                  // not Punycode of a valid label
      "",                        // empty label
      "a\xE2\x80\x8D" "b",       // zero width joiner out of context
      "\xCC\x81" "a",            // leading combining mark
      "fa\xC3\x9F",              // deviation character, kept
      "\xE2\x92\x88",            // disallowed (maps to "1.")
      "\xEF\xBC\xA1\xEF\xBC\xA2", // full-width "AB"
  };
  const std::string_view separators[] = {".", "\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"};
  std::size_t succeeded = 0;
  std::size_t failed_across_labels = 0;
  std::size_t n = 0;
  for (const auto a : labels) {
    for (const auto b : labels) {
      for (const auto c : labels) {
        const std::string_view separator = separators[n++ % std::size(separators)];
        std::string domain = std::string(a) + std::string(separator) + std::string(b) + ".";
        domain += c;
        if (n % 5 == 0) domain += separator;  // a trailing root label
        const Uts46Outcome whole = to_ascii(domain, 0);
        for (const std::size_t per_call : {std::size_t{1}, std::size_t{2}}) {
          ASSERT_EQ(to_ascii(domain, per_call), whole) << domain << " in calls of " << per_call << " labels";
        }
        if (whole.failure.empty()) {
          ++succeeded;
        } else if (to_ascii(a, 0).failure.empty() && to_ascii(b, 0).failure.empty() &&
                   to_ascii(c, 0).failure.empty()) {
          ++failed_across_labels;
        }
      }
    }
  }
  EXPECT_GT(succeeded, 100u);
  EXPECT_GT(failed_across_labels, 100u);
}

TEST(Uts46ToAscii, ManyNonAsciiLabelsConvertInPieces) {
  // Long domains go to ICU a few labels at a time; the result is that of the
  // whole domain. (bench_url.cpp watches the cost per label.)
  std::string url = "http://";
  std::string expected = "http://";
  for (std::size_t i = 0; i < 100'000; ++i) {
    url += "\xC3\xBC.";
    expected += "xn--tda.";
  }
  url += "com/";
  expected += "com/";
  const auto result = parse(url);
  ASSERT_TRUE(result) << result.failure;
  EXPECT_EQ(result.url->href(), expected);
}

// A special scheme's default port is dropped; any other port, and every
// port of a non-special scheme, is kept.
TEST(DefaultPort, IsDroppedForItsSchemeOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://h:80/", "http://h/"},        {"HTTPS://h:443/", "https://h/"}, {"ws://h:80/", "ws://h/"},
      {"wss://h:443/", "wss://h/"},         {"ftp://h:21/", "ftp://h/"},      {"http://h:443/", "http://h:443/"},
      {"gopher://h:70/", "gopher://h:70/"}, {"x://h:80/", "x://h:80/"},
  };
  for (const auto& [input, href] : cases) {
    const auto result = parse(input);
    ASSERT_TRUE(result) << input << ": " << result.failure;
    EXPECT_EQ(result.url->href(), href) << input;
  }
}

}  // namespace
}  // namespace quarlo::whatwg
