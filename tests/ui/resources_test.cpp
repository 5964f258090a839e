// The resource file holds every picture with its size and role; the dialog templates fit their
// pictures and their controls fit the templates. The menus and the string are checked where they
// are shown: the file list's menus and the dialog's background menu.
#include <gtest/gtest.h>

#include <set>

#include "res/resource.h"
#include "res/control_ids.h"
#include "ui/controls/dialog_units.h"
#include "ui/controls/resources.h"

namespace tvx::ui {
namespace {

using namespace tvx::res;

// Alpha is masked off, so only the colour decides whether a pixel is white.
bool IsPureWhite(QRgb pixel) { return (pixel & 0xffffff) == 0xffffff; }

TEST(Resources, EveryBitmapHasItsSize) {
  const struct { int id; int width, height; } bitmaps[] = {
      {kBitmapWebNormal, 44, 44}, {kBitmapWebPressed, 44, 44}, {kBitmapWebHover, 44, 44},
      {kBitmapWebMask, 44, 44},   {kBitmapEyeNormal, 18, 18},  {kBitmapEyePressed, 18, 18},
      {kBitmapEyeHover, 18, 18},  {kBitmapEyeMask, 18, 18},    {kBitmapBackground, 560, 741},
  };
  for (const auto& b : bitmaps) {
    const QImage image = LoadBitmap(b.id);
    ASSERT_FALSE(image.isNull()) << b.id;
    EXPECT_EQ(image.size(), QSize(b.width, b.height)) << b.id;
  }
  // 4711 is no resource id, so LoadBitmap must return a null image rather than fail.
  EXPECT_TRUE(LoadBitmap(4711).isNull());
}

TEST(Resources, MasksAreBlackDiscsOnWhite) {
  for (int id : {kBitmapWebMask, kBitmapEyeMask}) {
    // Converting to RGB32 makes pixel() comparable whatever format the file is stored in. For a
    // 44-pixel mask, last is 43 and mid is 22, so the black points include (22, 1) and (22, 42),
    // one pixel from the edges.
    const QImage mask = LoadBitmap(id).convertToFormat(QImage::Format_RGB32);
    const int last = mask.width() - 1;
    const int mid = mask.width() / 2;
    for (QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)}) {
      EXPECT_TRUE(IsPureWhite(mask.pixel(corner))) << id;
    }
    for (QPoint inside : {QPoint(mid, mid), QPoint(mid, 1), QPoint(1, mid), QPoint(mid, last - 1)}) {
      EXPECT_EQ(mask.pixel(inside) & 0xffffff, 0u) << id;
    }
  }
}

TEST(Resources, LooksOfOneButtonDiffer) {
  for (auto ids : {std::array{kBitmapWebNormal, kBitmapWebPressed, kBitmapWebHover},
                   std::array{kBitmapEyeNormal, kBitmapEyePressed, kBitmapEyeHover}}) {
    // QImage comparison is pixel by pixel, so each pair of looks must differ somewhere.
    EXPECT_NE(LoadBitmap(ids[0]), LoadBitmap(ids[1]));
    EXPECT_NE(LoadBitmap(ids[0]), LoadBitmap(ids[2]));
    EXPECT_NE(LoadBitmap(ids[1]), LoadBitmap(ids[2]));
  }
}

TEST(Resources, BackgroundIsLightAndNotFlat) {
  const QImage background = LoadBitmap(kBitmapBackground).convertToFormat(QImage::Format_RGB32);
  int darkest = 255, lightest = 0;
  // Sampling every 7th pixel in both directions gives 80 x 106 = 8480 samples on the 560 x 741
  // background. qGray weighs the channels to give one brightness value.
  for (int y = 0; y < background.height(); y += 7) {
    for (int x = 0; x < background.width(); x += 7) {
      const int grey = qGray(background.pixel(x, y));
      darkest = std::min(darkest, grey);
      lightest = std::max(lightest, grey);
    }
  }
  EXPECT_GT(darkest, 150) << "dark text must stay readable everywhere";
  EXPECT_GT(lightest - darkest, 20) << "a designed picture, not a flat fill";
}

TEST(Resources, IconsComeInSeveralSizes) {
  for (int id : {kIconApplication, kIconInformation}) {
    const QIcon icon = LoadIcon(id);
    ASSERT_FALSE(icon.isNull()) << id;
    EXPECT_FALSE(icon.availableSizes().isEmpty());
    // A 32 x 32 pixmap must come back at exactly that size from the icon's available sizes.
    EXPECT_EQ(icon.pixmap(32, 32).size(), QSize(32, 32)) << id;
  }
  EXPECT_TRUE(LoadIcon(4711).isNull());
}

TEST(Resources, TemplatesInPixels) {
  // The main template's client area is one pixel smaller in each direction than its 560 x 741
  // background, so the picture covers it.
  EXPECT_EQ(DialogClientSize(kMainTemplate), QSize(558, 740));  // under its 560 x 741 picture
  EXPECT_EQ(DialogClientSize(kAboutTemplate), QSize(576, 201));
  EXPECT_EQ(ControlRect(*FindControl(kMainTemplate, kIdFileList)), QRect(12, 114, 534, 389));
  for (const DialogTemplate* dialog :
       {&kAboutTemplate, &kMainTemplate, &kFileExistTemplate, &kMessageTemplate}) {
    std::set<int> ids;
    for (const ControlTemplate& control : dialog->controls) {
      // Control ids must be unique within a template, except kIdStatic, which may repeat. Every
      // control must lie inside its dialog, compared in template units.
      if (control.id != kIdStatic) {
        EXPECT_TRUE(ids.insert(control.id).second) << control.id;
      }
      EXPECT_LE(control.x + control.width, dialog->width) << dialog->id << " " << control.id;
      EXPECT_LE(control.y + control.height, dialog->height) << dialog->id << " " << control.id;
    }
  }
  EXPECT_EQ(FindControl(kMessageTemplate, 4711), nullptr);
}

}  // namespace
}  // namespace tvx::ui
