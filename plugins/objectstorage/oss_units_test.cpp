// The client's pure parts: checksum, event JSON, endpoint and key handling,
// bucket rule, signature, dates, media types and service error texts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "plugins/objectstorage/bucket_name.h"
#include "plugins/objectstorage/crc64.h"
#include "plugins/objectstorage/endpoint.h"
#include "plugins/objectstorage/event_json.h"
#include "plugins/objectstorage/http_session.h"
#include "plugins/objectstorage/media_types.h"
#include "plugins/objectstorage/oss_client.h"
#include "plugins/objectstorage/region.h"
#include "plugins/objectstorage/retry.h"
#include "plugins/objectstorage/signed_request.h"
#include "plugins/objectstorage/v4_signer.h"
#include "plugins/objectstorage/oss_test_support.h"
#include "plugins/objectstorage/request_signer.h"
#include "plugins/objectstorage/service_response.h"
#include "plugins/objectstorage/user_agent.h"

namespace rumo::objectstorage {
namespace {

TEST(Crc64, MatchesTheStandardCheckValue) {
  EXPECT_EQ(Crc64("123456789"), 0x995DC9BBDF1939FAull);
  // The checksum of nothing is 0, which is also the value that chaining and combining start from
  // in the tests below.
  EXPECT_EQ(Crc64(""), 0u);
}

TEST(Crc64, ChainsOverPieces) {
  std::string data;
  for (int i = 0; i < 100000; ++i) data += static_cast<char>(i * 7 + i / 13);
  uint64_t crc = 0;
  // 4093 doesn't divide 100,000, so the 25th and last piece is shorter, 1,768 bytes; substr cuts
  // it at the end of the data. Each result is handed to the next call as its start value.
  for (size_t at = 0; at < data.size(); at += 4093) {
    std::string_view piece = std::string_view(data).substr(at, 4093);
    crc = Crc64Update(crc, piece.data(), piece.size());
  }
  EXPECT_EQ(crc, Crc64(data));
}

TEST(Crc64, CombinesThePartsChecksumsIntoTheWholes) {
  const std::string data = test_kit::PatternContent(300'000);
  const std::string_view view(data);
  // Splits at the ends, in the middle and one byte in; several parts.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{4096}, size_t{150'001}, data.size() - 1, data.size()}) {
    // The third argument is the length of the second piece, not of the first or of the whole. A
    // cut at 0 combines the checksum of an empty piece with that of the whole, and a cut at the
    // end does the reverse with length 0; both must give the whole's checksum.
    const uint64_t combined = Crc64Combine(Crc64(view.substr(0, cut)), Crc64(view.substr(cut)), data.size() - cut);
    EXPECT_EQ(combined, Crc64(data)) << "cut at " << cut;
  }
  // Folds the parts from left to right, as an upload in parts needs it: 0 stands for the empty
  // beginning, and each step adds one part's checksum and length. 300,000 bytes give five parts,
  // the last of 37,852.
  uint64_t crc = 0;
  for (size_t at = 0; at < data.size(); at += 65'537) {
    std::string_view part = view.substr(at, 65'537);
    crc = Crc64Combine(crc, Crc64(part), part.size());
  }
  EXPECT_EQ(crc, Crc64(data));
  // Long parts: 128 MiB of zero bytes, checksummed in 1 MiB steps, against
  // the combination of two halves.
  const std::string mib(1 << 20, '\0');
  // Both halves are the same 64 MiB of zeros, so one checksum serves for both. `whole` continues
  // from it for another 64 MiB, which gives the expected value without holding 128 MiB in memory.
  uint64_t half = 0;
  for (int i = 0; i < 64; ++i) half = Crc64Update(half, mib.data(), mib.size());
  uint64_t whole = half;
  for (int i = 0; i < 64; ++i) whole = Crc64Update(whole, mib.data(), mib.size());
  EXPECT_EQ(Crc64Combine(half, half, uint64_t{64} << 20), whole);
}

TEST(EventJson, SortsMembersAndWritesCompact) {
  EXPECT_EQ(EventJson({{"key", "k"}, {"id", "1"}, {"result", "success"}}),
            R"({"id":"1","key":"k","result":"success"})");
  // These are the four members a progress event carries. The output order comes from sorting the
  // names, not from the order in which they are given.
  EXPECT_EQ(EventJson({{"totalSize", "9"}, {"key", "a"}, {"id", "x"}, {"currentSize", "3"}}),
            R"({"currentSize":"3","id":"x","key":"a","totalSize":"9"})");
  EXPECT_EQ(EventJson({}), "{}");
}

TEST(EventJson, EscapesStrings) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\x01\x08\x0c\x1f\x7f", 5), "\"\\u0001\\u0008\\u000c\\u001f\x7f\""},
      {"\xe2\x80\xa8|\xe2\x80\xa9", R"("\u2028|\u2029")"},
      {"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80\""},
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},                // a real U+FFFD stays as it is
      {"a\xffz", R"("a\ufffdz")"},                         // a stray byte
      {"\xc3", R"("\ufffd")"},                             // cut short at the end
      {"\xe2\x82z", R"("\ufffd\ufffdz")"},                 // cut short before an ASCII byte
      {"\xc0\xaf", R"("\ufffd\ufffd")"},                   // overlong form
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},         // surrogate
      {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
      {"\x80", R"("\ufffd")"},                             // lone continuation byte
  };
  for (const Case& c : cases) {
    // AppendJsonString adds to what is already there, so each case needs an empty string of its
    // own.
    std::string out;
    AppendJsonString(out, c.in);
    EXPECT_EQ(out, c.out) << "input: " << c.in;
  }
}

