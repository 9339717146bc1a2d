#pragma once
// Numbers the user types into a field: read with the decimal separator and minus sign of the
// user's locale (common/display_locale.h) as well as the C forms, so "51,16" and "51.16" are the
// same latitude under a German locale. What is read is a double and is stored and sent in the C
// form; only the reading follows the locale.

#include <optional>
#include <string>
#include <string_view>

#include "common/display_locale.h"

// The trimmed text (spaces and tabs) read whole as qelParseDouble reads it (any value, NaN and the
// infinities included, for the caller's range check), after one decimal separator of `locale` is
// taken for the point and its minus sign, leading, for "-". A text that mixes the locale's
// separator with a point, or holds the separator twice, has digit grouping in it and does not read.
std::optional<double> qelReadTypedDecimal(std::string_view text, const QelDisplayLocale& locale);
// The same in the current display locale.
std::optional<double> qelReadTypedDecimal(std::string_view text);

// A number written in the C form (`cText`, "-84.388") as the current locale writes it ("-84,388").
std::string qelTypedDecimalText(std::string_view cText);
// An example of a typed number for a hint: `cText` ("33.749") as the current locale writes it,
// followed by " or " and the C form when the two differ ("33,749 or 33.749"), so the hint says
// that either separator is taken.
std::string qelTypedDecimalExample(std::string_view cText);
