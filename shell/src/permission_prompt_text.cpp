/*
 * Builds the line a permission prompt shows. It starts with the page's origin as displayed_origin
 * gives it, then the fixed asking phrase, then each requested kind in the order given, joined by
 * commas. Storage access names the embedded site by its display domain when one is passed; every
 * other kind takes its fixed phrase from kind_text.
 */
#include "permission_prompt_text.hpp"

#include "url/url.hpp"

namespace veskaro::shell::detail {

namespace {

constexpr std::string_view ASKS = " запрашивает: ";
constexpr std::string_view LIST_SEPARATOR = ", ";
// Storage access with the embedded site named: "доступ сайта example.com к своим данным".
constexpr std::string_view STORAGE_ACCESS_BY = "доступ сайта ";
constexpr std::string_view STORAGE_ACCESS_TO = " к своим данным";

// Gives one fixed phrase per kind. A value outside the enumerators falls out of the switch to an
// empty view, so it adds no words, though its separator is still written.
std::string_view kind_text(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::microphone:
      return "микрофон";
    case PermissionKind::camera:
      return "камера";
    case PermissionKind::notifications:
      return "показ уведомлений";
    case PermissionKind::geolocation:
      return "ваше местоположение";
    case PermissionKind::clipboard_read:
      return "чтение буфера обмена";
    case PermissionKind::pointer_lock:
      return "захват указателя мыши";
    case PermissionKind::media_keys:
      return "воспроизведение защищённого содержимого";
    case PermissionKind::device_info:
      return "список камер и микрофонов";
    case PermissionKind::storage_access:
      return "доступ встроенного сайта к своим данным";
  }
  return {};
}

}  // namespace

// Falls back step by step. An address that does not parse is shown exactly as given. A parsed one
// with no host or an empty host is shown as its full href. Only a parsed address with a host goes
// through url::origin_for_display.
std::string displayed_origin(std::string_view page_uri) {
  const auto page = url::parse(page_uri);
  if (!page) {
    return std::string(page_uri);
  }
  const auto host = page->serialized_host();
  if (!host || host->empty()) {
    return std::string(page->href());
  }
  return url::origin_for_display(*page);
}

std::string permission_prompt_text(std::string_view page_uri,
                                   const std::vector<PermissionKind>& kinds,
                                   std::string_view embedded_domain) {
  std::string text = displayed_origin(page_uri);
  text += ASKS;
  // first keeps the separator off the front. An empty kinds list leaves the text ending in ASKS.
  bool first = true;
  for (const auto kind : kinds) {
    if (!first) {
      text += LIST_SEPARATOR;
    }
    // Without an embedded domain, storage access falls back to its general phrase from kind_text.
    if (kind == PermissionKind::storage_access && !embedded_domain.empty()) {
      text += STORAGE_ACCESS_BY;
      text += url::domain_for_display(embedded_domain);
      text += STORAGE_ACCESS_TO;
    } else {
      text += kind_text(kind);
    }
    first = false;
  }
  return text;
}

}  // namespace veskaro::shell::detail