TEST(Endpoint, ParsesSchemeHostAndPort) {
  struct Case {
    std::string text;
    // The authority keeps the port and the brackets of an IPv6 address, while the host has
    // neither: "[::1]:9000" against "::1". User name, path and query are dropped, and a missing
    // scheme means http.
    std::string scheme, authority, host;
    bool ip;
  } cases[] = {
      {"oss-cn-hangzhou.example.com", "http", "oss-cn-hangzhou.example.com", "oss-cn-hangzhou.example.com", false},
      {"https://oss.example.com", "https", "oss.example.com", "oss.example.com", false},
      {"HTTP://oss.example.com:8080/some/path?q=1", "http", "oss.example.com:8080", "oss.example.com", false},
      {"127.0.0.1:9000", "http", "127.0.0.1:9000", "127.0.0.1", true},
      {"https://10.1.2.3", "https", "10.1.2.3", "10.1.2.3", true},
      {"http://[::1]:9000", "http", "[::1]:9000", "::1", true},
      {"localhost:80", "http", "localhost:80", "localhost", false},
      {"http://user@oss.example.com", "http", "oss.example.com", "oss.example.com", false},
  };
  for (const Case& c : cases) {
    auto endpoint = ParseEndpoint(c.text);
    // An ASSERT, because the lines below read through `endpoint`, which holds no value after a
    // failure.
    ASSERT_TRUE(endpoint) << c.text << ": " << endpoint.error().message();
    EXPECT_EQ(endpoint->scheme, c.scheme) << c.text;
    EXPECT_EQ(endpoint->authority, c.authority) << c.text;
    EXPECT_EQ(endpoint->host, c.host) << c.text;
    EXPECT_EQ(endpoint->host_is_ip, c.ip) << c.text;
  }
}

TEST(Endpoint, RefusesWhatIsNoAddress) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "invalid endpoint \"\": no host"},
      {"https://", "invalid endpoint \"https://\": no host"},
      {"http://:80", "invalid endpoint \"http://:80\": no host"},
      {"oss.example.com:http", "invalid endpoint \"oss.example.com:http\": invalid port \"http\""},
      {"oss.example.com:70000", "invalid endpoint \"oss.example.com:70000\": invalid port \"70000\""},
      {"oss example.com", "invalid endpoint \"oss example.com\": invalid character \" \" in host name"},
      {"a\nb", "invalid endpoint \"a\\x0ab\": invalid character \"\\x0a\" in host name"},
      {"http://[::1", "invalid endpoint \"http://[::1\": missing ']' in host"},
      // inet_pton would stop at the zero byte and take "::" for the address.
      {std::string("http://[::\0\x01]", 13), "invalid endpoint \"http://[::\\x00\\x01]\": invalid IPv6 address in host"},
  };
  for (const Case& c : cases) {
    auto endpoint = ParseEndpoint(c.text);
    ASSERT_FALSE(endpoint) << c.text;
    // The whole message is compared because it quotes the input: control bytes must appear
    // escaped, as \x0a, so that the text stays on one line.
    EXPECT_EQ(endpoint.error().message(), c.error);
  }
}

TEST(ObjectKey, EncodesEverythingButUnreservedCharacters) {
  // The slash is escaped too, so a key is a single path element in the URL. The version 4
  // canonical request differs and keeps its slashes.
  EXPECT_EQ(EncodeObjectKey("dir/sub dir/file name.txt"), "dir%2Fsub%20dir%2Ffile%20name.txt");
  EXPECT_EQ(EncodeObjectKey("AZaz09-_.~"), "AZaz09-_.~");
  EXPECT_EQ(EncodeObjectKey("+?#%&=:@"), "%2B%3F%23%25%26%3D%3A%40");
  // Escaping works on bytes, so one three-byte UTF-8 character becomes three escapes.
  EXPECT_EQ(EncodeObjectKey("\xe4\xb8\xad"), "%E4%B8%AD");
}

