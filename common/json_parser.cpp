// The JSON parser: one pass over the input bytes, no copy of the input, no number conversion.
// Elements and members of open containers wait on per-thread stacks so that every finished
// container is allocated once at its exact size.

#include <cstring>
#include <iterator>

#include "common/json_scan.h"
#include "common/json_strict.h"
#include "common/json_value.h"
#include "common/text.h"

namespace json_parser_detail {

// Reused across parses on the same thread; emptied after every parse, trimmed when a huge
// document left them large.
struct Scratch {
  std::vector<QelJsonValue> values;
  std::vector<QelJsonValue::Member> members;
  std::string text;
};

Scratch& threadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

constexpr int kMaxDepth = 199;  // the top-level value has depth 0: 200 levels in all

// At a backslash of a string body that scanString accepted; appends what the escape stands for
// and returns the byte after it.
const char* appendEscape(const char* p, const char* end, std::string& out) {
  if (const char simple = json_scan::simpleEscape(p[1])) {
    out.push_back(simple);
    return p + 2;
  }
  // \u, the only other escape scanString lets through.
  uint32_t cp = static_cast<uint32_t>(json_scan::hex4(p + 2));
  p += 6;
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // A high surrogate takes a directly following low-surrogate escape with it; anything else
    // after it is read on its own.
    if (end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
      const int low = json_scan::hex4(p + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
        p += 6;
      }
    }
  }
  if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
  qelAppendUtf8(out, char32_t(cp));
  return p;
}

}  // namespace json_parser_detail

class QelJsonParser {
 public:
  // Lenient, the parser reads the project's own files and the feeds that need it as it always
  // has (see json_scan::Rules). Strict, it reads standard JSON only, with an optional UTF-8
  // byte-order mark before it, as documents from other programs may begin.
  QelJsonParser(std::string_view input, json_parser_detail::Scratch& scratch, bool strict = false)
      : p_(input.data()), end_(input.data() + input.size()), scratch_(scratch), strict_(strict) {}

  std::optional<QelJsonValue> parseDocument() {
    if (strict_ && end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    skipWhitespace();
    QelJsonValue value;
    size_t textSize = 0;
    if (!parseValue(0, value, textSize)) return std::nullopt;
    skipWhitespace();
    if (p_ != end_) return std::nullopt;
    return value;
  }

 private:
  using Member = QelJsonValue::Member;
  using Kind = QelJsonValue::Kind;

  void skipWhitespace() noexcept {
    while (p_ < end_) {
      const char c = *p_;
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
      ++p_;
    }
  }

  bool matchLiteral(std::string_view literal) noexcept {
    if (static_cast<size_t>(end_ - p_) < literal.size() ||
        std::memcmp(p_, literal.data(), literal.size()) != 0)
      return false;
    p_ += literal.size();
    return true;
  }

  // Each parse adds the size of the value's compact text, escapes aside, to `textSize`: the
  // containers keep theirs, so that the writer can size its output at once.
  bool parseValue(int depth, QelJsonValue& out, size_t& textSize) {
    if (depth > json_parser_detail::kMaxDepth || p_ == end_) return false;
    switch (*p_) {
      case '"': {
        std::string_view text;
        if (!parseString(text)) return false;
        out = QelJsonValue::fromText(Kind::string, text);
        textSize += text.size() + 2;
        return true;
      }
      case '{':
        return parseObject(depth, out, textSize);
      case '[':
        return parseArray(depth, out, textSize);
      case 't':
        if (!matchLiteral("true")) return false;
        out = QelJsonValue::boolean(true);
        textSize += 4;
        return true;
      case 'f':
        if (!matchLiteral("false")) return false;
        out = QelJsonValue::boolean(false);
        textSize += 5;
        return true;
      case 'n':
        if (matchLiteral("null")) {
          out = QelJsonValue();
          textSize += 4;
          return true;
        }
        return !strict_ && parseSpecialNumber(out, textSize);
      default:
        if (const char* stop = strict_ ? json_scan::scanStrictNumber(p_, end_)
                                       : json_scan::scanNumber(p_, end_)) {
          const std::string_view text(p_, static_cast<size_t>(stop - p_));
          out = QelJsonValue::fromText(Kind::number, text);
          textSize += text.size();
          p_ = stop;
          return true;
        }
        return !strict_ && parseSpecialNumber(out, textSize);
    }
  }

  bool parseSpecialNumber(QelJsonValue& out, size_t& textSize) {
    const char* stop = json_scan::scanSpecialNumber(p_, end_);
    if (stop == nullptr) return false;
    const std::string_view text(p_, static_cast<size_t>(stop - p_));
    out = QelJsonValue::fromText(Kind::number, text);
    textSize += text.size();
    p_ = stop;
    return true;
  }

  bool parseObject(int depth, QelJsonValue& out, size_t& outerTextSize) {
    ++p_;
    skipWhitespace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      out = QelJsonValue(Kind::object);
      outerTextSize += 2;
      return true;
    }
    auto& stack = scratch_.members;
    const size_t base = stack.size();
    size_t textSize = 0;  // of the keys and values
    for (;;) {
      if (p_ == end_ || *p_ != '"') return false;
      std::string_view keyText;
      if (!parseString(keyText)) return false;
      // A key that went through the scratch text is copied before the value, whose strings reuse
      // that text; a key read in place stays a view into the input until the member is stored.
      std::string buffered;
      if (keyText.data() == scratch_.text.data()) {
        buffered.assign(keyText);
        keyText = buffered;
      }
      skipWhitespace();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skipWhitespace();
      const size_t slot = stack.size();  // nested containers may grow the stack meanwhile
      stack.emplace_back();
      QelJsonValue value;
      textSize += keyText.size();
      if (!parseValue(depth + 1, value, textSize)) return false;
      Member& member = stack[slot];
      member.value = std::move(value);
      member.key.assign(keyText);
      skipWhitespace();
      if (p_ == end_) return false;
      if (*p_ == ',') {
        ++p_;
        skipWhitespace();
        continue;
      }
      if (*p_ != '}') return false;
      ++p_;
      break;
    }
    auto first = stack.begin() + static_cast<std::ptrdiff_t>(base);
    auto* node = new QelJsonValue::ObjectNode(
        std::vector<Member>(std::make_move_iterator(first), std::make_move_iterator(stack.end())),
        textSize);
    stack.erase(first, stack.end());
    outerTextSize += node->jsonTextSize;
    out = QelJsonValue::fromNode(Kind::object, node);
    return true;
  }

