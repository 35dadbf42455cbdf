// The link poster window: posts an HTML link whose text is the description,
// faded with one of five presets drawn at random. It paints a magenta
// gradient behind its controls, kept in a bitmap so that it survives being
// covered. One link poster exists at a time.
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <string_view>

#include "app/window_units.h"
#include "platform/gdi.h"

namespace corvix::app {

namespace form88_texts {
// "Corvix Auto Linker..."
inline constexpr std::u16string_view kCaption = u"Corvix Auto Linker...";
// "  .·´¯`·.[Corvix Auto Linker [loaded]" -- faded with FadeBlackRedBlack when the window opens
inline constexpr std::u16string_view kLoaded = u"  .\u00B7\u00B4\u00AF`\u00B7.[Corvix Auto Linker [loaded]";
inline constexpr std::u16string_view kLinkHead = u"< a href=";
inline constexpr std::u16string_view kLinkClose = u">";
inline constexpr std::u16string_view kLinkCloseU = u"></u>";
inline constexpr std::u16string_view kLinkTail = u"</a>";
// "•·'¯`v› <B>b</b>áíliñg <b>t</b>ø <b>p</b>r - " -- the room hops' banner, before the row's suffix
inline constexpr std::u16string_view kBailPrefix =
    u"\u2022\u00B7'\u00AF`v\u203A <B>b</b>\u00E1\u00EDli\u00F1g <b>t</b>\u00F8 <b>p</b>r - ";
}  // namespace form88_texts

// One room hop: the banner's suffix and the private room entered.
struct BailRow {
  std::u16string_view suffix;
  std::u16string_view room;
};
inline constexpr std::array<BailRow, 8> kBailRows{{
    {u"<b>Progs", u"progs"},
    {u"<b>progz", u"progz"},
    {u"<b>v</b>b5", u"vb5"},
    {u"<b>v</b>b4", u"vb4"},
    {u"<b>\u00E1</b>rt", u"art"},
    {u"<b>v</b>b6", u"vb6"},
    {u"<b>\u00E1</b>rt\u00B2", u"art2"},
    {u"<b>Pokemon", u"PoKeMoN"},
}};

class Form88 {
 public:
  // Control identifiers, in the window's child order.
  enum : int {
    kLabel1 = 1101,    // "Link URL:"
    kText1 = 1102,     // the link address
    kLabel2 = 1103,    // "Description:"
    kText2 = 1104,     // the description
    kCommand3 = 1105,  // "Exit"
    kCommand2 = 1106,  // "Send"
  };
  static constexpr const wchar_t* kClassName = L"CorvixAutoLinker";

  // The one link poster of the program.
  static Form88& Get();

  // Opens the window, running its opening sequence (gradient, topmost, the
  // loaded banner); when it is open, shows it again and brings it forward
  // without a second opening sequence. The window, or nullptr on failure.
  HWND Open(HINSTANCE instance = nullptr);
  // Closes the open window; posts nothing.
  void Close();
  HWND hwnd() const { return hwnd_; }
  bool isOpen() const { return hwnd_ != nullptr; }

  // Operations no control invokes. Like the "Send" click they run in the
  // order given with the menu's commands (see RunInOrder).
  void PlainLink();            // the link without colours
  void PlainLinkU();           // the same with "></u>" behind the address
  void BailToRoom(int row);    // rows 1 to 8 of kBailRows; others do nothing
  static void ImsOff();        // the instant message switches
  static void ImsOn();

  // The texts of the two boxes as they stand now.
  std::u16string LinkUrl() const;
  std::u16string Description() const;

  // The preset number (1 to 5) for one "Send", each with the same chance.
  static int ChoosePreset();

 private:
  Form88() = default;
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  template <typename T>
  friend LRESULT CALLBACK FormProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT Handle(UINT, WPARAM, LPARAM);
  void CreateControls();
  void Load();
  void Command2Click();  // "Send"
  void Command3Click();  // "Exit": nothing
  void Bail(int row);    // one room hop, row checked
  void Paint();
  void Release();        // the window went: its background goes with it
  std::u16string Text(int id) const;
  void PostLink(std::u16string_view close, std::u16string_view description) const;

  HWND hwnd_ = nullptr;
  HINSTANCE instance_ = nullptr;
  platform::OwnedBrush blackBrush_;        // the background where there is no gradient
  platform::OwnedFont comicSansFont_;      // every control's font
  platform::OwnedIcon icon_, smallIcon_;   // the program's icon, the window class's
  platform::OwnedBitmap background_;       // the gradient, painted once while the window opens
  platform::OwnedBrush backgroundBrush_;   // the same as a brush, behind the labels
  int clientWidth_ = 0, clientHeight_ = 0;
  FormFocus focus_{kCommand2};  // Tab order, first control, Enter: the focused button, else "Send"
};

}  // namespace corvix::app
