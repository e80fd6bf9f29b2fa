// Host parsing and serialisation.
// https://url.spec.whatwg.org/#host-parsing
#include "url/host.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "text/ascii.h"
#include "text/utf8.h"
#include "url/idna.h"
#include "url/percent_encoding.h"

namespace connector::url {

namespace {

std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

// Values above 2^32 cannot make a valid address; they saturate here so that no text overflows.
constexpr std::uint64_t IPV4_NUMBER_LIMIT = std::uint64_t{1} << 33;

// Returns the number, or nothing on failure; the validation error the standard pairs with the
// number is of no use here.
// https://url.spec.whatwg.org/#ipv4-number-parser
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // "If input is the empty string, then return failure."
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  // "If input contains at least two code points and the first two code points are either "0X"
  // or "0x", then: ... Remove the first two code points from input. Set R to 16."
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // "Otherwise, if input contains at least two code points and the first code point is U+0030
    // (0), then: ... Remove the first code point from input. Set R to 8."
    input.remove_prefix(1);
    radix = 8;
  }
  // "If input is the empty string, then return (0, true)."
  if (input.empty()) return 0;
  std::uint64_t output = 0;
  for (char c : input) {
    const int digit = text::hex_digit_value(c);
    // "If input contains a code point that is not a radix-R digit, then return failure."
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    output = output * radix + static_cast<unsigned>(digit);
    if (output > IPV4_NUMBER_LIMIT) output = IPV4_NUMBER_LIMIT;
  }
  return output;
}

}  // namespace

std::expected<Host, std::string> parse_host(std::string_view input, bool is_opaque) {
  // "If input starts with U+005B ([), then: If input does not end with U+005D (]),
  // IPv6-unclosed validation error, return failure. Return the result of IPv6 parsing input
  // with its leading U+005B ([) and trailing U+005D (]) removed."
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::unexpected("IPv6-unclosed");
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    return *address;
  }
  // "If isOpaque is true, then return the result of opaque-host parsing input."
  if (is_opaque) return parse_opaque_host(input);
  // "Let domain be the result of running UTF-8 decode without BOM on the percent-decoding of
  // input."
  const std::string domain = text::utf8_with_replacement(percent_decode(input));
  // "Let asciiDomain be the result of running domain to ASCII with domain and false."
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return std::unexpected(ascii_domain.error());
  // "If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain."
  if (ends_in_a_number(*ascii_domain)) {
    auto address = parse_ipv4(*ascii_domain);
    if (!address) return std::unexpected(address.error());
    return *address;
  }
  return Domain{std::move(*ascii_domain)};
}

std::expected<Host, std::string> parse_opaque_host(std::string_view input) {
  // "If input contains a forbidden host code point, host-invalid-code-point validation error,
  // return failure."
  for (char c : input) {
    if (is_forbidden_host_code_point(c)) return std::unexpected("host-invalid-code-point");
  }
  // "Return the result of running UTF-8 percent-encode on input using the C0 control
  // percent-encode set." The empty string is the empty host, not an opaque one.
  if (input.empty()) return EmptyHost{};
  return OpaqueHost{utf8_percent_encode(input, EncodeSet::C0_CONTROL)};
}

bool ends_in_a_number(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  // "If the last item in parts is the empty string, then: If parts's size is 1, return false.
  // Remove the last item from parts."
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // "If last is non-empty and contains only ASCII digits, then return true."
  if (!last.empty() && std::ranges::all_of(last, text::is_ascii_digit)) return true;
  // "If parsing last as an IPv4 number does not return failure, then return true."
  return parse_ipv4_number(last).has_value();
}