TEST(ObjectKey, EncodingAndHostNamesDoNotDependOnTheLocale) {
  // Must stay in scope for the whole test: its destructor puts the former locale back, also when
  // an ASSERT leaves early.
  test_kit::ScopedLatin1Locale latin1;
  // A machine that has no such locale and can't generate one says nothing about the encoder, so
  // the test is skipped there instead of failing.
  if (!latin1.active()) GTEST_SKIP() << latin1.why();
  // Every byte outside ASCII is escaped, letters of Latin-1 included.
  EXPECT_EQ(EncodeObjectKey("r\xc3\xa9sum\xc3\xa9/\xc3\x80 x.txt"), "r%C3%A9sum%C3%A9%2F%C3%80%20x.txt");
  static constexpr char kHex[] = "0123456789ABCDEF";
  // An int, because an unsigned char would wrap from 0xFF to 0 and the loop would never end.
  for (int c = 0x80; c <= 0xFF; ++c) {
    // The braces build a string of three characters; for 0xE9 they are '%', 'E' and '9'.
    const std::string escaped = {'%', kHex[c >> 4], kHex[c & 0xF]};
    EXPECT_EQ(EncodeObjectKey(std::string(1, static_cast<char>(c))), escaped) << c;
  }
  auto address = AddressObject(*ParseEndpoint("127.0.0.1:9000"), "bucket", "\xc3\xa9");
  EXPECT_EQ(address.url, "http://127.0.0.1:9000/bucket/%C3%A9");

  // Host names are ASCII letters, digits, "-", "." and "_" only.
  auto endpoint = ParseEndpoint("https://oss-\xc3\xa9.example.com");
  ASSERT_FALSE(endpoint);
  EXPECT_EQ(endpoint.error().message(),
            "invalid endpoint \"https://oss-\\xc3\\xa9.example.com\": invalid character \"\\xc3\" in host name");
  // 0xB2 is the superscript two of Latin-1. It must not count as a digit of the port, whatever the
  // locale says about it.
  auto port = ParseEndpoint("oss.example.com:8\xb2");
  ASSERT_FALSE(port);
  EXPECT_EQ(port.error().message(),
            "invalid endpoint \"oss.example.com:8\\xb2\": invalid port \"8\\xb2\"");
  // A scheme in capitals still counts; one with a Latin-1 letter is no scheme.
  EXPECT_EQ(ParseEndpoint("HTTPS://oss.example.com")->scheme, "https");
  EXPECT_FALSE(ParseEndpoint("\xc8TTPS://oss.example.com"));

  // Extensions are lower-cased in ASCII only: "É" in UTF-8 is not changed
  // into other bytes that might name a known type.
  EXPECT_EQ(LowerExtension("/tmp/a.PDF\xc3\x89"), "pdf\xc3\x89");
}

TEST(ObjectAddress, IpEndpointsArePathStyleNamesVirtualHost) {
  auto ip = AddressObject(*ParseEndpoint("127.0.0.1:9000"), "bucket", "a b/c");
  EXPECT_EQ(ip.url, "http://127.0.0.1:9000/bucket/a%20b%2Fc");
  EXPECT_EQ(ip.host, "127.0.0.1:9000");
  // The resource is what version 1 signs. It names bucket and key unescaped and is the same for
  // both address styles, although the URLs differ.
  EXPECT_EQ(ip.resource, "/bucket/a b/c");

  auto name = AddressObject(*ParseEndpoint("https://oss.example.com"), "bucket", "a b/c");
  EXPECT_EQ(name.url, "https://bucket.oss.example.com/a%20b%2Fc");
  EXPECT_EQ(name.host, "bucket.oss.example.com");
  EXPECT_EQ(name.resource, "/bucket/a b/c");
}

TEST(BucketName, FollowsTheRuleInOrder) {
  struct Case {
    // The lengths sit on both sides of each limit: 2 and 64 characters are refused, 3 and 63
    // accepted.
    std::string name;
    std::string error;  // empty: accepted
  } cases[] = {
      {"abc", ""},
      {"my-bucket-01", ""},
      {std::string(63, 'a'), ""},
      {"ab", "bucket name ab len is between [3-63],now is 2"},
      {"", "bucket name  len is between [3-63],now is 0"},
      {std::string(64, 'a'), "bucket name " + std::string(64, 'a') + " len is between [3-63],now is 64"},
      {"MyBucket", "bucket name MyBucket can only include lowercase letters, numbers, and -"},
      {"my_bucket", "bucket name my_bucket can only include lowercase letters, numbers, and -"},
      {"-bucket", "bucket name -bucket must start and end with a lowercase letter or number"},
      {"bucket-", "bucket name bucket- must start and end with a lowercase letter or number"},
      // Length is checked before characters, characters before hyphens.
      {"A_", "bucket name A_ len is between [3-63],now is 2"},
      {"-Ab", "bucket name -Ab can only include lowercase letters, numbers, and -"},
  };
  for (const Case& c : cases) {
    // A name that breaks several rules gets the message of the first one only, so the order of the
    // checks is part of what callers see.
    Status status = CheckBucketName(c.name);
    if (c.error.empty()) {
      EXPECT_TRUE(status) << c.name;
    } else {
      ASSERT_FALSE(status) << c.name;
      EXPECT_EQ(status.error().message(), c.error);
    }
  }
}

