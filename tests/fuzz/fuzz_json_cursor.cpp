// Walks arbitrary bytes with the one-pass cursor, as an object and as an array, and reads every
// nested span again with a cursor of its own; then walks the object again entering every nested
// object in place. The walk must be valid exactly when the parser
// accepts the text as that kind, and every key and value must read as the tree's.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/json_cursor.h"
#include "common/json_value.h"

namespace fuzz_json_cursor_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

void same(const QelJsonSpan& span, const QelJsonValue& value) {
  std::string buffer;
  check(span.kind() == value.kind());
  check(span.text(buffer) == value.text());
  check(span.doubleValue() == value.doubleValue());
  check(span.intValue() == value.intValue());
  check(span.boolValue() == value.boolValue());
  size_t i = 0;
  if (value.isObject()) {
    check(qelJsonForEachMember(span, [&](std::string_view key, const QelJsonSpan& member) {
      check(i < value.members().size() && key == value.members()[i].key);
      same(member, value.members()[i++].value);
    }));
    check(i == value.members().size());
  } else if (value.isArray()) {
    check(qelJsonForEachElement(span, [&](const QelJsonSpan& element) {
      check(i < value.elements().size());
      same(element, value.elements()[i++]);
    }));
    check(i == value.elements().size());
  }
}

// Walks the object at `members` entering every nested object in place; true when the walk was
// valid, and then every member read as the tree's.
bool entered(QelJsonCursor& members, const QelJsonValue* tree) {
  size_t i = 0;
  while (members.nextKey()) {
    const QelJsonValue* value = tree && i < tree->members().size() ? &tree->members()[i].value : nullptr;
    if (value) check(members.key() == tree->members()[i].key);
    QelJsonSpan span;
    if (members.atObject()) {
      QelJsonCursor inner = members.enter();
      const bool valid = entered(inner, value);
      if (!members.leave(inner, span)) {
        check(!valid);
        break;
      }
    } else if (!members.readValue(span)) {
      break;
    }
    if (value) same(span, *value);
    ++i;
  }
  if (members.valid() && tree) check(i == tree->members().size());
  return members.valid();
}

}  // namespace fuzz_json_cursor_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_json_cursor_detail;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto tree = QelJsonValue::parse(input);
  {
    QelJsonCursor members(input);
    size_t i = 0;
    const bool object = tree && tree->isObject();
    while (members.nextMember()) {
      if (!object) continue;  // the verdict comes at the end
      check(i < tree->members().size() && members.key() == tree->members()[i].key);
      same(members.value(), tree->members()[i++].value);
    }
    check(members.valid() == object);
    check(!object || i == tree->members().size());
  }
  {
    QelJsonCursor members(input);
    const bool object = tree && tree->isObject();
    check(entered(members, object ? &*tree : nullptr) == object);
  }
  {
    QelJsonCursor elements(input);
    size_t i = 0;
    const bool array = tree && tree->isArray();
    while (elements.nextElement()) {
      if (!array) continue;
      check(i < tree->elements().size());
      same(elements.value(), tree->elements()[i++]);
    }
    check(elements.valid() == array);
    check(!array || i == tree->elements().size());
  }
  return 0;
}