  bool parseArray(int depth, QelJsonValue& out, size_t& outerTextSize) {
    ++p_;
    skipWhitespace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      out = QelJsonValue(Kind::array);
      outerTextSize += 2;
      return true;
    }
    auto& stack = scratch_.values;
    const size_t base = stack.size();
    size_t textSize = 0;  // of the elements
    for (;;) {
      QelJsonValue value;
      if (!parseValue(depth + 1, value, textSize)) return false;
      stack.push_back(std::move(value));
      skipWhitespace();
      if (p_ == end_) return false;
      if (*p_ == ',') {
        ++p_;
        skipWhitespace();
        continue;
      }
      if (*p_ != ']') return false;
      ++p_;
      break;
    }
    auto first = stack.begin() + static_cast<std::ptrdiff_t>(base);
    auto* node = new QelJsonValue::ArrayNode(
        std::vector<QelJsonValue>(std::make_move_iterator(first),
                                  std::make_move_iterator(stack.end())),
        textSize);
    stack.erase(first, stack.end());
    outerTextSize += node->jsonTextSize;
    out = QelJsonValue::fromNode(Kind::array, node);
    return true;
  }

  // At a quotation mark. The text is a view into the input when the string has no escapes and
  // is well-formed UTF-8, otherwise into the scratch text (valid until the next string).
  bool parseString(std::string_view& out) {
    const char* body = p_ + 1;
    bool plain = true;
    const char* close = strict_ ? json_scan::scanString<json_scan::Rules::strict>(body, end_, plain)
                                : json_scan::scanString(body, end_, plain);
    if (close == nullptr) return false;
    p_ = close + 1;
    if (plain) {
      out = std::string_view(body, static_cast<size_t>(close - body));
      return true;
    }
    scratch_.text.clear();
    json_scan::decodeString(body, close, scratch_.text);
    out = scratch_.text;
    return true;
  }

  const char* p_;
  const char* end_;
  json_parser_detail::Scratch& scratch_;
  bool strict_;
};

void json_scan::decodeString(const char* p, const char* end, std::string& out) {
  const char* run = p;
  for (;;) {
    p = findSpecial<true>(p, end);
    if (p == end) break;
    if (static_cast<unsigned char>(*p) >= 0x80) {
      const int n = utf8Sequence(reinterpret_cast<const unsigned char*>(p),
                                 reinterpret_cast<const unsigned char*>(end));
      if (n > 0) {  // well formed: stays in the run
        p += n;
        continue;
      }
      out.append(run, static_cast<size_t>(p - run));
      out.append(kReplacement);
      p += -n;
    } else {
      out.append(run, static_cast<size_t>(p - run));
      p = json_parser_detail::appendEscape(p, end, out);  // the body has no other special byte
    }
    run = p;
  }
  out.append(run, static_cast<size_t>(p - run));
}

namespace json_parser_detail {

std::optional<QelJsonValue> parse(std::string_view utf8, bool strict) {
  auto& scratch = json_parser_detail::threadScratch();
  const size_t valueBase = scratch.values.size();
  const size_t memberBase = scratch.members.size();
  struct Restore {
    json_parser_detail::Scratch& scratch;
    size_t valueBase, memberBase;
    ~Restore() {
      // A failed parse leaves the elements of its open containers behind.
      scratch.values.resize(valueBase);
      scratch.members.resize(memberBase);
      if (valueBase == 0 && scratch.values.capacity() > (size_t{1} << 16))
        std::vector<QelJsonValue>().swap(scratch.values);
      if (memberBase == 0 && scratch.members.capacity() > (size_t{1} << 14))
        std::vector<QelJsonValue::Member>().swap(scratch.members);
      if (scratch.text.capacity() > (size_t{1} << 20)) std::string().swap(scratch.text);
    }
  } restore{scratch, valueBase, memberBase};
  return QelJsonParser(utf8, scratch, strict).parseDocument();
}

}  // namespace json_parser_detail

std::optional<QelJsonValue> QelJsonValue::parse(std::string_view utf8) {
  return json_parser_detail::parse(utf8, false);
}

std::optional<QelJsonValue> qelParseStrictJson(std::string_view bytes) {
  return json_parser_detail::parse(bytes, true);
}
