/*
 * Copies a list box's items, in index order, into a vector and leaves the joining to
 * text::ListToText.
 */
#include "aol/lists.h"

#include <vector>

#include "platform/messages.h"
#include "text/strings.h"

namespace corvix::aol {

std::u16string ListToText(platform::Window list) {
  const platform::LResult count = platform::Send(list, LB_GETCOUNT);
  if (count <= 0) return {};  // no items (or no list): the first item counts as empty
  std::vector<std::u16string> items;
  items.reserve(static_cast<std::size_t>(count));
  for (platform::LResult i = 0; i < count; ++i) {
    items.push_back(platform::ReadListItem(list, static_cast<platform::WParam>(i), LB_GETTEXTLEN,
                                           LB_GETTEXT));
    // Tested inside the loop, so an empty first item ends the work after one read, even when count
    // is 500.
    if (i == 0 && items[0].empty()) return {};
  }
  return text::ListToText(items);
}

}  // namespace corvix::aol
