// Timed run under Wine: LoadListBox of a 200,000-line file into a visible
// list box, beside the list box's own time for the same items (storage
// reserved, no redraw, each item added with LB_ADDSTRING), and
// LoadListPair of the same file. The goal: at most 2 s for the load.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/wine/common.h"
#include "local/files.h"
#include "platform/platform.h"

namespace {

// Sets the test file, the storage reserved in the list and the count check alike, so the three
// stay in step.
constexpr int kLines = 200000;

// The list boxes belong to this same thread, so a SendMessage in f returns only once the list has
// done its work, and the interval includes it.
double Seconds(const std::function<void()>& f) {
  const double start = corvix::platform::Monotonic();
  f();
  return corvix::platform::Monotonic() - start;
}

}  // namespace

int main() {
  using corvix::platform::Window;
  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  const std::string path = std::string(tmp) + "corvix_bench_load_" + std::to_string(GetCurrentProcessId()) + ".txt";
  std::string file;
  std::vector<std::string> items;
  // Numbers 0 to 199999 hold 1,088,890 digits; "item " and the line break add 7 bytes a line, so
  // the file comes to 2,488,890 bytes.
  for (int i = 0; i < kLines; ++i) {
    items.push_back("item " + std::to_string(i));
    file += items.back() + "\r\n";
  }
  // Opened without sharing, so the handle has to be closed before the loaders can open the path.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(h, file.data(), static_cast<DWORD>(file.size()), &written, nullptr);
  CloseHandle(h);

  HWND top = CreateWindowExW(0, L"STATIC", L"load bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 400,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Each measurement starts with an empty list. Without LBS_SORT the items are appended, so no
  // sorting enters the time.
  auto newList = [top] {
    return CreateWindowExW(0, L"LISTBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 190, 380, top, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  };
  const std::u16string wpath = corvix::platform::FromAnsi(path);
  const int runs = 3;
  std::vector<double> own, load, pair;
  for (int r = 0; r < runs; ++r) {
    HWND list = newList();
    own.push_back(Seconds([&] {
      SendMessageW(list, LB_INITSTORAGE, kLines, static_cast<LPARAM>(file.size()));
      // Keeps the 200,000 insertions from repainting the visible list; redraw comes back on inside
      // the timed part.
      SendMessageW(list, WM_SETREDRAW, FALSE, 0);
      // The items are narrow strings, hence the A call; the system converts each text for this
      // Unicode list box.
      for (const auto& item : items) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
      SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    }));
    DestroyWindow(list);
    list = newList();
    load.push_back(Seconds([&] { corvix::local::LoadListBox(wpath, reinterpret_cast<Window>(list)); }));
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    DestroyWindow(list);
    HWND first = newList(), second = newList();
    pair.push_back(Seconds([&] {
      corvix::local::LoadListPair(wpath, reinterpret_cast<Window>(first), reinterpret_cast<Window>(second));
    }));
    DestroyWindow(first);
    DestroyWindow(second);
    if (count != kLines) std::printf("load gave %ld items, not %d\n", static_cast<long>(count), kLines);
  }
  DeleteFileA(path.c_str());
  const double ownMedian = corvix::bench::Median(own), loadMedian = corvix::bench::Median(load);
  std::printf("%d lines (%zu bytes) into a visible list box, median of %d runs:\n", kLines, file.size(), runs);
  std::printf("  the list box's own time: %.2f s\n", ownMedian);
  std::printf("  LoadListBox:             %.2f s (%.1f x its own time; goal at most 2 s: %s)\n", loadMedian,
              loadMedian / ownMedian, loadMedian <= 2.0 ? "met" : "NOT met");
  std::printf("  LoadListPair (2 lists):  %.2f s\n", corvix::bench::Median(pair));
  // The LoadListBox median alone decides the status, by the same limit as the printed verdict:
  // exactly 2.0 s still passes.
  return loadMedian <= 2.0 ? 0 : 1;
}