TEST(Signature, SignsTheCanonicalString) {
  // The fields are method, Content-MD5, Content-Type, date and resource. An empty field still
  // leaves its line, which is why three line breaks follow GET.
  SignedParts parts{"GET", "", "", "Sun, 06 Nov 1994 08:49:37 GMT", "/bucket/a b/c.txt"};
  EXPECT_EQ(StringToSign(parts), "GET\n\n\nSun, 06 Nov 1994 08:49:37 GMT\n/bucket/a b/c.txt");
  // Expected values computed separately with Python's hmac module.
  EXPECT_EQ(AuthorizationHeaderValue("id", "secret", parts), "OSS id:shua38qhzYz6XhtL5ykALtaMH2M=");
  // Passes a finished string straight to the HMAC step, so an error there shows up apart from one
  // in building the string. SHA-1 gives 20 bytes, which Base64 turns into 28 characters with one
  // '=' at the end.
  EXPECT_EQ(HmacSha1Base64("OtxrzxIsfpFjA7SwPzILwy8Bw21TLhquhboDYROV",
                           "PUT\nODBGOERFMDMzQTczRUY3NUE3NzA5QzdFNUYzMDQxNEM=\ntext/html\n"
                           "Thu, 17 Nov 2005 18:49:58 GMT\nx-oss-magic:abracadabra\n"
                           "x-oss-meta-author:foo@example.com\n/oss-example/nelson"),
            "fV5fq7DPwNbrrig7nvUSZIVyruI=");
}

// The version 4 signature, worked through by hand: the service's published
// example cannot be fetched where these tests are written, so these
// expected values were derived step by step from the scheme (canonical
// request, string to sign, signing key, signature) with Python's hashlib
// and hmac, apart from this code.
TEST(SignatureV4, FollowsTheSchemeStepByStep) {
  const std::vector<Header> headers = {
      {"Content-Type", "text/plain"},
      {"Content-MD5", "eB5eJF1ptWaXm4bijSPyxw=="},
      {"x-oss-date", "20231203T121212Z"},
      {"x-oss-content-sha256", "UNSIGNED-PAYLOAD"},
      {"X-Oss-Meta-Author", "  alice  "},                          // lower-cased, trimmed
      {"Host", "examplebucket.oss-cn-hangzhou.aliyuncs.com"},      // signed as an additional header
      {"Date", "Sun, 03 Dec 2023 12:12:12 GMT"},                   // not signed
  };
  // The empty braces are the query; the last list names additional headers to sign. Host is signed
  // only because it is listed there, whereas Content-Type, Content-MD5 and the x-oss- headers are
  // signed without being named.
  V4Request request{"PUT", "examplebucket", "dir/ex ample~\xc3\xa9.txt", {}, headers, {"host"}};
  // Headers come out lower-cased and sorted by name, whatever their order above. The empty query
  // keeps its own line, and a blank line closes the header block before the list of additional
  // names.
  const std::string canonical = CanonicalRequestV4(request);
  EXPECT_EQ(canonical,
            "PUT\n"
            "/examplebucket/dir/ex%20ample~%C3%A9.txt\n"
            "\n"
            "content-md5:eB5eJF1ptWaXm4bijSPyxw==\n"
            "content-type:text/plain\n"
            "host:examplebucket.oss-cn-hangzhou.aliyuncs.com\n"
            "x-oss-content-sha256:UNSIGNED-PAYLOAD\n"
            "x-oss-date:20231203T121212Z\n"
            "x-oss-meta-author:alice\n"
            "\n"
            "host\n"
            "UNSIGNED-PAYLOAD");
  // The scope in the third line takes its day from the first eight characters of the timestamp.
  // The last line is the SHA-256 of the canonical request in hex, so a change to the canonical
  // text changes it and the signature after it.
  const std::string string_to_sign = StringToSignV4("20231203T121212Z", "cn-hangzhou", canonical);
  EXPECT_EQ(string_to_sign,
            "OSS4-HMAC-SHA256\n"
            "20231203T121212Z\n"
            "20231203/cn-hangzhou/oss/aliyun_v4_request\n"
            "788003bc9f1a4c832177e08e299006a3398bab953607bb709715034cd3c2aed9");
  std::string key_hex;
  // The key depends on the secret, the day and the region, not on the time of day. Reading the
  // bytes as unsigned char keeps c >> 4 within 0 to 15, so it is a valid index into kHex.
  for (unsigned char c : SigningKeyV4("test-secret-for-v4", "20231203", "cn-hangzhou")) {
    static constexpr char kHex[] = "0123456789abcdef";
    key_hex += kHex[c >> 4];
    key_hex += kHex[c & 0xF];
  }
  EXPECT_EQ(key_hex, "b3886c8cb33d18c690e86749663f7ff46a7cdbf856eea7cf44b652b843fa253a");
  EXPECT_EQ(SignatureV4("test-secret-for-v4", "20231203T121212Z", "cn-hangzhou", string_to_sign),
            "fb7fa8af2db50df0ae5168b52e544a136f4e69267c0ba90666c905c30105158a");
  // Runs all the steps in one call and must end in the same signature as the separate calls above,
  // which shows that they are joined in the right order.
  EXPECT_EQ(AuthorizationV4("LTAI-test-id", "test-secret-for-v4", "cn-hangzhou", "20231203T121212Z", request),
            "OSS4-HMAC-SHA256 Credential=LTAI-test-id/20231203/cn-hangzhou/oss/aliyun_v4_request,"
            "AdditionalHeaders=host,Signature=fb7fa8af2db50df0ae5168b52e544a136f4e69267c0ba90666c905c30105158a");
}

