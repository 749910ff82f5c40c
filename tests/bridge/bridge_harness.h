// The bridge core put together on a program folder of its own, over a library
// and a clock: constructing a second one over the same folder is a restart of
// the program. BridgeHarness puts it over the fakes.
#pragma once

#include <filesystem>
#include <string>

#include "bridge_fakes.h"
#include "receipt_watcher.h"
#include "register_operations.h"
#include "settings.h"

namespace vrktest {

struct BridgeCore {
    BridgeCore(const std::string& folder, vrk::FiscalLibrary& library, vrk::BridgeClock& clock)
        : programFolder(folder),
          settings(folder + std::string(vrk::kSettingsFileName)),
          ops(library, view, log, clock, settings, kTurkish),
          watcher(ops, view, clock, folder, kTurkish),
          clock_(clock)
    {
    }

    std::string Vrk(const std::string& name = "") const { return programFolder + "vrk/" + name; }

    // Writes a receipt file into vrk/ as the shop's program left it a minute ago.
    void DropReceipt(const std::string& name, const std::string& text) const
    {
        std::filesystem::create_directories(Vrk());
        WriteText(Vrk(name), text);
        SetModified(Vrk(name), clock_.UnixSeconds() - 60);
    }

    std::string programFolder;
    RecordingLog sink;
    vrk::StatusLog log{sink};
    FakeView view;
    vrk::Settings settings;
    vrk::RegisterOperations ops;
    vrk::ReceiptWatcher watcher;

private:
    vrk::BridgeClock& clock_;
};

struct FakeLibraryAndClock {
    FakeFiscalLibrary library;
    FakeClock clock;
};

struct BridgeHarness : FakeLibraryAndClock, BridgeCore {
    explicit BridgeHarness(const std::string& folder) : BridgeCore(folder, library, clock) {}
};

}  // namespace vrktest
