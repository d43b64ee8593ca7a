// Reads one JSON request per line and answers each with one JSON line, for the differential
// test of the path operations:
//   {"style": "posix"|"windows", "op": "basename"|..., "args": ["..."], "cwd": "..."}
// The answer is the operation's result (a string or a boolean), or {"error": "..."} for a
// request it cannot read.
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/paths.hpp"

namespace {

using veskaro::shell::commands::PathStyle;

nlohmann::json answer(const nlohmann::json& request) {
  namespace c = veskaro::shell::commands;
  const auto* style_name =
      request.contains("style") ? request["style"].get_ptr<const std::string*>() : nullptr;
  const auto* op = request.contains("op") ? request["op"].get_ptr<const std::string*>() : nullptr;
  if (style_name == nullptr || op == nullptr || !request.contains("args") ||
      !request["args"].is_array()) {
    return {{"error", "bad request"}};
  }
  const PathStyle style = *style_name == "windows" ? PathStyle::windows : PathStyle::posix;
  std::vector<std::string> args;
  for (const auto& arg : request["args"]) {
    if (!arg.is_string()) {
      return {{"error", "arguments must be strings"}};
    }
    args.push_back(arg.get_ref<const std::string&>());
  }
  const std::string first = args.empty() ? std::string() : args.front();
  if (*op == "basename") {
    return c::path_basename(style, first);
  }
  if (*op == "dirname") {
    return c::path_dirname(style, first);
  }
  if (*op == "extname") {
    return c::path_extname(style, first);
  }
  if (*op == "isAbsolute") {
    return c::path_is_absolute(style, first);
  }
  if (*op == "normalize") {
    return c::path_normalize(style, first);
  }
  if (*op == "join") {
    return c::path_join(style, args);
  }
  if (*op == "resolve") {
    const auto* cwd =
        request.contains("cwd") ? request["cwd"].get_ptr<const std::string*>() : nullptr;
    return c::path_resolve(style, args, cwd == nullptr ? std::string() : *cwd);
  }
  return {{"error", "unknown operation"}};
}

}  // namespace

int main() {
  // The library and the streams may still throw (allocation); a test tool reports and stops.
  try {
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
      const auto request = nlohmann::json::parse(line, nullptr, false);
      const auto reply =
          request.is_discarded() ? nlohmann::json{{"error", "not JSON"}} : answer(request);
      std::cout << reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }
    return 0;
  } catch (...) {
    std::cerr << "path-ops: stopped by an exception\n";
    return 2;
  }
}
