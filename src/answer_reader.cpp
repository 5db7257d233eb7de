#include "answer_reader.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "answer_text.h"

namespace quodrel {

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Beyond any double and any input, either way, and far from overflowing a sum of two.
constexpr long long SATURATED = 1LL << 59;  // times 10, plus 9, still fits

long long saturated_sum(long long a, long long b) {
  return std::clamp(a + b, -SATURATED, SATURATED);  // each is within SATURATED: no overflow
}

// The digits of a decimal number as it is read: its significant digits (at most KEPT; a nonzero
// digit beyond them leaves a 1 in place of all of them, which rounds the same: a halfway point
// between two doubles has at most 767 significant digits) and the power of ten of the last one.
class DecimalDigits {
 public:
  void add(char digit, bool after_point) {
    if (digits_.empty() && digit == '0') {
      if (after_point) exponent_ = saturated_sum(exponent_, -1);  // 0.05: places, not digits
    } else if (digits_.size() < KEPT) {
      digits_ += digit;
      if (after_point) exponent_ = saturated_sum(exponent_, -1);
    } else {
      dropped_nonzero_ = dropped_nonzero_ || digit != '0';
      if (!after_point) exponent_ = saturated_sum(exponent_, 1);
    }
  }

  void add_exponent(long long written) { exponent_ = saturated_sum(exponent_, written); }

  // The magnitude, rounded correctly; infinity beyond the double range, 0 below it.
  double magnitude() {
    if (digits_.empty()) return 0.0;
    if (dropped_nonzero_) {
      digits_ += '1';
      exponent_ = saturated_sum(exponent_, -1);
    }
    // The power of ten of the first digit, from which the range alone decides.
    const long long leading = saturated_sum(exponent_, static_cast<long long>(digits_.size()) - 1);
    if (leading > 400) return std::numeric_limits<double>::infinity();
    if (leading < -400) return 0.0;
    const std::string text = digits_ + "e" + std::to_string(exponent_);
    double magnitude = 0.0;
    const std::from_chars_result converted =
        std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (converted.ec == std::errc::result_out_of_range) {
      magnitude = leading >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return magnitude;
  }

 private:
  static constexpr std::size_t KEPT = 800;
  std::string digits_;
  long long exponent_ = 0;
  bool dropped_nonzero_ = false;
};

}  // namespace

int AnswerReader::peek(std::size_t ahead) {
  while (pending_.size() - next_ <= ahead) {
    const int c = in_.rdbuf()->sbumpc();
    if (c == END_OF_TEXT) return c;
    pending_.push_back(static_cast<char>(c));
  }
  return static_cast<unsigned char>(pending_[next_ + ahead]);
}

void AnswerReader::consume(std::size_t count) {
  next_ += count;
  if (next_ == pending_.size()) {  // nothing left to look at: start the buffer afresh
    pending_.clear();
    next_ = 0;
  }
}

bool AnswerReader::skip_white_space() {
  while (is_white_space(peek())) consume();
  return peek() != END_OF_TEXT;
}

bool AnswerReader::read_real(double& target) {
  if (!skip_white_space()) return false;
  // Step 1: whether a number starts here, looking no further than its first digit.
  const std::size_t sign = (peek() == '+' || peek() == '-') ? 1 : 0;
  if (!is_digit(peek(sign)) && !(peek(sign) == '.' && is_digit(peek(sign + 1)))) return false;
  const bool negative = peek() == '-';
  consume(sign);

  // Step 2: the digits, before and after the point, as they come.
  DecimalDigits digits;
  for (; is_digit(peek()); consume()) digits.add(static_cast<char>(peek()), false);
  if (peek() == '.') {
    consume();
    for (; is_digit(peek()); consume()) digits.add(static_cast<char>(peek()), true);
  }

  // Step 3: an exponent, only where a digit follows the e and its sign.
  if (peek() == 'e' || peek() == 'E') {
    const std::size_t exponent_sign = (peek(1) == '+' || peek(1) == '-') ? 1 : 0;
    if (is_digit(peek(1 + exponent_sign))) {
      const bool exponent_negative = peek(1) == '-';
      consume(1 + exponent_sign);
      long long written = 0;
      for (; is_digit(peek()); consume()) {
        written = std::min(SATURATED, written * 10 + (peek() - '0'));
      }
      digits.add_exponent(exponent_negative ? -written : written);
    }
  }

  const double magnitude = digits.magnitude();
  target = negative ? -magnitude : magnitude;
  return true;
}

bool AnswerReader::read_integer(std::int32_t& target) {
  if (!skip_white_space()) return false;
  const std::size_t sign = (peek() == '+' || peek() == '-') ? 1 : 0;
  if (!is_digit(peek(sign))) return false;
  const bool negative = peek() == '-';
  consume(sign);
  constexpr long long LIMIT = 1LL << 31;  // saturate here; the clamp below picks the bound
  long long magnitude = 0;
  for (; is_digit(peek()); consume()) magnitude = std::min(LIMIT, magnitude * 10 + (peek() - '0'));
  const long long value = negative ? -magnitude : magnitude;
  target = static_cast<std::int32_t>(
      std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                            std::numeric_limits<std::int32_t>::max()));
  return true;
}

std::string AnswerReader::next_word(std::size_t limit) {
  std::string word;
  if (!skip_white_space()) return word;
  for (int c = peek(); word.size() < limit && c != END_OF_TEXT && !is_white_space(c);
       c = peek(word.size())) {
    word += static_cast<char>(c);
  }
  return word;
}

bool AnswerReader::at_word_end() {
  const int c = peek();
  return c == END_OF_TEXT || is_white_space(c);
}

bool AnswerReader::read_word(std::string& target, std::uint64_t& length) {
  if (!skip_white_space()) return false;
  target.clear();
  length = 0;
  for (int c = peek(); c != END_OF_TEXT && !is_white_space(c); c = peek()) {
    if (target.size() < longest_word_) target += static_cast<char>(c);
    ++length;
    consume();
  }
  return true;
}

}  // namespace quodrel
