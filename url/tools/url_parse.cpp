// url-parse: reads JSON lines {"input": "...", "base": "..." | null} from stdin and writes one
// JSON line per input with the URL's getters, or {"failure": true}. A request may also carry
// "set": "<attribute>" and "value": "..." to run that URL API setter before the getters.
//
// The JSON reader only handles what that format needs (objects of string or null values), and
// decodes a lone UTF-16 surrogate escape to U+FFFD, as a browser's USVString conversion would.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "text.hpp"
#include "url/url.hpp"
#include "url_fields.hpp"

namespace {

using url::detail::append_utf8;

// A single forward cursor over one request line. Each token method skips whitespace first and
// advances only when the expected token is there. The one exception is the surrogate look-ahead in
// string(), which restores the cursor by hand.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  void skip_space() {
    while (i_ < s_.size() &&
           (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) {
      ++i_;
    }
  }
  bool eat(char c) {
    skip_space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // Matches by prefix only, so "nullx" consumes "null". The leftover "x" then makes the caller's
  // next ',' or '}' check fail.
  bool eat_word(std::string_view w) {
    skip_space();
    if (s_.substr(i_, w.size()) != w)
      return false;
    i_ += w.size();
    return true;
  }
  bool at_end() {
    skip_space();
    return i_ == s_.size();
  }

  // Reads a JSON string; false when malformed.
  bool string(std::string& out) {
    out.clear();
    if (!eat('"'))
      return false;
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      if (c == '"')
        return true;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (i_ >= s_.size())
        return false;
      const char e = s_[i_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out.push_back(e);
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          std::optional<char32_t> unit = hex4();
          if (!unit)
            return false;
          char32_t cp = *unit;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            const std::size_t save = i_;
            std::optional<char32_t> low;
            if (s_.substr(i_, 2) == "\\u") {
              i_ += 2;
              low = hex4();
            }
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
            } else {
              i_ = save;
              cp = 0xFFFD;
            }
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

 private:
  // Reads exactly four hex digits of either case, so "00e9" becomes 0xE9. It consumes characters
  // even when it fails, so callers either abort or rewind.
  std::optional<char32_t> hex4() {
    if (i_ + 4 > s_.size())
      return std::nullopt;
    char32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= static_cast<char32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= static_cast<char32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= static_cast<char32_t>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return v;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// A missing or null "set" means no setter. The value stays empty unless "value" is given.
struct Request {
  std::string input;
  std::optional<std::string> base;
  std::optional<std::string> setter;
  std::string value;
};

// Unknown keys are ignored, and for a repeated key the last one wins. An empty object, a null
// input or a null value makes the request invalid. A null base counts the same as no base.
std::optional<Request> read_request(std::string_view line) {
  Reader r(line);
  Request req;
  bool have_input = false;
  if (!r.eat('{'))
    return std::nullopt;
  if (r.eat('}'))
    return std::nullopt;
  std::string key, value;
  do {
    if (!r.string(key) || !r.eat(':'))
      return std::nullopt;
    std::optional<std::string> v;
    if (r.eat_word("null")) {
      v = std::nullopt;
    } else if (r.string(value)) {
      v = value;
    } else {
      return std::nullopt;
    }
    if (key == "input") {
      if (!v)
        return std::nullopt;
      req.input = *v;
      have_input = true;
    } else if (key == "base") {
      req.base = v;
    } else if (key == "set") {
      req.setter = v;
    } else if (key == "value") {
      if (!v)
        return std::nullopt;
      req.value = *v;
    }
  } while (r.eat(','));
  // at_end rejects any text after the closing brace. have_input rejects objects that never named
  // "input".
  if (!r.eat('}') || !r.at_end() || !have_input)
    return std::nullopt;
  return req;
}

void write_string(std::string& out, std::string_view s) {
  constexpr char HEX[] = "0123456789abcdef";
  out.push_back('"');
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20) {
      out += "\\u00";
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
}

void write_field(std::string& out, std::string_view name, std::string_view value, bool first) {
  if (!first)
    out.push_back(',');
  write_string(out, name);
  out.push_back(':');
  write_string(out, value);
}

}  // namespace

// Each input line produces exactly one output line: an error object, a failure object, or all
// getters.
int main() {
  std::ios::sync_with_stdio(false);
  std::string line, out;
  while (std::getline(std::cin, line)) {
    out.clear();
    std::optional<Request> req = read_request(line);
    if (!req) {
      out = "{\"error\":\"bad request\"}";
    } else {
      std::optional<url::Url> base;
      std::optional<url::Url> result;
      bool base_ok = true;
      // When a base is given but fails to parse, the input is never parsed and the reply is
      // {"failure":true}.
      if (req->base) {
        base = url::parse(*req->base);
        base_ok = base.has_value();
      }
      if (base_ok)
        result = url::parse(req->input, base ? &*base : nullptr);
      const url::fields::Setter* setter =
          req->setter ? url::fields::find_setter(*req->setter) : nullptr;
      // An unknown setter name is reported only for a URL that parsed. A failed parse reports
      // failure whatever setter was named.
      if (result && req->setter && setter == nullptr) {
        out = "{\"error\":\"unknown setter\"}";
      } else if (!result) {
        out = "{\"failure\":true}";
      } else {
        // The setter runs before any getter is read, so every field shows the state after setting.
        if (setter != nullptr)
          setter->write(*result, req->value);
        out.push_back('{');
        // Fields come out in GETTERS order. The comma is left off only for the entry whose address
        // is the array's first.
        for (const auto& getter : url::fields::GETTERS) {
          write_field(out, getter.name, getter.read(*result),
                      &getter == url::fields::GETTERS.begin());
        }
        out.push_back('}');
      }
    }
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Flush whenever the next read could block, so an interactive caller sees each answer.
    if (std::cin.rdbuf()->in_avail() <= 0)
      std::fflush(stdout);
  }
  // This final flush covers output still buffered when stdin reaches end of file.
  std::fflush(stdout);
  return 0;
}
