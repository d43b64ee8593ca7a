#include "permission_prompt_text.hpp"

#include "url/url.hpp"

namespace veskaro::shell::detail {

namespace {

constexpr std::string_view kAsks = " запрашивает: ";
constexpr std::string_view kListSeparator = ", ";
constexpr std::string_view kSchemeSeparator = "://";
// Storage access with the embedded site named: "доступ сайта example.com к своим данным".
constexpr std::string_view kStorageAccessBy = "доступ сайта ";
constexpr std::string_view kStorageAccessTo = " к своим данным";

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

std::string displayed_origin(std::string_view page_uri) {
  const auto page = url::parse(page_uri);
  if (!page) {
    return std::string(page_uri);
  }
  const auto host = page->serialized_host();
  if (!host || host->empty()) {
    return std::string(page->href());
  }
  std::string shown(page->scheme());
  shown += kSchemeSeparator;
  shown += url::domain_to_unicode(*host);
  if (const auto port = page->port_number()) {
    shown += ':';
    shown += std::to_string(*port);
  }
  return shown;
}

std::string permission_prompt_text(std::string_view page_uri,
                                   const std::vector<PermissionKind>& kinds,
                                   std::string_view embedded_domain) {
  std::string text = displayed_origin(page_uri);
  text += kAsks;
  bool first = true;
  for (const auto kind : kinds) {
    if (!first) {
      text += kListSeparator;
    }
    if (kind == PermissionKind::storage_access && !embedded_domain.empty()) {
      text += kStorageAccessBy;
      text += url::domain_to_unicode(embedded_domain);
      text += kStorageAccessTo;
    } else {
      text += kind_text(kind);
    }
    first = false;
  }
  return text;
}

}  // namespace veskaro::shell::detail
