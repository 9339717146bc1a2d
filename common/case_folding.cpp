#include "common/case_folding.h"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "common/text.h"

std::string qelCaseFolded(std::string_view text) {
  bool ascii = true;
  for (const char c : text) ascii &= static_cast<unsigned char>(c) < 0x80;
  if (ascii || text.size() > size_t(INT32_MAX / 3)) return qelAsciiLower(text);

  UErrorCode status = U_ZERO_ERROR;
  std::u16string wide(text.size(), u'\0');  // never more UTF-16 units than UTF-8 bytes
  int32_t wideLength = 0;
  u_strFromUTF8(wide.data(), int32_t(wide.size()), &wideLength, text.data(), int32_t(text.size()), &status);
  if (U_FAILURE(status)) return qelAsciiLower(text);
  // Full folding lengthens a text three times at most ("ΐ" → three code points).
  std::u16string folded(size_t(wideLength) * 3, u'\0');
  const int32_t foldedLength =
      u_strFoldCase(folded.data(), int32_t(folded.size()), wide.data(), wideLength, U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return qelAsciiLower(text);
  std::string out(size_t(foldedLength) * 3, '\0');
  int32_t outLength = 0;
  u_strToUTF8(out.data(), int32_t(out.size()), &outLength, folded.data(), foldedLength, &status);
  if (U_FAILURE(status)) return qelAsciiLower(text);
  out.resize(size_t(outLength));
  return out;
}
