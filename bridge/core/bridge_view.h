// What the register operations and the folder watcher read from and show in
// the window: the edits they take the register from, the open balance, the
// hint and the balloons of the notification-area icon.
#pragma once

#include <string>
#include <string_view>

#include "numbers.h"

namespace vrk {

class BridgeView {
public:
    virtual ~BridgeView() = default;
    virtual std::string TerminalText() const = 0;  // eQRKodu, as shown
    virtual std::string PortText() const = 0;      // cbPort, as shown
    virtual void SetTerminalText(std::string_view text) = 0;
    virtual void SetPortText(std::string_view text) = 0;
    virtual void ShowSubtotal(Amount balance) = 0;  // ceAraToplam
    virtual void SetTrayHint(std::string_view hint) = 0;
    // A balloon of the notification-area icon: what the shop must do at the register.
    virtual void ShowNotice(std::string_view text) = 0;
};

}  // namespace vrk
