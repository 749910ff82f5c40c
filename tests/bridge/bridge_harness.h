// The bridge core put together over the fakes, on a program folder of its own:
// constructing a second one over the same folder is a restart of the program.
#pragma once

#include <filesystem>
#include <string>

#include "bridge_fakes.h"
#include "receipt_watcher.h"
#include "register_operations.h"
#include "settings.h"

namespace vrktest {

struct BridgeHarness {
    explicit BridgeHarness(const std::string& folder)
        : programFolder(folder),
          settings(folder + std::string(vrk::kSettingsFileName)),
          ops(library, view, log, clock, settings, kTurkish),
          watcher(ops, view, clock, folder, kTurkish)
    {
    }

    std::string Vrk(const std::string& name = "") const { return programFolder + "vrk/" + name; }

    // Writes a receipt file into vrk/ as the shop's program left it a minute ago.
    void DropReceipt(const std::string& name, const std::string& text) const
    {
        std::filesystem::create_directories(Vrk());
        WriteText(Vrk(name), text);
        SetModified(Vrk(name), clock.UnixSeconds() - 60);
    }

    std::string programFolder;
    FakeFiscalLibrary library;
    FakeClock clock;
    RecordingLog sink;
    vrk::StatusLog log{sink};
    FakeView view;
    vrk::Settings settings;
    vrk::RegisterOperations ops;
    vrk::ReceiptWatcher watcher;
};

}  // namespace vrktest
