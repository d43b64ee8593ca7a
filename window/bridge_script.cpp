/*
 * Builds the bootstrap script by filling the three placeholders in the embedded template.
 * render_host_array turns the host list into a JavaScript array literal, and replace_all performs
 * each substitution. fill_bridge_template chains three replace_all passes, each over the previous
 * pass's output. build_bridge_script supplies the embedded template, the internal host list and
 * this build's OS name.
 */
#include "window/bridge_script.hpp"

#include "config/platform.hpp"
#include "policy/internal_hosts.hpp"

namespace veskaro {

// An empty span yields "[]". A host written as a"b comes out as "a\"b". Only quote and backslash
// are escaped; any other byte is copied unchanged.
std::string render_host_array(std::span<const std::string_view> hosts) {
  std::string out = "[";
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (i != 0) {
      out += ',';
    }
    out += '"';
    for (const char c : hosts[i]) {
      if (c == '"' || c == '\\') {
        out += '\\';
      }
      out += c;
    }
    out += '"';
  }
  out += ']';
  return out;
}

std::string replace_all(std::string_view text, std::string_view placeholder,
                        std::string_view value) {
  if (placeholder.empty()) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  // `from` always moves past the end of the last match, so matches never overlap and inserted text
  // is not searched. For example, "_X_X_" with placeholder "X" and value "yy" gives "_yy_yy_".
  for (std::size_t at = text.find(placeholder); at != std::string_view::npos;
       at = text.find(placeholder, from)) {
    out.append(text.substr(from, at - from));
    out.append(value);
    from = at + placeholder.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string fill_bridge_template(std::string_view script_template,
                                 std::span<const std::string_view> hosts, std::string_view version,
                                 std::string_view os) {
  std::string script = replace_all(script_template, HOSTS_PLACEHOLDER, render_host_array(hosts));
  // This pass and the next scan the whole script, including host text inserted by the first pass.
  // A host containing "__VERSION__" would therefore be replaced here.
  script = replace_all(script, VERSION_PLACEHOLDER, version);
  return replace_all(script, OS_PLACEHOLDER, os);
}

std::string build_bridge_script(std::string_view version) {
  return fill_bridge_template(BRIDGE_SCRIPT, INTERNAL_HOSTS, version, OS_NAME);
}

}  // namespace veskaro
