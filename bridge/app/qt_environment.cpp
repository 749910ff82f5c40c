// The core's seams filled with Qt.
#include "qt_environment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>

namespace vrkapp {

void QtClock::ProcessEvents()
{
    QCoreApplication::processEvents();
}

void QtClock::Pause(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

vrk::LocalTime QtClock::Now() const
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

int64_t QtClock::UnixSeconds() const
{
    return QDateTime::currentSecsSinceEpoch();
}

vrk::NumberFormat NumberFormatOf(const QLocale& locale)
{
    return {locale.decimalPoint().toStdString(), locale.groupSeparator().toStdString()};
}

QPixmap LogoPicture()
{
    QPixmap picture(280, 90);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1F, 0x4E, 0x8C));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(8, 10, 264, 70), 12, 12);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(34);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("VRK-LURA"));
    return picture;
}

QIcon TrayPicture()
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1F, 0x4E, 0x8C));
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 30, 30);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(20);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("V"));
    return QIcon(picture);
}

}  // namespace vrkapp