std::expected<Ipv4Address, std::string> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  // "If the last item in parts is the empty string, then: IPv4-empty-part validation error.
  // If parts's size is greater than 1, then remove the last item from parts."
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  // "If parts's size is greater than 4, IPv4-too-many-parts validation error, return failure."
  if (parts.size() > 4) return std::unexpected("IPv4-too-many-parts");
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    // "If result is failure, IPv4-non-numeric-part validation error, return failure."
    auto number = parse_ipv4_number(part);
    if (!number) return std::unexpected("IPv4-non-numeric-part");
    numbers.push_back(*number);
  }
  // "If any but the last item in numbers is greater than 255, then return failure."
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::unexpected("IPv4-out-of-range-part");
  }
  // "If the last item in numbers is greater than or equal to 256^(5 − numbers's size), then
  // return failure."
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::unexpected("IPv4-out-of-range-part");
  std::uint64_t ipv4 = numbers.back();
  for (size_t counter = 0; counter + 1 < numbers.size(); ++counter) {
    ipv4 += numbers[counter] << (8 * (3 - counter));
  }
  return Ipv4Address{static_cast<std::uint32_t>(ipv4)};
}

std::expected<Ipv6Address, std::string> parse_ipv6(std::string_view input) {
  Ipv6Address address;
  auto& pieces = address.pieces;
  size_t piece_index = 0;
  std::optional<size_t> compress;
  size_t pointer = 0;
  auto c = [&]() -> char { return pointer < input.size() ? input[pointer] : '\0'; };
  auto at_eof = [&] { return pointer >= input.size(); };

  // "If c is U+003A (:), then: If remaining does not start with U+003A (:),
  // IPv6-invalid-compression validation error, return failure. Increase pointer by 2.
  // Increase pieceIndex by 1 and then set compress to pieceIndex."
  if (!at_eof() && c() == ':') {
    if (input.size() < 2 || input[1] != ':') return std::unexpected("IPv6-invalid-compression");
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (!at_eof()) {
    // "If pieceIndex is 8, IPv6-too-many-pieces validation error, return failure."
    if (piece_index == 8) return std::unexpected("IPv6-too-many-pieces");
    // "If c is U+003A (:), then: If compress is non-null, IPv6-multiple-compression validation
    // error, return failure. Increase pointer and pieceIndex by 1, set compress to pieceIndex,
    // and then continue."
    if (c() == ':') {
      if (compress) return std::unexpected("IPv6-multiple-compression");
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    // "Let value and length be 0. While length is less than 4 and c is an ASCII hex digit, set
    // value to value × 0x10 + c interpreted as hexadecimal number, and increase pointer and
    // length by 1."
    unsigned value = 0;
    size_t length = 0;
    while (length < 4 && !at_eof() && text::is_ascii_hex_digit(c())) {
      value = value * 0x10 + static_cast<unsigned>(text::hex_digit_value(c()));
      ++pointer;
      ++length;
    }
    // "If c is U+002E (.), then:"
    if (!at_eof() && c() == '.') {
      // "If length is 0, IPv4-in-IPv6-invalid-code-point validation error, return failure."
      if (length == 0) return std::unexpected("IPv4-in-IPv6-invalid-code-point");
      pointer -= length;
      // "If pieceIndex is greater than 6, IPv4-in-IPv6-too-many-pieces validation error,
      // return failure."
      if (piece_index > 6) return std::unexpected("IPv4-in-IPv6-too-many-pieces");
      int numbers_seen = 0;
      while (!at_eof()) {
        std::optional<unsigned> ipv4_piece;
        // "If numbersSeen is greater than 0, then: If c is a U+002E (.) and numbersSeen is less
        // than 4, then increase pointer by 1. Otherwise, IPv4-in-IPv6-invalid-code-point
        // validation error, return failure."
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::unexpected("IPv4-in-IPv6-invalid-code-point");
          }
        }
        // "If c is not an ASCII digit, IPv4-in-IPv6-invalid-code-point validation error,
        // return failure."
        if (at_eof() || !text::is_ascii_digit(c())) {
          return std::unexpected("IPv4-in-IPv6-invalid-code-point");
        }
        while (!at_eof() && text::is_ascii_digit(c())) {
          const auto number = static_cast<unsigned>(c() - '0');
          // "Otherwise, if ipv4Piece is 0, IPv4-in-IPv6-invalid-code-point validation error,
          // return failure."
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::unexpected("IPv4-in-IPv6-invalid-code-point");
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          // "If ipv4Piece is greater than 255, IPv4-in-IPv6-out-of-range-part validation error,
          // return failure."
          if (*ipv4_piece > 255) return std::unexpected("IPv4-in-IPv6-out-of-range-part");
          ++pointer;
        }
        pieces[piece_index] = static_cast<std::uint16_t>(pieces[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        // "If numbersSeen is 2 or 4, then increase pieceIndex by 1."
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      // "If numbersSeen is not 4, IPv4-in-IPv6-too-few-parts validation error, return failure."
      if (numbers_seen != 4) return std::unexpected("IPv4-in-IPv6-too-few-parts");
      break;
    }
    // "Otherwise, if c is U+003A (:): Increase pointer by 1. If c is the EOF code point,
    // IPv6-invalid-code-point validation error, return failure."
    if (!at_eof() && c() == ':') {
      ++pointer;
      if (at_eof()) return std::unexpected("IPv6-invalid-code-point");
    } else if (!at_eof()) {
      // "Otherwise, if c is not the EOF code point, IPv6-invalid-code-point validation error,
      // return failure."
      return std::unexpected("IPv6-invalid-code-point");
    }
    pieces[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // "If compress is non-null, then: Let swaps be pieceIndex − compress. Set pieceIndex to 7.
  // While pieceIndex is not 0 and swaps is greater than 0, swap address[pieceIndex] with
  // address[compress + swaps − 1], and then decrease both pieceIndex and swaps by 1."
  if (compress) {
    size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(pieces[piece_index], pieces[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // "Otherwise, if compress is null and pieceIndex is not 8, IPv6-too-few-pieces validation
    // error, return failure."
    return std::unexpected("IPv6-too-few-pieces");
  }
  return address;
}

std::string serialize_ipv4(Ipv4Address address) {
  std::string output;
  for (int shift = 24; shift >= 0; shift -= 8) {
    output += std::to_string((address.value >> shift) & 0xFF);
    if (shift != 0) output.push_back('.');
  }
  return output;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  const auto& pieces = address.pieces;
  // "Let compress be an index to the first IPv6 piece in the first longest sequences of
  // address's IPv6 pieces that are 0. If there is no sequence of address's IPv6 pieces that
  // are 0 that is longer than 1, then set compress to null."
  std::optional<size_t> compress;
  size_t longest = 1;
  for (size_t i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < 8 && pieces[end] == 0) ++end;
    if (end - i > longest) {
      longest = end - i;
      compress = i;
    }
    i = end;
  }
  std::string output;
  bool ignore0 = false;
  for (size_t piece_index = 0; piece_index < 8; ++piece_index) {
    // "If ignore0 is true and address[pieceIndex] is 0, then continue. Otherwise, if ignore0 is
    // true, set ignore0 to false."
    if (ignore0 && pieces[piece_index] == 0) continue;
    ignore0 = false;
    // "If compress is pieceIndex, then: Let separator be "::" if pieceIndex is 0, and U+003A (:)
    // otherwise. Append separator to output. Set ignore0 to true and continue."
    if (compress == piece_index) {
      output += piece_index == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    // "Append address[pieceIndex], represented as the shortest possible lowercase hexadecimal
    // number, to output."
    const unsigned piece = pieces[piece_index];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        output.push_back(text::hex_digit(digit, text::HexCase::LOWER));
        started = true;
      }
    }
    if (piece_index != 7) output.push_back(':');
  }
  return output;
}

std::string serialize_host(const Host& host) {
  struct Visitor {
    std::string operator()(const Domain& domain) const { return domain.name; }
    std::string operator()(Ipv4Address address) const { return serialize_ipv4(address); }
    std::string operator()(const Ipv6Address& address) const {
      return "[" + serialize_ipv6(address) + "]";
    }
    std::string operator()(const OpaqueHost& host) const { return host.value; }
    std::string operator()(EmptyHost) const { return {}; }
  };
  return std::visit(Visitor{}, host);
}

}  // namespace connector::url
