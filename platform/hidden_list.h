// A list box of this program's own that nobody sees (a message-only
// window): for taking as data what the library's operations add to a list
// box of the caller's.
#pragma once

#include <string>
#include <vector>

#include <corvix/platform/platform.h>

namespace corvix::platform {

class HiddenListBox {
 public:
  HiddenListBox();   // made on the calling thread; window() is 0 when it could not be made
  ~HiddenListBox();  // DestroyWindow
  HiddenListBox(const HiddenListBox&) = delete;
  HiddenListBox& operator=(const HiddenListBox&) = delete;

  Window window() const { return list_; }
  // Its items' texts, in list order.
  std::vector<std::u16string> Items() const;

 private:
  Window list_ = 0;
};

}  // namespace corvix::platform
