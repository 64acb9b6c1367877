// korvane-artgen: paints the dashboard's stored pictures and its icon.
//
//   korvane-artgen OUTDIR [a|b|c|d|icon ...]
//
// writes, under OUTDIR (all of them when no names are given):
//   backgrounds/a-starlight-girl.png  5120 × 2176, PNG, 8-bit RGB, not interlaced
//   backgrounds/b-sunny-sea.jpg       2560 × 1440, progressive JPEG, three components
//   backgrounds/c-coral-sunset.jpg    likewise
//   backgrounds/d-moonlit-pool.jpg    likewise
//   backgrounds/?-*-preview.png       beside each picture, its preview: 64 px wide, PNG
//   icon/korvane-{16,24,32,48,64,128,256}.png, icon/korvane.ico, icon/korvane.rc
//
// The scenes are painted from code and fixed seeds only, so a re-run with the same Qt writes the
// same files. Fine grain is part of each picture: it keeps gradients free of banding after
// scaling, and it is why the encoded sizes sit where they do (about 7.6 MB for the PNG, about
// 0.65–0.71 MB for each JPEG at the qualities below).
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "scenes.h"

namespace {

using korvane::artgen::icon;

bool writePng(const QImage& image, const QString& path) {
  QImageWriter writer(path, "png");
  writer.setQuality(0);  // Qt maps quality 0 to the strongest zlib level
  if (writer.write(image)) return true;
  std::fprintf(stderr, "korvane-artgen: %s: %s\n", qPrintable(path),
               qPrintable(writer.errorString()));
  return false;
}

// What the dashboard shows until a picture is decoded: the same painting smoothly reduced to 64
// pixels across (a few kilobytes), which the window stretches back over the picture's area.
bool writePreview(const QImage& picture, const QString& path) {
  const int width = 64;
  const int height = static_cast<int>(
      std::lround(static_cast<double>(width) * picture.height() / picture.width()));
  return writePng(picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB888),
                  path);
}

bool writeProgressiveJpeg(const QImage& image, const QString& path, int quality) {
  QImageWriter writer(path, "jpeg");
  writer.setQuality(quality);
  writer.setProgressiveScanWrite(true);
  writer.setOptimizedWrite(true);
  if (writer.write(image.convertToFormat(QImage::Format_RGB888))) return true;
  std::fprintf(stderr, "korvane-artgen: %s: %s\n", qPrintable(path),
               qPrintable(writer.errorString()));
  return false;
}

void putLittleEndian(QByteArray& out, unsigned value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// An .ico holding one PNG-compressed entry per size, the form Windows has read since Vista.
bool writeIco(const std::vector<std::pair<int, QByteArray>>& pngs, const QString& path) {
  QByteArray out;
  putLittleEndian(out, 0, 2);  // reserved
  putLittleEndian(out, 1, 2);  // type: icon
  putLittleEndian(out, static_cast<unsigned>(pngs.size()), 2);
  unsigned offset = 6 + 16 * static_cast<unsigned>(pngs.size());
  for (const auto& [size, png] : pngs) {
    out.append(static_cast<char>(size >= 256 ? 0 : size));  // 0 means 256
    out.append(static_cast<char>(size >= 256 ? 0 : size));
    out.append('\0');            // no palette
    out.append('\0');            // reserved
    putLittleEndian(out, 1, 2);  // colour planes
    putLittleEndian(out, 32, 2);
    putLittleEndian(out, static_cast<unsigned>(png.size()), 4);
    putLittleEndian(out, offset, 4);
    offset += static_cast<unsigned>(png.size());
  }
  for (const auto& entry : pngs) out.append(entry.second);
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

bool writeIcons(const QString& directory) {
  std::vector<std::pair<int, QByteArray>> pngs;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QString path = directory + QStringLiteral("/korvane-%1.png").arg(size);
    if (!writePng(icon(size), path)) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    pngs.emplace_back(size, file.readAll());
  }
  if (!writeIco(pngs, directory + "/korvane.ico")) return false;
  QFile rc(directory + "/korvane.rc");
  const QByteArray script =
      "// Windows resource script: the application icon, the first icon resource of the\n"
      "// executable, which Explorer and the taskbar show.\n"
      "IDI_ICON1 ICON \"korvane.ico\"\n";
  return rc.open(QIODevice::WriteOnly) && rc.write(script) == script.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: korvane-artgen OUTDIR [a|b|c|d|icon ...]\n");
    return 2;
  }
  // Painting needs no display; the offscreen platform keeps this runnable anywhere.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QGuiApplication application(qtArgc, argv);

  const QString out = QString::fromLocal8Bit(argv[1]);
  std::set<std::string> wanted;
  for (int i = 2; i < argc; ++i) wanted.insert(argv[i]);
  auto want = [&](const char* name) { return wanted.empty() || wanted.count(name) > 0; };
  if (!QDir().mkpath(out + "/backgrounds") || !QDir().mkpath(out + "/icon")) {
    std::fprintf(stderr, "korvane-artgen: cannot create %s\n", qPrintable(out));
    return 1;
  }

  using namespace korvane::artgen;
  bool ok = true;
  if (want("a")) {
    const QImage picture = starlightGirl(5120, 2176).convertToFormat(QImage::Format_RGB888);
    ok = writePng(picture, out + "/backgrounds/a-starlight-girl.png") && ok;
    ok = writePreview(picture, out + "/backgrounds/a-starlight-girl-preview.png") && ok;
  }
  const struct {
    const char* name;
    std::function<QImage(int, int)> paint;
    const char* file;
    int quality;
  } jpegs[] = {
      {"b", sunnySea, "/backgrounds/b-sunny-sea", 92},
      {"c", coralSunset, "/backgrounds/c-coral-sunset", 92},
      {"d", moonlitPool, "/backgrounds/d-moonlit-pool", 92},
  };
  for (const auto& jpeg : jpegs) {
    if (want(jpeg.name)) {
      const QImage picture = jpeg.paint(2560, 1440);
      const QString base = out + jpeg.file;
      ok = writeProgressiveJpeg(picture, base + ".jpg", jpeg.quality) && ok;
      ok = writePreview(picture, base + "-preview.png") && ok;
    }
  }
  if (want("icon")) ok = writeIcons(out + "/icon") && ok;
  return ok ? 0 : 1;
}
