// The "Error" window. Window entry {"kind": "error", "entries": [{"name",
// "reason"}], "lines": [raw lines], "heading": true}; "text" gives the
// view's whole text instead.
#include "sim/kinds/error.h"

#include "sim/kind.h"

namespace corvix::sim {

// Shows the recipients a mail did not reach. A window entry either hands its raw text straight to
// OpenWithText or gathers lines, which OpenErrorWindow joins under the optional headings. Both
// routes end in OpenWithText, which creates the window, makes its one icon close it and logs the
// text as an event.
std::u16string ErrorEntry(const std::u16string& name, const std::u16string& reason) {
  return name + u" - " + reason;
}

namespace {
HWND OpenWithText(Core& core, const std::u16string& text) {
  HWND w = core.CreateChild(u"Error", {ChildSpec(u"_AOL_Static", u"Your mail was not sent to:"),
                                       ChildSpec(u"_AOL_View", text), ChildSpec(u"_AOL_Icon", u"OK")},
                            420, 240);
  core.On(w).onClick = [&core, w](HWND) { core.Close(w); };
  core.Event("error.window", {{"text", U8(text)}});
  return w;
}
}  // namespace

HWND OpenErrorWindow(Core& core, const std::vector<std::u16string>& lines, bool heading) {
  std::vector<std::u16string> all;
  if (heading) {
    all.push_back(u"The following recipients could not be reached:");
    all.push_back(u"Screen Name - Reason");
  }
  all.insert(all.end(), lines.begin(), lines.end());
  std::u16string text;
  for (const auto& l : all) {
    // Comparing addresses keeps a blank first line: without the heading, lines "" and "a" give
    // "\r\na", where testing text alone would drop the break.
    if (!text.empty() || &l != &all.front()) text += u"\r\n";
    text += l;
  }
  return OpenWithText(core, text);
}

namespace {
const KindRegistrar errorRegistrar{[] {
  Kind k;
  k.name = "error";
  k.window = [](Core& core, const json& e) {
    if (e.contains("text")) {
      OpenWithText(core, U16(e["text"]));
      return;
    }
    std::vector<std::u16string> lines;
    for (const auto& x : e.value("entries", json::array()))
      lines.push_back(ErrorEntry(U16(x.value("name", json())), U16(x.value("reason", json()))));
    // Raw lines follow the formatted entries, whatever their order in the JSON.
    for (const auto& l : e.value("lines", json::array())) lines.push_back(U16(l));
    OpenErrorWindow(core, lines, e.value("heading", true));
  };
  return k;
}()};
}  // namespace

}  // namespace corvix::sim
