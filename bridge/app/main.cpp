// VrkLura: turns the receipt files in vrk/ beside the program into fiscal
// receipts on the register.
#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "ana_form.h"
#include "close_signals.h"
#include "fiscal_library_factory.h"
#include "qt_environment.h"
#include "receipt_watcher.h"
#include "sample_receipt.h"
#include "settings.h"

namespace {

// Printed to stdout for --help and to stderr when an option is misused.
constexpr const char* kUsage =
    "Usage: VrkLura [OPTION]\n"
    "Turns the receipt files that the shop's program writes into vrk/ beside\n"
    "VrkLura into fiscal receipts on the register (terminal number and port in\n"
    "Ayar.ini, also beside it) and files each into vrk/onay/ or vrk/red/.\n"
    "libKvExternalEasy.so must stand beside the program.\n"
    "\n"
    "  --write-sample           write the sample receipt file into vrk/ for the\n"
    "                           register of Ayar.ini (as the button \"Random Satış\n"
    "                           Dosyası Oluştur\" does, never over a file), print\n"
    "                           its path and end\n"
    "  --picture-on-exit FILE   when the program ends, save a PNG picture of its\n"
    "                           window as it stands to FILE\n"
    "  --help                   this text\n"
    "\n"
    "Qt's own options are taken too (-platform offscreen runs without a display).\n"
    "SIGTERM and SIGINT end the program as \"Kapat\" does: the register operation\n"
    "under way is finished first.\n";

struct Options {
    bool help = false;
    bool writeSample = false;
    QString picture;
    const char* unusable = nullptr;  // an option of ours without its value
};

// Arguments it does not know are skipped, so Qt's own options pass through to QApplication.
// --picture-on-exit takes the next argument as its value, and a later one overrides an earlier
// one; as the last argument, with nothing after it, it is recorded as unusable.
Options ReadOptions(int argc, char* argv[])
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            o.help = true;
        else if (std::strcmp(argv[i], "--write-sample") == 0)
            o.writeSample = true;
        else if (std::strcmp(argv[i], "--picture-on-exit") == 0 && i + 1 < argc)
            o.picture = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--picture-on-exit") == 0)
            o.unusable = argv[i];
    }
    return o;
}

// The directory of the executable with a trailing slash. It is called only after an application
// object exists, because applicationDirPath needs one.
std::string ProgramFolder()
{
    return QCoreApplication::applicationDirPath().toStdString() + "/";
}

// Runs with a QCoreApplication only, so no window or display is needed. The terminal and port come
// from Ayar.ini, falling back to their defaults. Sample numbers are drawn uniformly from 0 to
// kSampleNumberLimit - 1. It returns 1 when nothing was written, and 0 after printing the new
// file's path.
int WriteSample(int argc, char* argv[])
{
    QCoreApplication core(argc, argv);
    const std::string folder = ProgramFolder();
    const vrk::Settings settings(folder + std::string(vrk::kSettingsFileName));
    namespace ayar = vrk::ayar;
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> sampleNumber(0, vrk::kSampleNumberLimit - 1);
    const auto path = vrk::WriteSampleReceipt(
        folder + std::string(vrk::kReceiptFolder),
        settings.vrkAyarGetir(ayar::kTerminalKey, ayar::kDefaultTerminal, ayar::kDevice),
        settings.vrkAyarGetir(ayar::kPortKey, ayar::kDefaultPort, ayar::kDevice),
        vrkapp::NumberFormatOf(QLocale()), [&] { return sampleNumber(random); });
    if (!path) {
        std::fprintf(stderr, "VrkLura: no sample receipt could be written into %s%s\n", folder.c_str(),
                     std::string(vrk::kReceiptFolder).c_str());
        return 1;
    }
    std::printf("%s\n", path->c_str());
    return 0;
}

}  // namespace

// Exit codes: 0 for --help, 2 for an option missing its value, 1 for a failed sample or picture,
// and otherwise whatever the event loop returns.
int main(int argc, char* argv[])
{
    const Options options = ReadOptions(argc, argv);
    if (options.help || options.unusable != nullptr) {
        if (options.unusable != nullptr)
            std::fprintf(stderr, "VrkLura: %s needs a value\n", options.unusable);
        std::fputs(kUsage, options.help ? stdout : stderr);
        return options.help ? 0 : 2;
    }
    // Handled before the signals are blocked and before the QApplication is built, so this path
    // never opens a window.
    if (options.writeSample)
        return WriteSample(argc, argv);

    vrkapp::BlockCloseSignals();  // before any thread starts, so that every thread has them blocked
    QApplication app(argc, argv);
    // The library, clock and random generator are declared before the form, so they are destroyed
    // after it; the form and its number lambda refer to them.
    const std::unique_ptr<vrk::FiscalLibrary> library = vrkapp::CreateFiscalLibrary();
    vrkapp::QtClock clock;
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> sampleNumber(0, vrk::kSampleNumberLimit - 1);
    vrkapp::TAnaForm AnaForm({*library, clock, ProgramFolder(), vrkapp::NumberFormatOf(QLocale()), nullptr,
                              [&] { return sampleNumber(random); }});
    // A signal takes the same path as the tray menu's Kapat entry.
    if (!vrkapp::WatchCloseSignals(&AnaForm, [&AnaForm] { AnaForm.Kapat1Click(); }))
        std::fputs("VrkLura: SIGTERM and SIGINT cannot be watched; end the program with its buttons\n", stderr);
    AnaForm.show();
    const int result = app.exec();
    // The form still exists after exec returns, so its picture shows the window as it stood at the
    // end. If saving fails after a clean exit, the code becomes 1 so the failure is visible.
    if (!options.picture.isEmpty() && !AnaForm.grab().save(options.picture, "PNG")) {
        std::fprintf(stderr, "VrkLura: the window's picture could not be saved to %s\n",
                     options.picture.toLocal8Bit().constData());
        return result == 0 ? 1 : result;
    }
    return result;
}
