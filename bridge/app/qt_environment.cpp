// The core's seams filled with Qt.
#include "qt_environment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QThread>
#include <QTimer>

namespace vrkapp {

void QtClock::ProcessEvents()
{
    QCoreApplication::processEvents();
}

// A nested event loop keeps the window responsive until the single-shot timer quits it. If the
// loop came back early, the rest is slept: with 500 ms asked and 20 ms waited, it sleeps 480 ms.
void QtClock::Pause(std::chrono::milliseconds duration)
{
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
    // Once the program has been told to end, event loops return at once; the
    // register operation under way still gets its full waits before it ends.
    const qint64 left = duration.count() - waited.elapsed();
    if (left > 0)
        QThread::msleep(static_cast<unsigned long>(left));
}

vrk::LocalTime QtClock::Now() const
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // Local wall-clock fields, with no time zone or milliseconds.
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

// Exact only to the millisecond, even though the return type counts nanoseconds.
std::chrono::nanoseconds QtClock::SinceEpoch() const
{
    return std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch());
}

// The locale's decimal point and group separator as UTF-8 strings.
vrk::NumberFormat NumberFormatOf(const QLocale& locale)
{
    return {locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString()};
}

namespace {

// White letters on a blue badge.
QPixmap Badge(QSize size, const QColor& background, bool round, int pixelSize, const QString& text)
{
    QPixmap picture(size);
    picture.fill(background);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1F, 0x4E, 0x8C));
    p.setPen(Qt::NoPen);
    // Inset by one pixel so the antialiased edge is not cut off. The rounded rectangle is inset a
    // further 7 pixels on each side and 9 at top and bottom.
    const QRectF area = QRectF(picture.rect()).adjusted(1, 1, -1, -1);
    if (round)
        p.drawEllipse(area);
    else
        p.drawRoundedRect(area.adjusted(7, 9, -7, -9), 12, 12);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(pixelSize);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(picture.rect(), Qt::AlignCenter, text);
    return picture;
}

}  // namespace

// A 280×90 rectangular badge on white, and below it a 32×32 round badge on a transparent
// background for the tray.
QPixmap LogoPicture()
{
    return Badge(QSize(280, 90), Qt::white, false, 34, QStringLiteral("VRK-LURA"));
}

QIcon TrayPicture()
{
    return QIcon(Badge(QSize(32, 32), Qt::transparent, true, 20, QStringLiteral("V")));
}

}  // namespace vrkapp
