// The basic URL parser, the URL serializer and the pathname setter.
// https://url.spec.whatwg.org/#concept-basic-url-parser
#include "url/url.h"

#include <cstddef>
#include <utility>

#include "text/ascii.h"
#include "text/utf8.h"
#include "url/percent_encoding.h"

namespace connector::url {

namespace {

// https://url.spec.whatwg.org/#scheme-start-state and the states after it
enum class State {
  SCHEME_START,
  SCHEME,
  NO_SCHEME,
  SPECIAL_RELATIVE_OR_AUTHORITY,
  PATH_OR_AUTHORITY,
  RELATIVE,
  RELATIVE_SLASH,
  SPECIAL_AUTHORITY_SLASHES,
  SPECIAL_AUTHORITY_IGNORE_SLASHES,
  AUTHORITY,
  HOST,
  PORT,
  FILE,
  FILE_SLASH,
  FILE_HOST,
  PATH_START,
  PATH,
  OPAQUE_PATH,
  QUERY,
  FRAGMENT,
};

// The EOF code point; every other value of c is a byte of the UTF-8 input.
constexpr int END_OF_INPUT = -1;

// https://url.spec.whatwg.org/#special-scheme
bool is_special_scheme(std::string_view scheme) {
  return scheme == "ftp" || scheme == "file" || scheme == "http" || scheme == "https" ||
         scheme == "ws" || scheme == "wss";
}

// https://url.spec.whatwg.org/#default-port
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "ftp") return 21;
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return std::nullopt;
}

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool is_ascii_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && text::is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::string_view s) {
  // "its length is greater than or equal to 2; its first two code points are a Windows drive
  // letter; its length is 2 or its third code point is U+002F (/), U+005C (\), U+003F (?), or
  // U+0023 (#)."
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_segment(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'e' || s[2] == 'E'));
}

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_segment(std::string_view s) {
  auto is_dot = [](std::string_view part) { return is_single_dot_segment(part); };
  if (s == "..") return true;
  if (s.size() == 4)
    return (s[0] == '.' && is_dot(s.substr(1))) || (is_dot(s.substr(0, 3)) && s[3] == '.');
  return s.size() == 6 && is_dot(s.substr(0, 3)) && is_dot(s.substr(3));
}

