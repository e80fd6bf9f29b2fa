// TOML integers, floats, offset and local date-times, dates and times.
// https://toml.io/en/v1.0.0#integer, #float, #offset-date-time to #local-time
#include <locale.h>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "text/ascii.h"
#include "toml/detail.h"
#include "toml/parse_detail.h"

namespace connector::toml::detail {
namespace {

template <typename Data>
Value scalar(Data data) {
  Value value;
  value.data = std::move(data);
  return value;
}

// ---- Integers and floats

// A number as written, split at its sign.
struct NumberToken {
  std::string_view whole;  // as written, the sign included
  std::size_t start;       // where it begins in the text
  std::string_view unsigned_part;
  std::size_t unsigned_at;  // where the unsigned part begins in the text
  bool negative;
  bool has_sign;
};

NumberToken split_sign(std::string_view token, std::size_t start) {
  NumberToken number{token, start, token, start, false, false};
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    number.negative = token[0] == '-';
    number.has_sign = true;
    number.unsigned_part.remove_prefix(1);
    number.unsigned_at = start + 1;
  }
  return number;
}

// special-float = [ minus / plus ] ( inf / nan )
std::optional<Value> special_float(const NumberToken& number) {
  if (number.unsigned_part == "inf") {
    return scalar(Float{number.negative ? -std::numeric_limits<double>::infinity()
                                        : std::numeric_limits<double>::infinity()});
  }
  if (number.unsigned_part == "nan") {
    double nan = std::numeric_limits<double>::quiet_NaN();
    return scalar(Float{number.negative ? -nan : nan});
  }
  return std::nullopt;
}

// Digits of `base` with single underscores between them, from token[i]; returns them without the
// underscores and leaves `i` after them. `at` is where the token begins in the text.
std::string digits_with_underscores(const Scanner& in, std::string_view token, std::size_t& i,
                                    int base, std::size_t at, const char* what) {
  auto is_base_digit = [base](int c) {
    if (base == 16) return text::is_ascii_hex_digit(static_cast<char>(c));
    if (base == 8) return c >= '0' && c <= '7';
    if (base == 2) return c == '0' || c == '1';
    return is_digit(c);
  };
  std::string digits;
  bool after_digit = false;
  while (i < token.size()) {
    int c = static_cast<unsigned char>(token[i]);
    if (is_base_digit(c)) {
      digits += static_cast<char>(c);
      after_digit = true;
    } else if (c == '_') {
      // "each underscore must be surrounded by at least one digit on each side"
      if (!after_digit || i + 1 >= token.size() ||
          !is_base_digit(static_cast<unsigned char>(token[i + 1]))) {
        fail(at + i, std::string("an underscore in ") + what + " must stand between two digits");
      }
      after_digit = false;
    } else {
      break;
    }
    ++i;
  }
  if (digits.empty())
    fail(at + i, std::string("expected a digit in ") + what + ", found " + in.describe(at + i));
  return digits;
}

bool has_base_prefix(std::string_view digits) {
  return digits.size() >= 2 && digits[0] == '0' &&
         (digits[1] == 'x' || digits[1] == 'o' || digits[1] == 'b');
}

// hex-int / oct-int / bin-int: "0x", "0o" or "0b" and digits of that base, which carry no sign.
Value prefixed_integer(const Scanner& in, const NumberToken& number) {
  if (number.has_sign)
    fail(number.start, "a hexadecimal, octal or binary integer cannot have a sign");
  const std::string_view token = number.unsigned_part;
  const int base = token[1] == 'x' ? 16 : token[1] == 'o' ? 8 : 2;
  std::size_t i = 2;
  std::string digits =
      digits_with_underscores(in, token, i, base, number.unsigned_at, "an integer");
  if (i != token.size())
    fail(number.unsigned_at + i,
         "invalid character " + in.describe(number.unsigned_at + i) + " in an integer");
  std::uint64_t v = 0;
  for (char d : digits) {
    const int dv = text::hex_digit_value(d);
    if (v > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) -
             static_cast<std::uint64_t>(dv)) /
                static_cast<std::uint64_t>(base)) {
      fail(number.start, "integer " + std::string(number.whole) + " does not fit in 64 bits");
    }
    v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(dv);
  }
  return scalar(Integer{static_cast<std::int64_t>(v)});
}

// Parses decimal text that from_chars reports out of range as the nearest double (an infinity or a
// zero), the way a C library does in the "C" locale.
double parse_out_of_range(const std::string& digits) {
  static locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(digits.c_str(), nullptr, c_locale);
}

// dec-int, or float = float-int-part ( exp / frac [ exp ] ): the digits are gathered without
// underscores into the plain form that from_chars reads.
Value decimal_number(const Scanner& in, const NumberToken& number) {
  const std::string_view token = number.unsigned_part;
  const std::size_t at = number.unsigned_at;
  std::size_t i = 0;
  std::string int_digits = digits_with_underscores(in, token, i, 10, at, "a number");
  // "Leading zeros are not allowed."
  if (int_digits.size() > 1 && int_digits[0] == '0')
    fail(number.start, "leading zeros are not allowed in " + std::string(number.whole));
  bool is_float = false;
  std::string plain = (number.negative ? "-" : "") + int_digits;
  if (i < token.size() && token[i] == '.') {
    ++i;
    plain += '.' + digits_with_underscores(in, token, i, 10, at, "the fraction of a float");
    is_float = true;
  }
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    plain += 'e';
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) plain += token[i++];
    plain += digits_with_underscores(in, token, i, 10, at, "the exponent of a float");
    is_float = true;
  }
  if (i != token.size()) fail(at + i, "invalid character " + in.describe(at + i) + " in a number");
  if (is_float) {
    double d = 0;
    auto result = std::from_chars(plain.data(), plain.data() + plain.size(), d);
    if (result.ec == std::errc::result_out_of_range) d = parse_out_of_range(plain);
    return scalar(Float{d});
  }
  std::int64_t v = 0;
  auto result = std::from_chars(plain.data(), plain.data() + plain.size(), v);
  if (result.ec != std::errc())
    fail(number.start, "integer " + std::string(number.whole) + " does not fit in 64 bits");
  return scalar(Integer{v});
}