TEST(SignatureV4, SortsAndEncodesTheQuery) {
  // Derived as above. A parameter without a value is its name alone.
  V4Request request{"GET",
                    "examplebucket",
                    "a/b.bin",
                    {{"uploads", std::nullopt}, {"uploadId", "ABC/+="}, {"partNumber", "2"}},
                    {{"x-oss-date", "20240229T235959Z"}, {"x-oss-content-sha256", "UNSIGNED-PAYLOAD"}},
                    {}};
  // Sorting compares bytes: "uploadId" comes before "uploads" because 'I' is smaller than 's'.
  // With no additional headers their line stays empty, hence the three line breaks before the
  // payload marker.
  EXPECT_EQ(CanonicalRequestV4(request),
            "GET\n/examplebucket/a/b.bin\npartNumber=2&uploadId=ABC%2F%2B%3D&uploads\n"
            "x-oss-content-sha256:UNSIGNED-PAYLOAD\nx-oss-date:20240229T235959Z\n\n\nUNSIGNED-PAYLOAD");
  // With no additional headers signed, the AdditionalHeaders field is left out altogether instead
  // of being written empty.
  EXPECT_EQ(AuthorizationV4("LTAI-test-id", "test-secret-for-v4", "us-west-1", "20240229T235959Z", request),
            "OSS4-HMAC-SHA256 Credential=LTAI-test-id/20240229/us-west-1/oss/aliyun_v4_request,"
            "Signature=57491ceaf3ff853fb19e8824f9553c02138a7c1ff7223285ecd1ef6fffb578f1");
  EXPECT_EQ(V4DateTime(1701605532), "20231203T121212Z");
  // The last second of a leap day: one more and the date is 1 March, which would also change the
  // day in the signing scope.
  EXPECT_EQ(V4DateTime(1709251199), "20240229T235959Z");
}

TEST(SignedRequest, VersionFourWithARegionVersionOneWithout) {
  // The empty last field is the region, and that alone selects version 1.
  Signer v1{*ParseEndpoint("127.0.0.1:9000"), "id", "secret", ""};
  ObjectRequest request{"PUT", "k 1", {{"uploadId", "U1"}, {"partNumber", "3"}}, "", 5, {{"If-Match", "\"E\""}}};
  HttpRequest http = SignRequest(v1, "bucket", request, 1701605532);
  // The URL keeps the query in the order given, uploadId first. The signed resource in the next
  // check is sorted, partNumber first, and holds the key unescaped.
  EXPECT_EQ(http.url, "http://127.0.0.1:9000/bucket/k%201?uploadId=U1&partNumber=3");
  EXPECT_EQ(V1Resource("bucket", "k 1", request.query), "/bucket/k 1?partNumber=3&uploadId=U1");
  const std::string v1_auth = "Authorization: " + AuthorizationHeaderValue("id", "secret",
      SignedParts{"PUT", "", "", "Sun, 03 Dec 2023 12:12:12 GMT", "/bucket/k 1?partNumber=3&uploadId=U1"});
  EXPECT_NE(std::find(http.header_lines.begin(), http.header_lines.end(), v1_auth), http.header_lines.end());
  EXPECT_NE(std::find(http.header_lines.begin(), http.header_lines.end(), "If-Match: \"E\""), http.header_lines.end());
  // Version 1 as used here carries its time in the Date header and signs no x-oss- lines, so none
  // may be sent.
  for (const std::string& line : http.header_lines) EXPECT_NE(line.rfind("x-oss-", 0), 0u) << line;

  // A copy that differs only in its region, so each difference in the signed request comes from
  // that.
  Signer v4 = v1;
  v4.region = "cn-test";
  http = SignRequest(v4, "bucket", request, 1701605532);
  std::vector<std::string> expected = {"x-oss-date: 20231203T121212Z", "x-oss-content-sha256: UNSIGNED-PAYLOAD"};
  for (const std::string& line : expected) {
    EXPECT_NE(std::find(http.header_lines.begin(), http.header_lines.end(), line), http.header_lines.end()) << line;
  }
  auto auth = std::find_if(http.header_lines.begin(), http.header_lines.end(),
                           [](const std::string& line) { return line.rfind("Authorization: ", 0) == 0; });
  ASSERT_NE(auth, http.header_lines.end());
  // Checks the Credential scope and that the Signature follows it directly, so no additional
  // headers were signed. The signature's value is left to the tests with worked-out results.
  EXPECT_EQ(auth->rfind("Authorization: OSS4-HMAC-SHA256 Credential=id/20231203/cn-test/oss/aliyun_v4_request,"
                        "Signature=", 0),
            0u)
      << *auth;
}