std::vector<std::string>& path_segments(Url& url) {
  return std::get<std::vector<std::string>>(url.path);
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void shorten_path(Url& url) {
  auto& path = path_segments(url);
  // "If url's scheme is "file", path's size is 1, and path[0] is a normalized Windows drive
  // letter, then return."
  if (url.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
    return;
  }
  if (!path.empty()) path.pop_back();
}

// What the input is parsed into: a new URL, or the URL a setter changes.
enum class InputFor { NEW_URL, SETTER };

// Removes every tab and newline and, when parsing a new URL, leading and trailing C0 controls and
// spaces. Input that is not valid UTF-8 is first decoded with replacement characters, as a scalar
// value string would be.
std::string prepare_input(std::string_view input, InputFor target) {
  // "If url is not given: ... Remove any leading and trailing C0 control or space from input."
  const bool is_new_url = target == InputFor::NEW_URL;
  while (is_new_url && !input.empty() && is_c0_control_or_space(input.front())) {
    input.remove_prefix(1);
  }
  while (is_new_url && !input.empty() && is_c0_control_or_space(input.back())) {
    input.remove_suffix(1);
  }
  // "Remove all ASCII tab or newline from input."
  std::string text =
      text::is_valid_utf8(input) ? std::string(input) : text::utf8_with_replacement(input);
  std::erase_if(text, is_ascii_tab_or_newline);
  return text;
}

// One run of the basic URL parser. Only the pathname setter passes a state override, and it
// passes the path start state, so the override steps of the other states are left out.
class BasicUrlParser {
 public:
  BasicUrlParser(std::string input, const Url* base, Url& url, std::optional<State> state_override)
      : input_(std::move(input)),
        base_(base),
        url_(url),
        state_override_(state_override),
        state_(state_override.value_or(State::SCHEME_START)) {}

  // Fails with the name of the validation error that ended the parse.
  [[nodiscard]] std::expected<void, std::string> run();

 private:
  [[nodiscard]] int c() const {
    if (pointer_ < 0 || pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) return END_OF_INPUT;
    return static_cast<unsigned char>(input_[static_cast<size_t>(pointer_)]);
  }
  // The substring after the pointer.
  [[nodiscard]] std::string_view remaining() const {
    const auto next = static_cast<size_t>(pointer_ + 1);
    return next < input_.size() ? std::string_view(input_).substr(next) : std::string_view();
  }
  // The substring from the pointer to the end.
  [[nodiscard]] std::string_view rest_from_pointer() const {
    const auto at = static_cast<size_t>(pointer_);
    return at < input_.size() ? std::string_view(input_).substr(at) : std::string_view();
  }
  [[nodiscard]] bool url_is_special() const { return is_special_scheme(url_.scheme); }

  std::string input_;
  const Url* base_;
  Url& url_;
  std::optional<State> state_override_;
  State state_;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::ptrdiff_t pointer_ = 0;
};

std::expected<void, std::string> BasicUrlParser::run() {
  for (;; ++pointer_) {
    const int c = this->c();
    switch (state_) {
      case State::SCHEME_START:
        // "If c is an ASCII alpha, append c, lowercased, to buffer, and set state to scheme
        // state."
        if (c != END_OF_INPUT && text::is_ascii_alpha(static_cast<char>(c))) {
          buffer_.push_back(text::ascii_lower(static_cast<char>(c)));
          state_ = State::SCHEME;
        } else {
          // "Otherwise, if state override is not given, set state to no scheme state and
          // decrease pointer by 1."
          state_ = State::NO_SCHEME;
          --pointer_;
        }
        break;

      case State::SCHEME:
        // "If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.), append c,
        // lowercased, to buffer."
        if (c != END_OF_INPUT && (text::is_ascii_alphanumeric(static_cast<char>(c)) || c == '+' ||
                                  c == '-' || c == '.')) {
          buffer_.push_back(text::ascii_lower(static_cast<char>(c)));
        } else if (c == ':') {
          url_.scheme = std::move(buffer_);
          buffer_.clear();
          if (url_.scheme == "file") {
            // "If url's scheme is "file", then: ... Set state to file state."
            state_ = State::FILE;
          } else if (url_is_special() && base_ != nullptr && base_->scheme == url_.scheme) {
            // "Otherwise, if url is special, base is non-null, and base's scheme is url's
            // scheme: ... set state to special relative or authority state."
            state_ = State::SPECIAL_RELATIVE_OR_AUTHORITY;
          } else if (url_is_special()) {
            // "Otherwise, if url is special, set state to special authority slashes state."
            state_ = State::SPECIAL_AUTHORITY_SLASHES;
          } else if (!remaining().empty() && remaining().front() == '/') {
            // "Otherwise, if remaining starts with an U+002F (/), set state to path or
            // authority state and increase pointer by 1."
            state_ = State::PATH_OR_AUTHORITY;
            ++pointer_;
          } else {
            // "Otherwise, set url's path to the empty string and set state to opaque path
            // state."
            url_.path = OpaquePath{};
            state_ = State::OPAQUE_PATH;
          }
        } else {
          // "Otherwise, if state override is not given, set buffer to the empty string, state
          // to no scheme state, and start over (from the first code point in input)."
          buffer_.clear();
          state_ = State::NO_SCHEME;
          pointer_ = -1;
        }
        break;

      case State::NO_SCHEME:
        // "If base is null, or base has an opaque path and c is not U+0023 (#),
        // missing-scheme-non-relative-URL validation error, return failure."
        if (base_ == nullptr || (has_opaque_path(*base_) && c != '#')) {
          return std::unexpected("missing-scheme-non-relative-URL");
        }
        if (has_opaque_path(*base_) && c == '#') {
          // "Otherwise, if base has an opaque path and c is U+0023 (#), set url's scheme to
          // base's scheme, url's path to base's path, url's query to base's query, url's
          // fragment to the empty string, and set state to fragment state."
          url_.scheme = base_->scheme;
          url_.path = base_->path;
          url_.query = base_->query;
          url_.fragment = std::string();
          state_ = State::FRAGMENT;
        } else if (base_->scheme != "file") {
          state_ = State::RELATIVE;
          --pointer_;
        } else {
          state_ = State::FILE;
          --pointer_;
        }
        break;

      case State::SPECIAL_RELATIVE_OR_AUTHORITY:
        // "If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
        // authority ignore slashes state and increase pointer by 1."
        if (c == '/' && !remaining().empty() && remaining().front() == '/') {
          state_ = State::SPECIAL_AUTHORITY_IGNORE_SLASHES;
          ++pointer_;
        } else {
          state_ = State::RELATIVE;
          --pointer_;
        }
        break;

      case State::PATH_OR_AUTHORITY:
        if (c == '/') {
          state_ = State::AUTHORITY;
        } else {
          state_ = State::PATH;
          --pointer_;
        }
        break;

      case State::RELATIVE:
        url_.scheme = base_->scheme;
        if (c == '/') {
          state_ = State::RELATIVE_SLASH;
        } else if (url_is_special() && c == '\\') {
          // "Otherwise, if url is special and c is U+005C (\), invalid-reverse-solidus
          // validation error, set state to relative slash state."
          state_ = State::RELATIVE_SLASH;
        } else {
          // "Set url's username to base's username, url's password to base's password, url's
          // host to base's host, url's port to base's port, url's path to a clone of base's
          // path, and url's query to base's query."
          url_.username = base_->username;
          url_.password = base_->password;
          url_.host = base_->host;
          url_.port = base_->port;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query = std::string();
            state_ = State::QUERY;
          } else if (c == '#') {
            url_.fragment = std::string();
            state_ = State::FRAGMENT;
          } else if (c != END_OF_INPUT) {
            // "Otherwise, if c is not the EOF code point: Set url's query to null. Shorten
            // url's path. Set state to path state and decrease pointer by 1."
            url_.query.reset();
            shorten_path(url_);
            state_ = State::PATH;
            --pointer_;
          }
        }
        break;

      case State::RELATIVE_SLASH:
        // "If url is special and c is U+002F (/) or U+005C (\), then: ... Set state to special
        // authority ignore slashes state."
        if (url_is_special() && (c == '/' || c == '\\')) {
          state_ = State::SPECIAL_AUTHORITY_IGNORE_SLASHES;
        } else if (c == '/') {
          state_ = State::AUTHORITY;
        } else {
          // "Otherwise, set url's username to base's username, url's password to base's
          // password, url's host to base's host, url's port to base's port, state to path
          // state, and then, decrease pointer by 1."
          url_.username = base_->username;
          url_.password = base_->password;
          url_.host = base_->host;
          url_.port = base_->port;
          state_ = State::PATH;
          --pointer_;
        }
        break;

      case State::SPECIAL_AUTHORITY_SLASHES:
        // "If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
        // authority ignore slashes state and increase pointer by 1."
        if (c == '/' && !remaining().empty() && remaining().front() == '/') {
          ++pointer_;
        } else {
          --pointer_;
        }
        state_ = State::SPECIAL_AUTHORITY_IGNORE_SLASHES;
        break;

      case State::SPECIAL_AUTHORITY_IGNORE_SLASHES:
        // "If c is neither U+002F (/) nor U+005C (\), then set state to authority state and
        // decrease pointer by 1. Otherwise, special-scheme-missing-following-solidus
        // validation error."
        if (c != '/' && c != '\\') {
          state_ = State::AUTHORITY;
          --pointer_;
        }
        break;

      case State::AUTHORITY:
        if (c == '@') {
          // "If atSignSeen is true, then prepend "%40" to buffer."
          if (at_sign_seen_) buffer_.insert(0, "%40");
          at_sign_seen_ = true;
          for (char code_point : buffer_) {
            // "If codePoint is U+003A (:) and passwordTokenSeen is false, then set
            // passwordTokenSeen to true and continue."
            if (code_point == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            // "Let encodedCodePoints be the result of running UTF-8 percent-encode codePoint
            // using the userinfo percent-encode set. If passwordTokenSeen is true, then append
            // encodedCodePoints to url's password. Otherwise, append encodedCodePoints to
            // url's username."
            std::string& target = password_token_seen_ ? url_.password : url_.username;
            if (is_in_encode_set(static_cast<unsigned char>(code_point), EncodeSet::USERINFO)) {
              percent_encode_byte(static_cast<unsigned char>(code_point), target);
            } else {
              target.push_back(code_point);
            }
          }
          buffer_.clear();
        } else if (c == END_OF_INPUT || c == '/' || c == '?' || c == '#' ||
                   (url_is_special() && c == '\\')) {
          // "If atSignSeen is true and buffer is the empty string, host-missing validation
          // error, return failure."
          if (at_sign_seen_ && buffer_.empty()) return std::unexpected("host-missing");
          // "Decrease pointer by buffer's code point length + 1, set buffer to the empty
          // string, and set state to host state."
          pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::HOST;
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        break;

      case State::HOST:
        // "Otherwise, if c is U+003A (:) and insideBrackets is false, then:"
        if (c == ':' && !inside_brackets_) {
          // "If buffer is the empty string, host-missing validation error, return failure."
          if (buffer_.empty()) return std::unexpected("host-missing");
          // "Let host be the result of host parsing buffer with url is not special."
          auto host = parse_host(buffer_, !url_is_special());
          if (!host) return std::unexpected(host.error());
          url_.host = std::move(*host);
          buffer_.clear();
          state_ = State::PORT;
        } else if (c == END_OF_INPUT || c == '/' || c == '?' || c == '#' ||
                   (url_is_special() && c == '\\')) {
          --pointer_;
          // "If url is special and buffer is the empty string, host-missing validation error,
          // return failure."
          if (url_is_special() && buffer_.empty()) return std::unexpected("host-missing");
          auto host = parse_host(buffer_, !url_is_special());
          if (!host) return std::unexpected(host.error());
          url_.host = std::move(*host);
          buffer_.clear();
          state_ = State::PATH_START;
        } else {
          // "If c is U+005B ([), then set insideBrackets to true. If c is U+005D (]), then set
          // insideBrackets to false. Append c to buffer."
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_.push_back(static_cast<char>(c));
        }
        break;

      case State::PORT:
        if (c != END_OF_INPUT && text::is_ascii_digit(static_cast<char>(c))) {
          buffer_.push_back(static_cast<char>(c));
        } else if (c == END_OF_INPUT || c == '/' || c == '?' || c == '#' ||
                   (url_is_special() && c == '\\')) {
          if (!buffer_.empty()) {
            // "Let port be the mathematical integer value that is represented by buffer in
            // radix-10 using ASCII digits for digits with values 0 through 9. If port is
            // greater than 2^16 − 1, port-out-of-range validation error, return failure."
            unsigned long port = 0;
            for (char digit : buffer_) {
              port = port * 10 + static_cast<unsigned long>(digit - '0');
              if (port > 0xFFFF) return std::unexpected("port-out-of-range");
            }
            // "Set url's port to null, if port is url's scheme's default port; otherwise to
            // port."
            if (default_port(url_.scheme) == port) {
              url_.port.reset();
            } else {
              url_.port = static_cast<std::uint16_t>(port);
            }
            buffer_.clear();
          }
          state_ = State::PATH_START;
          --pointer_;
        } else {
          return std::unexpected("port-invalid");
        }
        break;

      case State::FILE:
        url_.scheme = "file";
        url_.host = EmptyHost{};
        if (c == '/' || c == '\\') {
          state_ = State::FILE_SLASH;
        } else if (base_ != nullptr && base_->scheme == "file") {
          // "Set url's host to base's host, url's path to a clone of base's path, and url's
          // query to base's query."
          url_.host = base_->host;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c == '?') {
            url_.query = std::string();
            state_ = State::QUERY;
          } else if (c == '#') {
            url_.fragment = std::string();
            state_ = State::FRAGMENT;
          } else if (c != END_OF_INPUT) {
            url_.query.reset();
            // "If the code point substring from pointer to the end of input does not start
            // with a Windows drive letter, then shorten url's path. Otherwise: ... Set url's
            // path to « »."
            if (!starts_with_windows_drive_letter(rest_from_pointer())) {
              shorten_path(url_);
            } else {
              url_.path = std::vector<std::string>();
            }
            state_ = State::PATH;
            --pointer_;
          }
        } else {
          state_ = State::PATH;
          --pointer_;
        }
        break;

      case State::FILE_SLASH:
        if (c == '/' || c == '\\') {
          state_ = State::FILE_HOST;
        } else {
          if (base_ != nullptr && base_->scheme == "file") {
            url_.host = base_->host;
            // "If the code point substring from pointer to the end of input does not start
            // with a Windows drive letter and base's path[0] is a normalized Windows drive
            // letter, then append base's path[0] to url's path."
            const auto* base_path = std::get_if<std::vector<std::string>>(&base_->path);
            if (!starts_with_windows_drive_letter(rest_from_pointer()) && base_path != nullptr &&
                !base_path->empty() && is_normalized_windows_drive_letter(base_path->front())) {
              path_segments(url_).push_back(base_path->front());
            }
          }
          state_ = State::PATH;
          --pointer_;
        }
        break;

      case State::FILE_HOST:
        if (c == END_OF_INPUT || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (is_windows_drive_letter(buffer_)) {
            // "If state override is not given and buffer is a Windows drive letter,
            // file-invalid-Windows-drive-letter-host validation error, set state to path
            // state." The buffer is kept: the path state takes it as the drive letter.
            state_ = State::PATH;
          } else if (buffer_.empty()) {
            url_.host = EmptyHost{};
            state_ = State::PATH_START;
          } else {
            auto host = parse_host(buffer_, !url_is_special());
            if (!host) return std::unexpected(host.error());
            // "If host is "localhost", then set host to the empty string."
            if (const auto* domain = std::get_if<Domain>(&*host);
                domain != nullptr && domain->name == "localhost") {
              *host = EmptyHost{};
            }
            url_.host = std::move(*host);
            buffer_.clear();
            state_ = State::PATH_START;
          }
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        break;

      case State::PATH_START:
        if (url_is_special()) {
          // "If url is special, then: If c is U+005C (\), invalid-reverse-solidus validation
          // error. Set state to path state. If c is neither U+002F (/) nor U+005C (\), then
          // decrease pointer by 1."
          state_ = State::PATH;
          if (c != '/' && c != '\\') --pointer_;
        } else if (!state_override_ && c == '?') {
          url_.query = std::string();
          state_ = State::QUERY;
        } else if (!state_override_ && c == '#') {
          url_.fragment = std::string();
          state_ = State::FRAGMENT;
        } else if (c != END_OF_INPUT) {
          // "Otherwise, if c is not the EOF code point: Set state to path state. If c is not
          // U+002F (/), then decrease pointer by 1."
          state_ = State::PATH;
          if (c != '/') --pointer_;
        } else if (state_override_ && !url_.host) {
          // "Otherwise, if state override is given and url's host is null, append the empty
          // string to url's path."
          path_segments(url_).emplace_back();
        }
        break;

      case State::PATH: {
        const bool is_slash = c == '/' || (url_is_special() && c == '\\');
        // "If one of the following is true: c is the EOF code point or U+002F (/); url is
        // special and c is U+005C (\); state override is not given and c is U+003F (?) or
        // U+0023 (#)"
        if (c == END_OF_INPUT || is_slash || (!state_override_ && (c == '?' || c == '#'))) {
          auto& path = path_segments(url_);
          if (is_double_dot_segment(buffer_)) {
            // "If buffer is a double-dot URL path segment, then: Shorten url's path. If
            // neither c is U+002F (/), nor url is special and c is U+005C (\), append the
            // empty string to url's path."
            shorten_path(url_);
            if (!is_slash) path.emplace_back();
          } else if (is_single_dot_segment(buffer_) && !is_slash) {
            // "Otherwise, if buffer is a single-dot URL path segment and if neither c is
            // U+002F (/), nor url is special and c is U+005C (\), append the empty string to
            // url's path."
            path.emplace_back();
          } else if (!is_single_dot_segment(buffer_)) {
            // "If url's scheme is "file", url's path is empty, and buffer is a Windows drive
            // letter, then replace the second code point in buffer with U+003A (:)."
            if (url_.scheme == "file" && path.empty() && is_windows_drive_letter(buffer_)) {
              buffer_[1] = ':';
            }
            path.push_back(std::move(buffer_));
          }
          buffer_.clear();
          if (c == '?') {
            url_.query = std::string();
            state_ = State::QUERY;
          }
          if (c == '#') {
            url_.fragment = std::string();
            state_ = State::FRAGMENT;
          }
        } else {
          // "UTF-8 percent-encode c using the path percent-encode set and append the result to
          // buffer."
          if (is_in_encode_set(static_cast<unsigned char>(c), EncodeSet::PATH)) {
            percent_encode_byte(static_cast<unsigned char>(c), buffer_);
          } else {
            buffer_.push_back(static_cast<char>(c));
          }
        }
        break;
      }

      case State::OPAQUE_PATH: {
        auto& path = std::get<OpaquePath>(url_.path).value;
        if (c == '?') {
          url_.query = std::string();
          state_ = State::QUERY;
        } else if (c == '#') {
          url_.fragment = std::string();
          state_ = State::FRAGMENT;
        } else if (c == ' ') {
          // "If remaining starts with U+003F (?) or U+0023 (#), then append "%20" to url's
          // path. Otherwise, append U+0020 SPACE to url's path."
          const std::string_view rest = remaining();
          if (!rest.empty() && (rest.front() == '?' || rest.front() == '#')) {
            path += "%20";
          } else {
            path.push_back(' ');
          }
        } else if (c != END_OF_INPUT) {
          // "UTF-8 percent-encode c using the C0 control percent-encode set and append the
          // result to url's path."
          if (is_in_encode_set(static_cast<unsigned char>(c), EncodeSet::C0_CONTROL)) {
            percent_encode_byte(static_cast<unsigned char>(c), path);
          } else {
            path.push_back(static_cast<char>(c));
          }
        }
        break;
      }

      case State::QUERY:
        // "If one of the following is true: state override is not given and c is U+0023 (#);
        // c is the EOF code point"
        if (c == '#' || c == END_OF_INPUT) {
          // "Let queryPercentEncodeSet be the special-query percent-encode set if url is
          // special; otherwise the query percent-encode set. Percent-encode after encoding,
          // with encoding, buffer, and queryPercentEncodeSet, and append the result to url's
          // query."
          const EncodeSet set = url_is_special() ? EncodeSet::SPECIAL_QUERY : EncodeSet::QUERY;
          *url_.query += utf8_percent_encode(buffer_, set);
          buffer_.clear();
          if (c == '#') {
            url_.fragment = std::string();
            state_ = State::FRAGMENT;
          }
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        break;

      case State::FRAGMENT:
        // "If c is not the EOF code point: ... UTF-8 percent-encode c using the fragment
        // percent-encode set and append the result to url's fragment."
        if (c != END_OF_INPUT) {
          if (is_in_encode_set(static_cast<unsigned char>(c), EncodeSet::FRAGMENT)) {
            percent_encode_byte(static_cast<unsigned char>(c), *url_.fragment);
          } else {
            url_.fragment->push_back(static_cast<char>(c));
          }
        }
        break;
    }
    // "If after a run pointer points to the EOF code point, go to the next step. Otherwise,
    // increase pointer by 1 and continue with the state machine."
    if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) return {};
  }
}

}  // namespace

bool is_special(const Url& url) { return is_special_scheme(url.scheme); }

bool includes_credentials(const Url& url) { return !url.username.empty() || !url.password.empty(); }

bool has_opaque_path(const Url& url) { return std::holds_alternative<OpaquePath>(url.path); }

std::expected<Url, std::string> parse_url(std::string_view input, const Url* base) {
  Url url;
  BasicUrlParser parser(prepare_input(input, InputFor::NEW_URL), base, url, std::nullopt);
  if (auto ran = parser.run(); !ran) return std::unexpected(ran.error());
  return url;
}

std::string serialize_path(const Url& url) {
  if (const auto* opaque = std::get_if<OpaquePath>(&url.path)) return opaque->value;
  std::string output;
  for (const std::string& segment : std::get<std::vector<std::string>>(url.path)) {
    output.push_back('/');
    output += segment;
  }
  return output;
}

std::string serialize_url(const Url& url, bool exclude_fragment) {
  std::string output = url.scheme + ":";
  if (url.host) {
    output += "//";
    // "If url includes credentials, then: Append url's username to output. If url's password
    // is not the empty string, then append U+003A (:), followed by url's password, to output.
    // Append U+0040 (@) to output."
    if (includes_credentials(url)) {
      output += url.username;
      if (!url.password.empty()) output += ":" + url.password;
      output.push_back('@');
    }
    output += serialize_host(*url.host);
    if (url.port) output += ":" + std::to_string(*url.port);
  }
  // "If url's host is null, url does not have an opaque path, url's path's size is greater than
  // 1, and url's path[0] is the empty string, then append U+002F (/) followed by U+002E (.) to
  // output."
  if (!url.host) {
    const auto* segments = std::get_if<std::vector<std::string>>(&url.path);
    if (segments != nullptr && segments->size() > 1 && segments->front().empty()) output += "/.";
  }
  output += serialize_path(url);
  if (url.query) output += "?" + *url.query;
  if (!exclude_fragment && url.fragment) output += "#" + *url.fragment;
  return output;
}

void set_pathname(Url& url, std::string_view value) {
  // "If this's URL has an opaque path, then return."
  if (has_opaque_path(url)) return;
  // "Empty this's URL's path. Basic URL parse the given value with this's URL as url and path
  // start state as state override." That parse cannot fail: the path states never return
  // failure.
  Url updated = url;
  updated.path = std::vector<std::string>();
  BasicUrlParser parser(prepare_input(value, InputFor::SETTER), nullptr, updated,
                        State::PATH_START);
  if (parser.run()) url = std::move(updated);
}

}  // namespace connector::url
