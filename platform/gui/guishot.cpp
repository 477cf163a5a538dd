// guishot: saves the screen of an X display as PNG, and finds pictures and colours in PNG files.
//   guishot OUT.png                   the screen of $DISPLAY
//   guishot --find SMALL.png FILE.png  each x,y where SMALL occurs exactly in FILE (exit 1: none)
//   guishot --colour RRGGBB FILE.png   "count N box L,T,R,B" of the pixels of that colour
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gui/display_check.h"
#include "platform/machine/usage.h"

namespace {

constexpr const char* kUsage =
    "usage: guishot OUT.png                     save the screen of $DISPLAY\n"
    "       guishot --find SMALL.png FILE.png   print each x,y where SMALL occurs in FILE (exit 1: none)\n"
    "       guishot --colour RRGGBB FILE.png    print \"count N box L,T,R,B\" of that colour's pixels\n"
    "Exit codes: 0 done, 1 not found, 2 a wrong command line or a file that cannot be read or written.\n";

int Usage() { return platform::machine::UsageError(kUsage); }

// Both pictures and the colour search rely on the conversion to Format_RGB32: four bytes for each
// pixel whatever the file held, so rows can be compared as bytes or read as QRgb. On failure
// *image keeps its old value.
bool Load(const char* path, QImage* image) {
    QImage loaded;
    if (!loaded.load(QString::fromLocal8Bit(path))) {
        std::fprintf(stderr, "guishot: cannot read %s\n", path);
        return false;
    }
    *image = loaded.convertToFormat(QImage::Format_RGB32);
    return true;
}

// Tries each position row by row, so matches come out ordered by y and then x, and overlapping
// ones are printed separately. When the small picture is larger than the big one the loops never
// run and the result is 1.
int Find(const char* smallPath, const char* bigPath) {
    QImage small;
    QImage big;
    if (!Load(smallPath, &small) || !Load(bigPath, &big)) return 2;
    if (small.width() == 0 || small.height() == 0) return 2;
    int found = 0;
    const int w = small.width();
    const int h = small.height();
    const size_t rowBytes = size_t(w) * 4;
    // The bound includes the last full fit: 20 rows in a picture of 100 are tried at y = 0 to 80.
    for (int y = 0; y + h <= big.height(); ++y) {
        for (int x = 0; x + w <= big.width(); ++x) {
            bool same = true;
            for (int r = 0; r < h && same; ++r)
                same = std::memcmp(big.constScanLine(y + r) + size_t(x) * 4, small.constScanLine(r), rowBytes) == 0;
            if (same) {
                std::printf("%d,%d\n", x, y);
                ++found;
            }
        }
    }
    return found > 0 ? 0 : 1;
}

// Checking for exactly six hex digits first means std::stoul below cannot throw, and a sign or a
// 0x prefix is refused.
int Colour(const char* hex, const char* path) {
    if (std::strlen(hex) != 6 || std::strspn(hex, "0123456789abcdefABCDEF") != 6) return Usage();
    // The alpha byte is forced to FF here and on each pixel below, so only colour decides: FF8000
    // becomes 0xFFFF8000.
    const QRgb wanted = 0xFF000000u | QRgb(std::stoul(hex, nullptr, 16));
    QImage image;
    if (!Load(path, &image)) return 2;
    long count = 0;
    // The box starts inside out, so the first matching pixel sets all four sides. A single pixel
    // at 3,4 yields 3,4,4,5, with right and bottom one past it.
    int left = image.width(), top = image.height(), right = 0, bottom = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] | 0xFF000000u) != wanted) continue;
            ++count;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x + 1);
            bottom = std::max(bottom, y + 1);
        }
    }
    // Without a match the starting values would print as an inverted box. A count of zero still
    // exits with 0.
    if (count == 0) left = top = right = bottom = 0;
    std::printf("count %ld box %d,%d,%d,%d\n", count, left, top, right, bottom);
    return 0;
}

int Shot(int argc, char** argv, const char* out) {
    // Asked before QGuiApplication is built, because Qt ends the process itself when it cannot
    // reach the display; this way the caller gets a message and exit code 2.
    platform::gui::DisplayCheck display;
    if (const std::string& problem = display.Problem(); !problem.empty()) {
        std::fprintf(stderr, "guishot: %s\n", problem.c_str());
        return 2;
    }
    QGuiApplication app(argc, argv);
    display.Close();  // Qt holds its own connection now
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "guishot: no screen\n");
        return 2;
    }
    // Window 0 stands for the whole screen. The format is named when saving, so the extension of
    // the output file does not matter.
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(out), "PNG")) {
        std::fprintf(stderr, "guishot: cannot write %s\n", out);
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (platform::machine::AsksForHelp(argc, argv)) return platform::machine::PrintUsage(kUsage);
    if (argc == 4 && std::strcmp(argv[1], "--find") == 0) return Find(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--colour") == 0) return Colour(argv[2], argv[3]);
    // A lone argument starting with a dash falls through to the usage text, so a mistyped option
    // never becomes an output file.
    if (argc == 2 && argv[1][0] != '-') return Shot(argc, argv, argv[1]);
    return Usage();
}
