// What every test of the main window starts from: a window on a fake
// desktop, in a program folder of its own, with the built-in definitions.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>

#include "convert/definitions.h"
#include "gui/frm_main.h"
#include "gui_test_support.h"
#include "support/temp_dir.h"

namespace marlgate::test {

struct WindowHarness {
  TempDir folder;
  FakeDesktop fake;
  std::unique_ptr<FrmMain> window;

  // `adjust` may change the fake desktop's functions before the window takes them.
  explicit WindowHarness(const std::function<void(Desktop&)>& adjust = {}) {
    Desktop desktop = fake.Make();
    if (adjust) adjust(desktop);
    window = std::make_unique<FrmMain>(desktop);
    window->state().programFolder = folder.path().string();
    SeedDefinitions(window->state());
  }
  void AddSources(std::initializer_list<SourceEntry> sources) {
    for (const SourceEntry& source : sources) window->AddSource(source);
  }
};

}  // namespace marlgate::test
