// Mail addresses handed to the system's mail program. Some mail programs attach local files
// named by an "attach" or "attachment" field, so a page could make the user mail away any file
// it can name; those fields are dropped, everything else is kept.
#pragma once

#include "url/url.hpp"

namespace veskaro {

// Pure: a mailto address without attachment fields (names compared after percent-decoding,
// in any case); any other address comes back unchanged.
[[nodiscard]] url::Url without_mailto_attachments(url::Url address);

}  // namespace veskaro
