#include "aol/model.h"

namespace corvix::aol {

using namespace platform;

Window FindFrame() { return FindTop(cls::Frame); }

Window FindMdiClient() { return FirstChild(FindFrame(), cls::MdiClient); }

Window FindToolbar() {
  return FirstChild(FirstChild(FindFrame(), cls::ToolbarOuter), cls::Toolbar);
}

Window ToolbarIcon(int k) { return NthChild(FindToolbar(), cls::Icon, k); }

Window FindKeywordBox() {
  return FirstChild(FirstChild(FindToolbar(), cls::Combobox), cls::Edit);
}

Window FindChildWindow(std::u16string_view caption) {
  return FindChildCaption(FindMdiClient(), 0, cls::Child, caption);
}

Window FindChildWhere(const std::function<bool(Window)>& test) {
  return FindChildIf(FindMdiClient(), cls::Child, test);
}

Window FindAolBox() { return FindTopCaption(cls::Dialog, kAolBoxCaption); }

}  // namespace corvix::aol