// ---- Dates and times

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  return DAYS[month - 1];
}

int fixed_digits(Scanner& in, int count, const char* what) {
  int v = 0;
  for (int i = 0; i < count; ++i) {
    if (!is_digit(in.peek()))
      fail(in.pos, std::string("expected ") + std::to_string(count) + " digits for the " + what +
                       in.found());
    v = v * 10 + (in.peek() - '0');
    ++in.pos;
  }
  return v;
}

void expect_char(Scanner& in, char c, const char* what) {
  if (in.peek() != c) fail(in.pos, std::string("expected '") + c + "' " + what + in.found());
  ++in.pos;
}

// full-date = date-fullyear "-" date-month "-" date-mday
Date full_date(Scanner& in, std::size_t start) {
  int year = fixed_digits(in, 4, "year");
  expect_char(in, '-', "between year and month");
  int month = fixed_digits(in, 2, "month");
  expect_char(in, '-', "between month and day");
  int day = fixed_digits(in, 2, "day");
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) {
    fail(start, "invalid date " + in.slice(start));
  }
  return Date{static_cast<std::int16_t>(year), static_cast<std::uint8_t>(month),
              static_cast<std::uint8_t>(day)};
}

// partial-time = time-hour ":" time-minute ":" time-second [ time-secfrac ]
Time partial_time(Scanner& in) {
  std::size_t at = in.pos;
  int hour = fixed_digits(in, 2, "hour");
  expect_char(in, ':', "between hour and minute");
  int minute = fixed_digits(in, 2, "minute");
  expect_char(in, ':', "between minute and second");
  int second = fixed_digits(in, 2, "second");
  Time t;
  if (in.peek() == '.') {
    ++in.pos;
    std::size_t frac = in.pos;
    while (is_digit(in.peek())) ++in.pos;
    if (in.pos == frac) fail(in.pos, "expected digits after the '.' of the seconds" + in.found());
    // "If the value contains greater precision than the implementation can support, the
    // additional precision must be truncated, not rounded."
    std::uint32_t nanos = 0;
    for (std::size_t i = 0; i < 9; ++i) {
      nanos = nanos * 10 +
              (frac + i < in.pos ? static_cast<std::uint32_t>(in.text[frac + i] - '0') : 0);
    }
    t.nanosecond = nanos;
    t.fraction_digits = static_cast<std::uint8_t>(std::min<std::size_t>(in.pos - frac, 9));
  }
  // time-second allows 60 for a leap second.
  if (hour > 23 || minute > 59 || second > 60) fail(at, "invalid time " + in.slice(at));
  t.hour = static_cast<std::uint8_t>(hour);
  t.minute = static_cast<std::uint8_t>(minute);
  t.second = static_cast<std::uint8_t>(second);
  return t;
}

// time-offset = "Z" / time-numoffset; nothing for a local date-time.
std::optional<Offset> time_offset(Scanner& in) {
  if (in.peek() == 'Z' || in.peek() == 'z') {
    ++in.pos;
    return Offset{0, true};
  }
  if (in.peek() != '+' && in.peek() != '-') return std::nullopt;
  std::size_t at = in.pos;
  int sign = in.peek() == '-' ? -1 : 1;
  ++in.pos;
  int hours = fixed_digits(in, 2, "offset hour");
  expect_char(in, ':', "in the time offset");
  int minutes = fixed_digits(in, 2, "offset minute");
  if (hours > 23 || minutes > 59) fail(at, "invalid time offset " + in.slice(at));
  return Offset{static_cast<std::int16_t>(sign * (hours * 60 + minutes)), false};
}

// time-delim = "T" / %x20 ; "T", "t", or space. A space followed by anything but a time ends the
// value at the date.
bool time_delimiter(Scanner& in) {
  if (in.peek() == 'T' || in.peek() == 't' ||
      (in.peek() == ' ' && is_digit(in.peek(1)) && is_digit(in.peek(2)) && in.peek(3) == ':')) {
    ++in.pos;
    return true;
  }
  return false;
}

}  // namespace

Value number(Scanner& in, std::size_t start) {
  while (is_bare_key_char(in.peek()) || in.peek() == '.' || in.peek() == '+') ++in.pos;
  const NumberToken token = split_sign(in.text.substr(start, in.pos - start), start);
  if (auto special = special_float(token)) return std::move(*special);
  if (token.unsigned_part.empty() || !is_digit(static_cast<unsigned char>(token.unsigned_part[0])))
    fail(start, "expected a value, found '" + std::string(token.whole) + "'");
  if (has_base_prefix(token.unsigned_part)) return prefixed_integer(in, token);
  return decimal_number(in, token);
}

Value datetime(Scanner& in, std::size_t start, DatetimeStart opening) {
  Datetime dt;
  if (opening == DatetimeStart::DATE) {
    dt.date = full_date(in, start);
    if (time_delimiter(in)) {
      dt.time = partial_time(in);
      dt.offset = time_offset(in);
    }
  } else {
    dt.time = partial_time(in);
  }
  return scalar(std::move(dt));
}

}  // namespace connector::toml::detail
