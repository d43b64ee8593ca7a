// The slim bar a window shows above a page that is not one of the application's own: whose page
// it is, and a way back.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "url/url.hpp"

namespace veskaro::shell {

struct OutsideBar {
  std::string origin;           // whose page this is, as a person can trust it
  std::string return_label;     // the button's text
  url::Url return_to;           // where the button goes
  std::string accessible_name;  // what assistive technology calls the bar
};

// Given the address of a document the window committed: the bar to show, or nothing.
using OutsideBarRule = std::function<std::optional<OutsideBar>(const url::Url& page)>;

}  // namespace veskaro::shell
