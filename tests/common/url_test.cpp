/*
 * Checks how an address is split, which ones are refused and what text an accepted one is written
 * back as. One test looks at the parts directly; the other two go through a helper that reduces an
 * address to its encoded text or to nothing. The table holds fixed answers, while the last test
 * takes its answers from QUrl, so a change to the parser has to satisfy both.
 */
#include "common/url.h"

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>
#include <string>

namespace url_test {

// Text that does not parse, another scheme and a missing host all give nullopt, so a row that
// expects nullopt does not tell which of them applied.
std::optional<std::string> encodedHttps(std::string_view text) {
  const auto url = QelUrl::parse(text);
  if (!url || !url->isHttpsWithHost()) return std::nullopt;
  return url->encoded();
}

TEST(Url, PartsOfAnAddress) {
  // The query runs from the first `?` to the first `#`, so the second `?` belongs to it, and the
  // second `#` belongs to the fragment and is written back as %23. Scheme and host become lower
  // case while the user part keeps its case. Port 0443 reads as 443 and stays in the encoded text
  // although it is the default for https.
  const auto url = QelUrl::parse("HTTPS://User:pw@Example.ORG:0443/a/b?q=1?2#f#g");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_TRUE(url->hasAuthority);
  EXPECT_EQ(url->userInfo, "User:pw");
  EXPECT_EQ(url->host, "example.org");
  EXPECT_EQ(url->port, 443);
  EXPECT_EQ(url->path, "/a/b");
  EXPECT_EQ(url->query, "q=1?2");
  EXPECT_EQ(url->fragment, "f#g");
  EXPECT_TRUE(url->isHttpsWithHost());
  EXPECT_EQ(url->encoded(), "https://User:pw@example.org:443/a/b?q=1?2#f%23g");

  // Parsing succeeds for any scheme, so a caller that wants a web address must also ask
  // isHttpsWithHost().
  const auto plain = QelUrl::parse("javascript:alert(1)");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->hasAuthority);
  EXPECT_EQ(plain->path, "alert(1)");
  EXPECT_FALSE(plain->isHttpsWithHost());
}

