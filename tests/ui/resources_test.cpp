// The resource file holds every picture with its size and role; menus and strings by id.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <set>

#include "res/resource.h"
#include "ui/control_ids.h"
#include "ui/controls/dialog_units.h"
#include "ui/controls/resources.h"

namespace tvx::ui {
namespace {

using namespace tvx::res;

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
  EXPECT_TRUE(LoadBitmap(4711).isNull());
}

TEST(Resources, MasksAreBlackDiscsOnWhite) {
  for (int id : {kBitmapWebMask, kBitmapEyeMask}) {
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
    EXPECT_NE(LoadBitmap(ids[0]), LoadBitmap(ids[1]));
    EXPECT_NE(LoadBitmap(ids[0]), LoadBitmap(ids[2]));
    EXPECT_NE(LoadBitmap(ids[1]), LoadBitmap(ids[2]));
  }
}

TEST(Resources, BackgroundIsLightAndNotFlat) {
  const QImage background = LoadBitmap(kBitmapBackground).convertToFormat(QImage::Format_RGB32);
  int darkest = 255, lightest = 0;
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
    EXPECT_EQ(icon.pixmap(32, 32).size(), QSize(32, 32)) << id;
  }
  EXPECT_TRUE(LoadIcon(4711).isNull());
}

TEST(Resources, MenusCarryTheirCommands) {
  const struct {
    int id;
    std::vector<std::pair<int, QString>> items;  // command 0: separator
  } menus[] = {
      {kMenuEncryptList, {{32772, "移除选定文件(&R)"}}},
      {kMenuDecryptList, {{32774, "解密选定文件(&D)"}, {0, ""}, {32776, "从加密文件中删除选定文件(&D)"}}},
      {4711, {}},
  };
  for (const auto& m : menus) {
    const std::unique_ptr<QMenu> menu = LoadMenu(m.id, nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(m.items.size())) << m.id;
    for (std::size_t i = 0; i < m.items.size(); ++i) {
      const QAction* action = actions[static_cast<qsizetype>(i)];
      if (m.items[i].first == 0) {
        EXPECT_TRUE(action->isSeparator());
      } else {
        EXPECT_EQ(action->data().toInt(), m.items[i].first);
        EXPECT_EQ(action->text(), m.items[i].second);
      }
    }
  }
}

TEST(Resources, TemplatesInPixels) {
  EXPECT_EQ(DialogClientSize(kMainTemplate), QSize(558, 740));  // under its 560 x 741 picture
  EXPECT_EQ(DialogClientSize(kAboutTemplate), QSize(576, 201));
  EXPECT_EQ(ControlRect(*FindControl(kMainTemplate, kIdFileList)), QRect(12, 114, 534, 389));
  for (const DialogTemplate* dialog :
       {&kAboutTemplate, &kMainTemplate, &kFileExistTemplate, &kMessageTemplate}) {
    std::set<int> ids;
    for (const ControlTemplate& control : dialog->controls) {
      if (control.id != kIdStatic) {
        EXPECT_TRUE(ids.insert(control.id).second) << control.id;
      }
      EXPECT_LE(control.x + control.width, dialog->width) << dialog->id << " " << control.id;
      EXPECT_LE(control.y + control.height, dialog->height) << dialog->id << " " << control.id;
    }
  }
  EXPECT_EQ(FindControl(kMessageTemplate, 4711), nullptr);
}

TEST(Resources, AboutString) {
  EXPECT_EQ(LoadString(kStringAboutBox), QStringLiteral("关于 TVXEncode(&A)..."));
  EXPECT_TRUE(LoadString(4711).isEmpty());
}

}  // namespace
}  // namespace tvx::ui
