// The duplicate remover as first written: the reference that the library's
// MailRemoveDuplicates must match step for step (tests/mailbox_test.cpp)
// and is measured against (bench/wine/mail_dups.cpp). For every pair it
// reads both columns of the later item afresh (each read finds the list and
// sends three messages); after a removal click it examines the same
// position again only when the item count dropped, so it takes a client
// that removes the item inside the click.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "aol/core.h"
#include "aol/mailbox.h"
#include "platform/platform.h"
#include "tests/helpers.h"

namespace corvix::testing {

inline void ReferenceRemoveDuplicates(platform::Window window, bool showProgress) {
  auto list = [] {
    return platform::FirstChild(
        platform::NthChild(platform::FirstChild(aol::FindMailbox(), u"_AOL_TabControl"), u"_AOL_TabPage", 1), u"_AOL_Tree");
  };
  const std::u16string caption = aol::GetText(window);
  const std::int32_t n = aol::MailCount1();
  if (n == 0) return;
  for (std::int32_t i = 0; i <= n - 2; ++i) {
    platform::DoEvents();
    const std::u16string a = aol::MailColumn2(i), b = aol::MailColumn3(i);
    if (a.empty()) break;
    for (std::int32_t j = i + 1; j <= n - 1;) {
      if (showProgress)
        aol::SetText(window, u"Now checking #" + U16(std::to_string(i)) + u" for match with #" + U16(std::to_string(j)));
      const std::u16string c2 = aol::MailColumn2(j), c3 = aol::MailColumn3(j);
      if (c2 == a && c3 == b) {
        const std::int32_t before = aol::MailCount1();
        platform::Send(list(), LB_SETCURSEL, static_cast<platform::WParam>(j), 0);
        platform::DoEvents();
        aol::ClickIcon(platform::NthChild(aol::FindMailbox(), u"_AOL_Icon", 7));
        platform::DoEvents();
        if (aol::MailCount1() < before) continue;
      }
      ++j;
    }
  }
  aol::SetText(window, caption);
}

}  // namespace corvix::testing