TEST(Url, StrictReading) {
  struct Row {
    const char* text;
    std::optional<std::string> encoded;  // as an https address with a host
  };
  const Row rows[] = {
      // nothing is repaired
      {"https://example.org/a b", std::nullopt},
      {"https://example.org/a\tb", std::nullopt},
      {"https://example.org/a\n", std::nullopt},
      {"https://example.org/a|b", std::nullopt},
      {"https://example.org/{lat}", std::nullopt},
      {"https://example.org/a%zz", std::nullopt},
      {"https://example.org/a%2", std::nullopt},
      {"https://example.org/?a=\x7f", std::nullopt},
      {"https://example.org/\xC3", std::nullopt},  // no UTF-8
      {"https://u[s]er@example.org/", std::nullopt},
      {"example.org/a", std::nullopt},
      {"1https://example.org/", std::nullopt},
      // no host
      {"https://", std::nullopt},
      {"https:///a", std::nullopt},
      {"https:example.org", std::nullopt},
      {"https://:443/", std::nullopt},
      {"http://example.org/", std::nullopt},
      // names
      {"https://exa mple.org/", std::nullopt},
      {"https://exa!mple.org/", std::nullopt},
      {"https://ex%41mple.org/", std::nullopt},
      {"https://-example.org/", std::nullopt},
      {"https://example-.org/", std::nullopt},
      {"https://example..org/", std::nullopt},
      {"https://./", std::nullopt},
      {"https://a@b@example.org/", std::nullopt},
      {"https://example.org./", "https://example.org./"},
      {"https://_dmarc.Example/", "https://_dmarc.example/"},
      {"https://a--b.org/", "https://a--b.org/"},
      {"https://bücher.example/x", "https://xn--bcher-kva.example/x"},
      {"https://BÜCHER.example/x", "https://xn--bcher-kva.example/x"},
      {"https://ß.de/", "https://xn--zca.de/"},
      {"https://exa\u3002mple.org/", "https://exa.mple.org/"},
      // addresses
      {"https://127.0.0.1/", "https://127.0.0.1/"},
      {"https://1.0000/x", "https://1.0.0.0/x"},
      {"https://0x7f.1/", "https://127.0.0.1/"},
      {"https://4294967295/", "https://255.255.255.255/"},
      {"https://4294967296/", "https://4294967296/"},
      {"https://08.0.0.1/", "https://08.0.0.1/"},
      {"https://[::1]:80/", "https://[::1]:80/"},
      {"https://[::FFFF:1.2.3.4]/", "https://[::ffff:1.2.3.4]/"},
      {"https://[fe80::1%25eth0]/", "https://[fe80::1%25eth0]/"},
      {"https://[v1.x]/", "https://[v1.x]/"},
      {"https://[::1/", std::nullopt},
      {"https://[::1]x/", std::nullopt},
      {"https://[1::2::3]/", std::nullopt},
      {"https://[1:2:3:4:5:6:7:8:9]/", std::nullopt},
      {"https://[fe80::1%eth0]/", std::nullopt},
      // ports
      {"https://example.org:/", "https://example.org/"},
      {"https://example.org:65535/", "https://example.org:65535/"},
      {"https://example.org:65536/", std::nullopt},
      {"https://example.org:+443/", std::nullopt},
      {"https://example.org:1a/", std::nullopt},
      // encoding
      {"https://example.org/é?é#é", "https://example.org/%C3%A9?%C3%A9#%C3%A9"},
      {"https://example.org/A%7eB/%41%2f%e4", "https://example.org/A~B/A%2F%E4"},
      {"https://üser@example.org/", "https://%C3%BCser@example.org/"},
      {"https://example.org/a[b]'@:", "https://example.org/a[b]'@:"},
  };
  // Escapes are normalized, not just copied: %7e and %41 become `~` and `A`, while %2f stays
  // escaped as %2F, since a bare slash would split the path differently. The text is printed on
  // failure because the rows share this one line.
  for (const auto& row : rows) EXPECT_EQ(encodedHttps(row.text), row.encoded) << row.text;
}

// Every address the project opens went through QUrl's strict mode before; for these addresses,
// which cover each rule above, the two agree on the judgement and on the encoded text.
TEST(Url, AgreesWithQtsStrictMode) {
  // Accepted and refused addresses are mixed on purpose, since agreement on only one kind would
  // prove little. The expected texts come from the Qt the test runs with, so a change of behaviour
  // there shows up here and not in the table above.
  const char* addresses[] = {
      "https://api.adsb.lol/v2/point/59.9123/-10.5000/50",
      "HtTpS://feeds.example.org:8443/a?b=c#d",
      "https://example.org/a b",
      "https://example.org/a%zz",
      "https://example.org/a|b",
      "https://exa mple.org/",
      "https://-example.org/",
      "https://example..org/",
      "https://example.org./",
      "https://münchen.de/p",
      "https://1.2/x",
      "https://0177.0.0.1/p",
      "https://[::1]:80/p",
      "https://example.org:65536/",
      "https://example.org/é?é#é#",
      "https://example.org/A%7eB/%41%2f",
      "https://user:pa ss@example.org/",
      "https:///v2/1",
      "https:feeds.example.org",
  };
  for (const char* text : addresses) {
    // Strict mode has to be named: the default, tolerant mode would repair the space in `a b` and
    // accept the address.
    const QUrl qt(QString::fromUtf8(text), QUrl::StrictMode);
    // The same three conditions as in encodedHttps(). QUrl lower-cases the scheme, so `HtTpS`
    // passes this comparison.
    const bool qtHttps = qt.isValid() && qt.scheme() == QLatin1String("https") && !qt.host().isEmpty();
    const std::optional<std::string> qtEncoded =
        qtHttps ? std::optional(qt.toString(QUrl::FullyEncoded).toStdString()) : std::nullopt;
    // Two empty optionals compare equal, so this also checks that both sides refuse the same
    // addresses.
    EXPECT_EQ(encodedHttps(text), qtEncoded) << text;
  }
}

}  // namespace url_test
