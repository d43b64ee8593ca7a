/*
 * Loads a platform backend from a shared module at run time. backend_module_candidates turns the
 * executable's path into an ordered list of places to look, and load_backend_module tries them in
 * that order. this_executable supplies the executable's path that the list starts from. Nothing
 * here unloads a loaded module, so the backend's code stays mapped for as long as the process
 * runs.
 */
#include "backend_module.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace veskaro::shell::posix {

namespace {

// Cuts at the last slash, so "/opt/x/bin/app" gives "/opt/x/bin"; a bare name such as "app" gives
// ".", the current folder.
std::string folder_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string(".") : std::string(path.substr(0, slash));
}

std::string joined(const std::vector<std::string>& paths) {
  std::string text;
  for (const auto& path : paths) {
    text.append(text.empty() ? "" : ", ").append(path);
  }
  return text;
}

// dlerror can return null when no loader error is pending, so this returns a fixed text instead.
std::string last_loader_error() {
  const char* error = ::dlerror();
  return error != nullptr ? error : "unknown error";
}

}  // namespace

// For example, "/opt/x/bin/app" with module "libb.so" and "../lib" gives "/opt/x/bin/libb.so",
// then "/opt/x/bin/../lib/libb.so".
std::vector<std::string> backend_module_candidates(std::string_view executable,
                                                   std::string_view module_name,
                                                   std::string_view installed_from_bin) {
  const auto folder = folder_of(executable);
  return {folder + "/" + std::string(module_name),
          folder + "/" + std::string(installed_from_bin) + "/" + std::string(module_name)};
}

Result<std::unique_ptr<detail::Backend>> load_backend_module(
    const std::vector<std::string>& candidates, const detail::BackendSettings& settings) {
  for (const auto& path : candidates) {
    // Only a missing file moves on to the next candidate; a file that exists but fails to load or
    // to make a backend ends the search with that error.
    if (::access(path.c_str(), F_OK) != 0) {
      continue;
    }
    // Every symbol now: a module that does not fit this program fails here, with its name,
    // rather than at some later first call.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      return Error{ErrorKind::unavailable, "cannot load " + path + ": " + last_loader_error()};
    }
    auto factory = reinterpret_cast<BackendFactory>(::dlsym(module, BACKEND_FACTORY_SYMBOL));
    if (factory == nullptr) {
      return Error{ErrorKind::unavailable,
                   path + " is no backend module: it has no " + BACKEND_FACTORY_SYMBOL};
    }
    // The factory hands over a raw pointer, and it becomes owned here; a null result counts as
    // failure.
    std::unique_ptr<detail::Backend> backend(factory(settings));
    if (!backend) {
      return Error{ErrorKind::unavailable, path + " made no backend"};
    }
    return backend;
  }
  return Error{ErrorKind::not_found, "no backend module at " + joined(candidates)};
}

Result<std::string> this_executable() {
  std::error_code error;
  // /proc/self/exe is a symlink to the running program's file, so reading it gives an absolute
  // path without relying on argv.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return Error{ErrorKind::platform, "cannot find this program's file: " + error.message()};
  }
  return path.string();
}

}  // namespace veskaro::shell::posix
