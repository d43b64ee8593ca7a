/*
 * Derives names from the application identifier: each single-instance name adds its own fixed
 * suffix, and both folder names are the identifier unchanged.
 */
#include "veskaro/shell/identity_names.hpp"

namespace veskaro::shell {

SingleInstanceNames single_instance_names(std::string_view identifier) {
  const std::string id(identifier);
  return {.mutex = id + "-sim", .window_class = id + "-sic", .window_name = id + "-siw"};
}

std::string state_folder_name(std::string_view identifier) {
  return std::string(identifier);
}

std::string profile_folder_name(std::string_view identifier) {
  return std::string(identifier);
}

}  // namespace veskaro::shell