TEST(Region, FromTheEndpointOrNamed) {
  struct Case {
    // An empty region means that none can be derived and version 1 is used. Case and a trailing
    // dot don't matter, and an "-internal" ending is dropped. In "oss-internal" only "internal" is
    // left after "oss-"; it has no such ending, so it stands as the region.
    std::string host, region;
  } cases[] = {
      {"oss-cn-hangzhou.aliyuncs.com", "cn-hangzhou"},
      {"oss-cn-hangzhou-internal.aliyuncs.com", "cn-hangzhou"},
      {"OSS-US-WEST-1.ALIYUNCS.COM", "us-west-1"},
      {"oss-ap-southeast-1.aliyuncs.com.", "ap-southeast-1"},
      {"oss-accelerate.aliyuncs.com", ""},
      {"oss-accelerate-overseas.aliyuncs.com", ""},
      {"oss-.aliyuncs.com", ""},
      {"oss-internal.aliyuncs.com", "internal"},
      {"bucket.oss-cn-hangzhou.aliyuncs.com", ""},
      {"oss-cn-hangzhou.example.com", ""},
      {"oss.example.com", ""},
      {"127.0.0.1", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RegionFromEndpointHost(c.host), c.region) << c.host;

  auto from_endpoint = OssClient::Create("https://oss-eu-central-1.aliyuncs.com", "id", "secret");
  ASSERT_TRUE(from_endpoint);
  EXPECT_EQ(from_endpoint->region(), "eu-central-1");
  auto named = OssClient::Create("https://oss-eu-central-1.aliyuncs.com", "id", "secret", {}, "cn-shanghai");
  ASSERT_TRUE(named);
  EXPECT_EQ(named->region(), "cn-shanghai");  // a named region wins
  auto ip = OssClient::Create("127.0.0.1:9000", "id", "secret");
  ASSERT_TRUE(ip);
  EXPECT_EQ(ip->region(), "");  // version 1
  auto bad = OssClient::Create("127.0.0.1:9000", "id", "secret", {}, "cn hangzhou\r\nX: y");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(),
            "invalid region \"cn hangzhou??X: y\": only lowercase letters, numbers and - are allowed");
}

