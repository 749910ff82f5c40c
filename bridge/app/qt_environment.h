// The bridge core's seams filled with Qt: waits that keep the window
// responsive, the local clock, the user's number format, the pictures.
#pragma once

#include <QIcon>
#include <QLocale>
#include <QPixmap>

#include "bridge_clock.h"
#include "numbers.h"

namespace vrkapp {

class QtClock : public vrk::BridgeClock {
public:
    void ProcessEvents() override;
    void Pause(std::chrono::milliseconds duration) override;
    vrk::LocalTime Now() const override;
    std::chrono::nanoseconds SinceEpoch() const override;
};

vrk::NumberFormat NumberFormatOf(const QLocale& locale);

// The logo of the panel and the icon of the notification area, drawn here.
QPixmap LogoPicture();
QIcon TrayPicture();

}  // namespace vrkapp
