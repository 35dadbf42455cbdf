// The AOL client's windows as the automation finds them: class names,
// captions and the finders every operation starts from. No handle is kept
// between calls; every call searches afresh.
#pragma once

#include <functional>
#include <string_view>

#include <corvix/platform/platform.h>

namespace corvix::aol {

using platform::Window;

namespace cls {
inline constexpr std::u16string_view Frame = u"AOL Frame25";
inline constexpr std::u16string_view MdiClient = u"MDIClient";
inline constexpr std::u16string_view Child = u"AOL Child";
inline constexpr std::u16string_view ToolbarOuter = u"AOL Toolbar";
inline constexpr std::u16string_view Toolbar = u"_AOL_Toolbar";
inline constexpr std::u16string_view Combobox = u"_AOL_Combobox";
inline constexpr std::u16string_view FontCombo = u"_AOL_FontCombo";
inline constexpr std::u16string_view Edit = u"Edit";
inline constexpr std::u16string_view AolEdit = u"_AOL_Edit";
inline constexpr std::u16string_view Icon = u"_AOL_Icon";
inline constexpr std::u16string_view RichCntl = u"RICHCNTL";
inline constexpr std::u16string_view Listbox = u"_AOL_Listbox";
inline constexpr std::u16string_view Static = u"_AOL_Static";
inline constexpr std::u16string_view View = u"_AOL_View";
inline constexpr std::u16string_view Checkbox = u"_AOL_Checkbox";
inline constexpr std::u16string_view Glyph = u"_AOL_Glyph";
inline constexpr std::u16string_view Tree = u"_AOL_Tree";
inline constexpr std::u16string_view TabControl = u"_AOL_TabControl";
inline constexpr std::u16string_view TabPage = u"_AOL_TabPage";
inline constexpr std::u16string_view Modal = u"_AOL_Modal";
inline constexpr std::u16string_view Dialog = u"#32770";
inline constexpr std::u16string_view PopupMenu = u"#32768";
inline constexpr std::u16string_view Button = u"Button";
inline constexpr std::u16string_view DialogStatic = u"Static";
}  // namespace cls

// The client's "America Online" message box caption.
inline constexpr std::u16string_view kAolBoxCaption = u"America Online";

// The client's main window (found by class alone, whatever its caption).
Window FindFrame();
// Its first MDIClient child (0 without a client).
Window FindMdiClient();
// The keyword box: Frame > AOL Toolbar > _AOL_Toolbar > _AOL_Combobox > Edit.
Window FindKeywordBox();
// The toolbar (_AOL_Toolbar) and its k-th _AOL_Icon (k from 1).
Window FindToolbar();
Window ToolbarIcon(int k);
// The first AOL Child of the MDIClient with this caption (whole, case-blind
// as the platform matches captions), or 0.
Window FindChildWindow(std::u16string_view caption);
// The first AOL Child of the MDIClient for which `test` holds, walked in
// child order, or 0.
Window FindChildWhere(const std::function<bool(Window)>& test);
// The top-level "America Online" message box (#32770), or 0.
Window FindAolBox();

}  // namespace corvix::aol