TEST(Multipart, PartSizesKeepWithinTenThousandParts) {
  ClientOptions options;
  struct Case {
    // Where 8 MiB parts would be too many, the size is the file's ten-thousandth rounded up to
    // whole MiB. For 5 TiB that is 524.288 MiB, so 525; for the last case it is about 4,653.9 MiB,
    // so 4,654.
    int64_t file_size, part_size;
  } cases[] = {
      {(int64_t{64} << 20) + 1, int64_t{8} << 20},
      {int64_t{80'000} << 20, int64_t{8} << 20},         // 10,000 parts of 8 MiB exactly
      {(int64_t{80'000} << 20) + 1, int64_t{9} << 20},   // one byte more: 9 MiB parts
      {int64_t{5} << 40, int64_t{525} << 20},            // 5 TiB
      {int64_t{48'800} * 1000 * 1000 * 1000, int64_t{4654} << 20},
  };
  for (const Case& c : cases) {
    const int64_t part = PartSizeFor(c.file_size, options);
    EXPECT_EQ(part, c.part_size) << c.file_size;
    // Adding part - 1 before dividing rounds up, so a short last part is counted. 64 MiB and one
    // byte in 8 MiB parts make nine.
    EXPECT_LE((c.file_size + part - 1) / part, 10'000) << c.file_size;
  }
}

TEST(ClientOptions, ATransferUnder256BytesASecondForAMinuteFails) {
  // Tests shorten the window; the host's client keeps these.
  for (const ClientOptions& options : {ClientOptions(), ClientOptions::FromEnvironment()}) {
    EXPECT_EQ(options.min_bytes_per_second, 256);
    EXPECT_EQ(options.stall_timeout, std::chrono::seconds(60));
    // timeouts() is the form in which the limits are passed on, so it is checked apart from the
    // options to show that both values arrive there unchanged.
    EXPECT_EQ(options.timeouts().min_bytes_per_second, 256);
    EXPECT_EQ(options.timeouts().stall, std::chrono::seconds(60));
  }
}

TEST(Retry, BackoffDoublesFrom200MillisecondsWithJitter) {
  RetryOptions options;
  EXPECT_EQ(options.max_retries, 3);
  using std::chrono::milliseconds;
  // The delay is the base, doubled for each attempt after the first, plus up to half of that as
  // jitter. The third attempt with jitter 0.5 waits 200 * 4 = 800 ms plus a quarter, 1000 ms.
  EXPECT_EQ(Backoff::Delay(options, 1, 0.0), milliseconds(200));
  EXPECT_EQ(Backoff::Delay(options, 1, 1.0), milliseconds(300));
  EXPECT_EQ(Backoff::Delay(options, 2, 0.0), milliseconds(400));
  EXPECT_EQ(Backoff::Delay(options, 3, 0.5), milliseconds(1000));

  // Two retries with a base delay of 1 ms. Next() says whether another attempt is allowed, so it
  // must return true twice and then false.
  RetryOptions quick{2, milliseconds(1)};
  Backoff backoff(quick);
  EXPECT_TRUE(backoff.Next());
  EXPECT_TRUE(backoff.Next());
  EXPECT_FALSE(backoff.Next());
  std::atomic<bool> cancel{true};
  // Two retries would be left, but the flag is already set and must win over them.
  Backoff cancelled(quick, &cancel);
  EXPECT_FALSE(cancelled.Next());
}

TEST(Retry, WhatIsWorthAnotherAttempt) {
  // Failures of the connection or of the transfer over it, which a new connection may get past.
  for (CURLcode code : {CURLE_COULDNT_CONNECT, CURLE_COULDNT_RESOLVE_HOST, CURLE_OPERATION_TIMEDOUT,
                        CURLE_SEND_ERROR, CURLE_RECV_ERROR, CURLE_GOT_NOTHING, CURLE_PARTIAL_FILE,
                        CURLE_SSL_CONNECT_ERROR, CURLE_SEND_FAIL_REWIND}) {
    EXPECT_TRUE(IsTransientTransportError(code)) << code;
  }
  // These would repeat or were intended: a local read or write that failed, a stop asked for by
  // the client's own callback, a certificate that doesn't verify, an unusable URL.
  for (CURLcode code : {CURLE_WRITE_ERROR, CURLE_READ_ERROR, CURLE_ABORTED_BY_CALLBACK,
                        CURLE_PEER_FAILED_VERIFICATION, CURLE_URL_MALFORMAT, CURLE_UNSUPPORTED_PROTOCOL}) {
    EXPECT_FALSE(IsTransientTransportError(code)) << code;
  }
  for (long status : {429L, 500L, 502L, 503L, 504L, 599L}) EXPECT_TRUE(IsTransientStatus(status)) << status;
  // 412 and 416 are listed here although a continued download does send a second request after
  // them. That one leaves out the range, so it is a different request and not a retry of the same
  // one.
  for (long status : {200L, 206L, 304L, 400L, 403L, 404L, 412L, 416L, 428L}) {
    EXPECT_FALSE(IsTransientStatus(status)) << status;
  }
}

TEST(ServiceResponse, ContentRange) {
  auto range = ParseContentRange("bytes 100-999/1000");
  ASSERT_TRUE(range);
  EXPECT_EQ(range->first, 100);
  EXPECT_EQ(range->last, 999);
  EXPECT_EQ(range->total, 1000);
  // "*" means that the server doesn't know the total. It is reported as -1, which can't be
  // mistaken for a real size.
  EXPECT_EQ(ParseContentRange("bytes 0-0/*")->total, -1);
  for (const char* bad : {"", "bytes", "bytes */1000", "bytes 5-4/10", "bytes 0-9/9", "items 0-1/2",
                          "bytes -1-5/10", "bytes 0-5/x", "bytes 0-99999999999999999999/1"}) {
    EXPECT_FALSE(ParseContentRange(bad)) << bad;
  }
}

TEST(HttpDate, IsGmtInTheHttpFormat) {
  EXPECT_EQ(HttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(HttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST(UserAgent, HasTheProductSystemAndRuntimeShape) {
  const std::string& agent = UserAgent();
  EXPECT_EQ(agent.rfind("rumo-oss/", 0), 0u) << agent;
  size_t open = agent.find(" (");
  ASSERT_NE(open, std::string::npos) << agent;
  EXPECT_EQ(agent.back(), ')');
  // Cuts out the text between the parentheses. Of the characters from `open` on, three don't
  // belong to it: the space, "(" and the final ")". In "x (a;b)" open is 1 and the size 7, so
  // three characters from index 3 are taken, "a;b".
  std::string inside = agent.substr(open + 2, agent.size() - open - 3);
  size_t semicolon = inside.find(';');
  ASSERT_NE(semicolon, std::string::npos) << agent;
  std::string system = inside.substr(0, semicolon);
  // Two slashes mean three fields. Their values depend on the machine, so only the shape is
  // checked.
  EXPECT_EQ(std::count(system.begin(), system.end(), '/'), 2) << agent;
  EXPECT_EQ(inside.substr(semicolon + 1).rfind("libcurl/", 0), 0u) << agent;
}

TEST(MediaTypes, SystemTableFirstThenOursThenOctetStream) {
  std::string path = ::testing::TempDir() + "/oss_mime.types";
  {
    // The enclosing block closes the stream before the table is loaded; until then the lines could
    // still sit in its buffer.
    std::ofstream out(path);
    out << "# comment\napplication/x-test-pdf\tpdf PDFX\ntext/x-only-here  onlyhere\n";
  }
  // The second path doesn't exist. It must be passed over without losing the entries read from the
  // first.
  MediaTypeTable system = MediaTypeTable::Load({path, "/nonexistent/mime.types"});
  struct Case {
    std::string file, key, type;
  } cases[] = {
      {"/tmp/a.pdf", "k", "application/x-test-pdf"},          // the system's table wins
      {"/tmp/a.PDFX", "k", "application/x-test-pdf"},         // extensions compare lower-cased
      {"/tmp/a.onlyhere", "k", "text/x-only-here"},
      {"/tmp/a.json", "k.pdf", "application/json"},           // ours, for the file's extension
      {"/tmp/noext", "dir/k.json", "application/json"},       // then the key's
      {"/tmp/x.tar.gz", "k", "application/gzip"},             // the last extension counts
      {"/tmp/dir.pdf/file", "k", "application/octet-stream"},  // of the last path element
      {"/tmp/a.zzqx", "k.qqzz", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    // The file's extension is tried in both tables before the key's is looked at. That is why
    // "a.json" with the key "k.pdf" gives application/json, although the system table here knows
    // pdf.
    EXPECT_EQ(UploadContentType(system, c.file, c.key), c.type) << c.file << " " << c.key;
  }
  EXPECT_EQ(UploadContentType(MediaTypeTable::System(), "/tmp/report.pdf", "k"), "application/pdf");
}

TEST(ServiceResponse, FailureTexts) {
  struct Case {
    // The fields are status, status line, request id and body. The id in the text comes from the
    // third field, not from the body: the first case prints RID1, not X. An empty body still gives
    // the usual text with empty fields, a body that isn't an error document gives "invalid
    // response body", and the redirects get the short form.
    ResponseSummary response;
    std::string text;
  } cases[] = {
      {{403, "403 Forbidden", "RID1",
        "<?xml version=\"1.0\"?><Error><Code>AccessDenied</Code><Message>No way</Message>"
        "<RequestId>X</RequestId></Error>"},
       "oss: service returned error: StatusCode=403, ErrorCode=AccessDenied, ErrorMessage=\"No way\", "
       "RequestId=RID1"},
      {{403, "403 Forbidden", "RID2",
        "<Error><Code>C</Code><Message>M</Message><Endpoint>oss.example.com</Endpoint></Error>"},
       "oss: service returned error: StatusCode=403, ErrorCode=C, ErrorMessage=\"M\", RequestId=RID2, "
       "Endpoint=oss.example.com"},
      {{404, "404 Not Found", "RID3", ""},
       "oss: service returned error: StatusCode=404, ErrorCode=, ErrorMessage=\"\", RequestId=RID3"},
      {{500, "500 Internal Server Error", "RID4", "oops, not XML"},
       "oss: service returned invalid response body, status = 500 Internal Server Error, RequestId = RID4"},
      {{502, "502 Bad Gateway", "", "<html><body>proxy</body></html>"},
       "oss: service returned invalid response body, status = 502 Bad Gateway, RequestId = "},
      {{302, "302 Found", "RID5", ""}, "oss: service returned 302,302 Found"},
      {{307, "307 Temporary Redirect", "", ""}, "oss: service returned 307,307 Temporary Redirect"},
  };
  for (const Case& c : cases) {
    // FailureStatusError is only meant for statuses that count as failures, so that is settled
    // before its text is compared.
    ASSERT_TRUE(IsFailureStatus(c.response.status));
    EXPECT_EQ(FailureStatusError(c.response).message(), c.text);
  }
}

TEST(ServiceResponse, StatusRanges) {
  // The ranges have odd edges: 308 and 506 are not failures here, while 307 and 505 are.
  for (long status : {100L, 200L, 201L, 204L, 299L, 308L, 399L, 506L, 599L}) {
    EXPECT_FALSE(IsFailureStatus(status)) << status;
  }
  for (long status : {300L, 304L, 307L, 400L, 404L, 500L, 505L}) EXPECT_TRUE(IsFailureStatus(status)) << status;
  EXPECT_TRUE(CheckUploadStatus(200));
  // Uploads are held to exactly 200. A 201 isn't a failure status by the ranges above, yet it is
  // refused here. 599 has no reason phrase, which leaves the blank before the semicolon in the
  // next text.
  EXPECT_EQ(CheckUploadStatus(201).error().message(),
            "oss: status code from service response is 201 Created; was expecting 200 OK");
  EXPECT_EQ(CheckUploadStatus(599).error().message(),
            "oss: status code from service response is 599 ; was expecting 200 OK");
}

TEST(ServiceResponse, CrcTexts) {
  EXPECT_EQ(CrcMismatchError("GetObjectToFile", 18446744073709551615ull, 1, "RID").message(),
            "oss: the crc of GetObjectToFile is inconsistent, client 18446744073709551615 but server 1; "
            "request id is RID");
  // The largest 64-bit value must survive, so the parser can't go through a signed type.
  EXPECT_EQ(ParseServerCrc("18446744073709551615"), 18446744073709551615ull);
  // The text has to be a number to its end: "12x" gives 0, not 12, the same as an empty header
  // value.
  EXPECT_EQ(ParseServerCrc("12x"), 0u);
  EXPECT_EQ(ParseServerCrc(""), 0u);
}

}  // namespace
}  // namespace rumo::objectstorage
