/*
 * Internal pages get no bar; any other page gets its display origin, the fixed label and
 * accessible name, and a return to site.
 */
#include "policy/outside_bar.hpp"

#include <string>

#include "policy/internal_hosts.hpp"

namespace veskaro {

std::optional<shell::OutsideBar> outside_bar_for(const url::Url& page, const url::Url& site) {
  if (is_internal_url(page)) {
    return std::nullopt;
  }
  return shell::OutsideBar{
      .origin = url::origin_for_display(page),
      .return_label = std::string(OUTSIDE_BAR_RETURN_LABEL),
      .return_to = site,
      .accessible_name = std::string(OUTSIDE_BAR_ACCESSIBLE_NAME),
  };
}

}  // namespace veskaro
