#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tables/powers_of_ten.h"
#include "tables/response_table.h"

namespace quodrel {

namespace {

// Blanks the field and returns where a text of `length` characters starts when it is
// right-aligned in it: the one way every value is padded ("NaN" -> "           NaN").
char* right_aligned(TableNumber& field, std::size_t length) {
  field.fill(' ');
  return field.data() + TABLE_NUMBER_WIDTH - length;
}

TableNumber word(const char* text, std::size_t length) {
  TableNumber field;
  std::memcpy(right_aligned(field, length), text, length);
  return field;
}

// "00" to "99": two digits at a time.
constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Lays out "[-]d.dddde[+-]ddd" right-aligned in the 14 characters at `out`: the five digits of
// `kept` (10000 to 99999) and the decimal exponent of the first. Every character has its place,
// the minus sign too (in the third, which is a blank for a positive number).
inline void lay_out(char* out, bool negative, std::uint32_t kept, int exponent) {
  std::memcpy(out, "   0.0000e+000", TABLE_NUMBER_WIDTH);
  if (negative) out[2] = '-';
  const std::uint32_t last_four = kept % 10000;
  out[3] = static_cast<char>('0' + kept / 10000);
  std::memcpy(out + 5, DIGIT_PAIRS + 2 * (last_four / 100), 2);
  std::memcpy(out + 7, DIGIT_PAIRS + 2 * (last_four % 100), 2);
  if (exponent < 0) {
    out[10] = '-';
    exponent = -exponent;
  }
  out[11] = static_cast<char>('0' + exponent / 100);
  std::memcpy(out + 12, DIGIT_PAIRS + 2 * (exponent % 100), 2);
}

TableNumber laid_out(bool negative, std::uint32_t kept, int exponent) {
  TableNumber field;
  lay_out(field.data(), negative, kept, exponent);
  return field;
}

// The sixth digit of the 17-digit form is 5 or more exactly when the rest of |x| after five
// digits, as a fraction, is at least 0.5 - 5e-13 (the twelve digits after the fifth round to
// 500000000000 or more): as 64 bits of fraction, from this value on. Within a few units of it,
// where the truncated powers of ten could mislead, the exact conversion decides.
constexpr std::uint64_t ROUNDS_UP_FROM = 9223372036845552436u;  // ceil((0.5 - 5e-13) * 2^64)
constexpr std::uint64_t UNSURE = 4;

}  // namespace

TableNumber format_table_number_by_conversion(double x) {
  if (std::isnan(x)) return word("NaN", 3);
  if (std::isinf(x)) return x > 0 ? word("Inf", 3) : word("-Inf", 4);

  // Step 1: |x| to 17 significant digits, "d.dddddddddddddddde[+-]dd[d]". to_chars rounds
  // correctly and ignores the locale, unlike printf.
  char scientific[32];
  const std::to_chars_result converted = std::to_chars(
      scientific, scientific + sizeof scientific, std::fabs(x), std::chars_format::scientific, 16);
  const char* exponent_text = scientific + 19;  // after "d.dddddddddddddddde" and the sign
  int exponent = 0;
  std::from_chars(exponent_text + 1, converted.ptr, exponent);
  if (*exponent_text == '-') exponent = -exponent;

  // Step 2: keep five digits and round half-up on the sixth; only the sixth digit decides.
  std::uint32_t kept = static_cast<std::uint32_t>(scientific[0] - '0');
  for (const int at : {2, 3, 4, 5}) kept = kept * 10 + static_cast<std::uint32_t>(scientific[at] - '0');
  if (scientific[6] >= '5' && ++kept == 100000) {  // 9.99995 -> 1.0000 and one more in the exponent
    kept = 10000;
    ++exponent;
  }
  return laid_out(x < 0, kept, exponent);  // -0.0 is not below zero and has no sign
}

void format_table_number(double x, char* out) {
  // Step 1: what is not a number of the form, and zero, as the conversion writes them.
  if (!std::isfinite(x) || x == 0) {
    const TableNumber text = format_table_number_by_conversion(x);
    std::memcpy(out, text.data(), TABLE_NUMBER_WIDTH);
    return;
  }

  // Step 2: |x| = M * 2^e, with M normalised to its top bit (subnormals too).
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int biased_exponent = static_cast<int>(bits >> 52 & 0x7ff);
  const std::uint64_t fraction_bits = bits & ((std::uint64_t{1} << 52) - 1);
  std::uint64_t mantissa;
  int e;
  if (biased_exponent == 0) {
    const int shift = __builtin_clzll(fraction_bits);
    mantissa = fraction_bits << shift;
    e = -1074 - shift;
  } else {
    mantissa = (fraction_bits | std::uint64_t{1} << 52) << 11;
    e = biased_exponent - 1075 - 11;
  }

  // Step 3: |x| lies in [2^(e+63), 2^(e+64)), so its decimal exponent is floor(log10 2^(e+63)),
  // which ((e + 63) * 78913) >> 18 is for every e here, or one more: from the mantissa on that
  // the table gives for e.
  const int exponent_of_power_of_two = ((e + 63) * 78913) >> 18;
  int exponent = exponent_of_power_of_two +
                 (mantissa >= DECIMAL_EXPONENT_STEPS[e - DECIMAL_EXPONENT_FIRST] ? 1 : 0);

  // Step 4: q = floor(|x| * 10^(4 - exponent)), five digits, and 64 bits f of what follows, from
  // the top of M times the 128-bit power of ten. The power is truncated, so q can come out one
  // low with f all but 1 (never high): the rounding below gives it back.
  const PowerOfTen& power = POWERS_OF_TEN[4 - exponent - POWERS_OF_TEN_FIRST];
  using u128 = unsigned __int128;
  const u128 low = static_cast<u128>(mantissa) * power.low;
  const u128 top = static_cast<u128>(mantissa) * power.high + (low >> 64);  // bits 64 to 191
  const int point = -(e + power.exponent) - 64;  // where the binary point is in `top`
  const std::uint64_t q = static_cast<std::uint64_t>(top >> point);
  const std::uint64_t f = static_cast<std::uint64_t>(top >> (point - 64));

  // Step 5: the sixth digit of the 17-digit form decides, in one comparison.
  if (f - (ROUNDS_UP_FROM - UNSURE) <= 2 * UNSURE) {
    const TableNumber text = format_table_number_by_conversion(x);
    std::memcpy(out, text.data(), TABLE_NUMBER_WIDTH);
    return;
  }
  std::uint32_t kept = static_cast<std::uint32_t>(q);
  if (f >= ROUNDS_UP_FROM && ++kept == 100000) {
    kept = 10000;
    ++exponent;
  }
  lay_out(out, x < 0, kept, exponent);
}

}  // namespace quodrel
