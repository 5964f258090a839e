// The skinned button's shape, size and looks under the mouse; the transparent label and check box
// drawing over their parent's picture. Mouse events go through the window, as real ones do, so
// that the button's shape decides which widget receives them.
#include <gtest/gtest.h>

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "res/resource.h"
#include "ui/controls/resources.h"
#include "ui/controls/skin_button.h"
#include "ui/controls/trans_check_box.h"
#include "ui/controls/transparent_static.h"

namespace tvx::ui {
namespace {

using namespace tvx::res;
using Look = CxSkinButton::Look;

// A parent that paints vertical stripes (no two neighbouring columns alike) and counts the
// presses that reach it.
class StripedHost : public QWidget {
 public:
  // The fixed size keeps the grabbed image and every coordinate the tests use inside a known 200 x
  // 120 area.
  StripedHost() { setFixedSize(200, 120); }
  // The hue advances 37 degrees per column, modulo 360. Since 37 and 360 share no factor, the hues
  // repeat only every 360 columns, so each of the 200 columns has its own colour. For example, x=0
  // gives 0, x=1 gives 37 and x=10 gives 10.
  static QColor Stripe(int x) { return QColor::fromHsv((x * 37) % 360, 90, 240); }
  // Counts only the presses the button let through to its parent, which shows where the mask is
  // open.
  int presses = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Paints one-pixel columns so that any column a child covers can be found by comparing it with
    // Stripe(x).
    for (int x = 0; x < width(); ++x) p.fillRect(x, 0, 1, height(), Stripe(x));
  }
  // Any press that Qt routes here rather than to the button is counted.
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Builds a button on the striped host from the web bitmaps, shows it, and parks the mouse away
// from the button before each test.
class SkinButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    // Moves the real cursor far off the screen so that its position cannot put the button into
    // hover once the window appears.
    QCursor::setPos(-1000, -1000);
    // The button is a child of host_, which deletes it, so button_ never needs deleting here.
    button_ = new CxSkinButton(&host_);
    button_->setGeometry(20, 20, 25, 25);  // the template's size; the mask's wins
    // Set before the skin so that the tool tip test can check that a later call replaces this
    // text.
    button_->AttachTooltip(QStringLiteral("信息"));
    // ASSERT in SetUp stops the test when a bitmap is missing, so no test runs against an
    // unskinned button.
    ASSERT_TRUE(button_->AssignSkinBitmaps(kBitmapWebNormal, kBitmapWebPressed, kBitmapWebHover,
                                           kBitmapWebMask));
    // Showing the host and waiting for exposure creates the QWindow that Window() returns and that
    // the mouse events and grabs need.
    host_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
    // Qt drops a move to where the cursor already is; start every test away from the button.
    QTest::mouseMove(Window(), Outside());
  }

  // Events sent to the window are routed by Qt to the widget under the point, so the button's mask
  // decides whether the button or the host receives them.
  QWindow* Window() { return host_.windowHandle(); }
  // A point of the button in window coordinates.
  QPoint At(QPoint local) { return button_->mapTo(&host_, local); }
  // (22,22) lies inside the 44 x 44 disc that the mask leaves.
  QPoint Centre() { return At(QPoint(22, 22)); }
  // (1,1) is inside the button's rectangle but on a white mask pixel, which is outside its region.
  QPoint WhiteCorner() { return At(QPoint(1, 1)); }
  // (100,60) in button coordinates is (120,80) in the host: off the button but still inside the
  // 200 x 120 host.
  QPoint Outside() { return At(QPoint(100, 60)); }

  StripedHost host_;
  CxSkinButton* button_ = nullptr;
};

// The mask gives the button a 44 x 44 size and a disc shape. A failed assignment on a second
// button changes nothing.
TEST_F(SkinButtonTest, TakesTheMasksSizeAndShape) {
  // The 25 x 25 geometry from SetUp is overridden by the mask's size.
  EXPECT_EQ(button_->size(), QSize(44, 44));
  EXPECT_EQ(button_->pos(), QPoint(20, 20));
  EXPECT_TRUE(button_->mask().contains(QPoint(22, 22)));
  // The top middle lies inside the disc, while the corners (0,0) and (43,43) lie outside it.
  EXPECT_TRUE(button_->mask().contains(QPoint(22, 0)));
  EXPECT_FALSE(button_->mask().contains(QPoint(0, 0)));
  EXPECT_FALSE(button_->mask().contains(QPoint(43, 43)));

  // A second button, local to the test, is destroyed before host_ and removes itself from its
  // parent.
  CxSkinButton eye(&host_);
  ASSERT_TRUE(eye.AssignSkinBitmaps(kBitmapEyeNormal, kBitmapEyePressed, kBitmapEyeHover,
                                    kBitmapEyeMask));
  EXPECT_EQ(eye.size(), QSize(18, 18));
  // 4711 names no bitmap, so one null picture makes the whole assignment fail and the earlier eye
  // pictures and size stay.
  EXPECT_FALSE(eye.AssignSkinBitmaps(kBitmapEyeNormal, kBitmapEyePressed, kBitmapEyeHover, 4711));
  EXPECT_EQ(eye.size(), QSize(18, 18));
}

// A click on a white mask pixel reaches the host, not the button. A click at the centre reaches
// the button, not the host.
TEST_F(SkinButtonTest, ClickOnWhiteMaskPixelFallsThrough) {
  QSignalSpy clicked(button_, &QAbstractButton::clicked);
  QTest::mouseClick(Window(), Qt::LeftButton, {}, WhiteCorner());
  EXPECT_EQ(clicked.size(), 0);
  EXPECT_EQ(host_.presses, 1);
  QTest::mouseClick(Window(), Qt::LeftButton, {}, Centre());
  EXPECT_EQ(clicked.size(), 1);
  EXPECT_EQ(host_.presses, 1);
}

// Hover starts and ends as the cursor crosses the mask's edge, not the rectangle's edge.
TEST_F(SkinButtonTest, HoverFollowsTheMouse) {
  EXPECT_EQ(button_->CurrentLook(), Look::kNormal);
  QTest::mouseMove(Window(), Centre());
  EXPECT_EQ(button_->CurrentLook(), Look::kHover);
  QTest::mouseMove(Window(), WhiteCorner());  // inside the rectangle, outside the disc
  // At the white corner the widget under the cursor is the host, so the button gets a leave event
  // and drops its hover.
  EXPECT_EQ(button_->CurrentLook(), Look::kNormal);
  QTest::mouseMove(Window(), Centre());
  EXPECT_EQ(button_->CurrentLook(), Look::kHover);
  QTest::mouseMove(Window(), Outside());
  EXPECT_EQ(button_->CurrentLook(), Look::kNormal);
}

// While the button is held, the pressed look shows only while the cursor is inside the disc. A
// release off the disc sends no click, but a release elsewhere on the disc does.
TEST_F(SkinButtonTest, PressedLookFollowsTheMouseAndReleaseOutsideSendsNoClick) {
  QSignalSpy clicked(button_, &QAbstractButton::clicked);
  QTest::mouseMove(Window(), Centre());
  QTest::mousePress(Window(), Qt::LeftButton, {}, Centre());
  EXPECT_EQ(button_->CurrentLook(), Look::kPressed);
  QTest::mouseMove(Window(), Outside());
  // The press cleared hover, and outside the disc the button is no longer down, so the look is
  // normal.
  EXPECT_EQ(button_->CurrentLook(), Look::kNormal);
  QTest::mouseMove(Window(), At(QPoint(30, 30)));
  // (30,30) is back inside the disc, so the base class makes the button down again.
  EXPECT_EQ(button_->CurrentLook(), Look::kPressed);
  QTest::mouseMove(Window(), WhiteCorner());
  EXPECT_EQ(button_->CurrentLook(), Look::kNormal);
  // The button grabbed the mouse at the press, so this release goes to the button even over a
  // white pixel, and the host counts nothing.
  QTest::mouseRelease(Window(), Qt::LeftButton, {}, WhiteCorner());
  EXPECT_EQ(clicked.size(), 0);
  EXPECT_EQ(host_.presses, 0) << "the press belonged to the button";

  QTest::mousePress(Window(), Qt::LeftButton, {}, Centre());
  // (15,30) is a different point of the disc from the press, and the release still clicks.
  QTest::mouseRelease(Window(), Qt::LeftButton, {}, At(QPoint(15, 30)));
  EXPECT_EQ(clicked.size(), 1);
}

// A double click is a second press and release, and the button counts each of the two as a click.
TEST_F(SkinButtonTest, DoubleClickPressesTwice) {
  QSignalSpy clicked(button_, &QAbstractButton::clicked);
  QTest::mouseDClick(Window(), Qt::LeftButton, {}, Centre());
  EXPECT_EQ(clicked.size(), 2);
}

// Taking the focus away from a held button ends the press, so the later release gives no click.
TEST_F(SkinButtonTest, LosingFocusWhilePressedEndsThePress) {
  QSignalSpy clicked(button_, &QAbstractButton::clicked);
  QWidget other(&host_);
  // StrongFocus lets this plain widget accept the focus that setFocus moves to it.
  other.setFocusPolicy(Qt::StrongFocus);
  other.setGeometry(150, 80, 20, 20);
  other.show();
  QTest::mousePress(Window(), Qt::LeftButton, {}, Centre());
  ASSERT_EQ(button_->CurrentLook(), Look::kPressed);
  other.setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(button_->CurrentLook(), Look::kNormal);
  QTest::mouseRelease(Window(), Qt::LeftButton, {}, Centre());
  EXPECT_EQ(clicked.size(), 0);
}

// The grabbed host shows the normal, hover and pressed picture at the centre as the look changes,
// and the normal picture when disabled.
TEST_F(SkinButtonTest, PaintsTheLookThroughTheMask) {
  const QPoint centre(22, 22);
  // Grabs the whole host each time, so the pixel comes from what the button actually painted over
  // the stripes.
  const auto shown = [&] { return host_.grab().toImage().pixel(At(centre)); };
  const auto picture = [&](int id) { return LoadBitmap(id).pixel(centre); };
  EXPECT_EQ(shown(), picture(kBitmapWebNormal));
  QTest::mouseMove(Window(), Centre());
  EXPECT_EQ(shown(), picture(kBitmapWebHover));
  QTest::mousePress(Window(), Qt::LeftButton, {}, Centre());
  EXPECT_EQ(shown(), picture(kBitmapWebPressed));
  QTest::mouseRelease(Window(), Qt::LeftButton, {}, Centre());
  // Disabled has its own look but paintEvent draws it with the normal picture, as the next check
  // expects.
  button_->setEnabled(false);
  EXPECT_EQ(button_->CurrentLook(), Look::kDisabled);
  EXPECT_EQ(shown(), picture(kBitmapWebNormal));
  // Outside the disc the parent's picture stays.
  const QPoint corner = At(QPoint(0, 0));
  EXPECT_EQ(host_.grab().toImage().pixel(corner), StripedHost::Stripe(corner.x()).rgb());
}

TEST_F(SkinButtonTest, TooltipTextIsReplaced) {
  EXPECT_EQ(button_->toolTip(), QStringLiteral("信息"));
  button_->AttachTooltip(QStringLiteral("密码可见"));
  EXPECT_EQ(button_->toolTip(), QStringLiteral("密码可见"));
}

// Columns of the label's rectangle where the grabbed host differs from its stripes.
std::vector<int> InkColumns(StripedHost& host, const QRect& area) {
  const QImage image = host.grab().toImage();
  std::vector<int> columns;
  for (int x = area.left(); x <= area.right(); ++x) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      if (image.pixel(x, y) != StripedHost::Stripe(x).rgb()) {
        columns.push_back(x);
        // One differing pixel is enough to mark the column, so the column is added once.
        break;
      }
    }
  }
  return columns;
}

// The label draws only its text over the parent's picture, and a shorter text leaves nothing of
// the longer one behind.
TEST(CTransparentStatic, PictureStaysVisibleBehindChangingText) {
  StripedHost host;
  CTransparentStatic label(QStringLiteral("删除进度：一二三四五六七八"), &host);
  label.setGeometry(10, 10, 180, 14);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  const QRect area = label.geometry();
  std::vector<int> ink = InkColumns(host, area);
  ASSERT_FALSE(ink.empty());
  // The long text's last marked column lies past x=140 of the host, near the right end of the
  // 10..189 area.
  EXPECT_GT(ink.back(), 140) << "the long text reaches far right";
  // Fewer than all 180 columns differ, so the stripes still show between the characters and no
  // opaque fill was painted.
  EXPECT_LT(ink.size(), 180u) << "the background shows between the characters";

  label.setText(QStringLiteral("进度："));
  ink = InkColumns(host, area);
  ASSERT_FALSE(ink.empty());
  // After the change no column at x=60 or beyond differs, so the old text's area was repainted
  // from the parent.
  EXPECT_LT(ink.back(), 60) << "nothing of the old text, no fill, is left to the right";
}

// A path wider than the label keeps its start and its end, "…" between, and the whole path as the
// tool tip; a text that fits is shown whole without one.
TEST(CTransparentStatic, ElidesATooLongTextInTheMiddleWithTheWholeTextAsToolTip) {
  // The 60 'd' characters make the path far wider than the 180-pixel label.
  const QString longPath = QStringLiteral("源文件: /home/用户/") + QString(60, QChar('d')) +
                           QStringLiteral("/最后的文件.code");
  struct Case {
    const char* name;
    QString text;
    bool elided;
  };
  const Case cases[] = {
      {"a long path", longPath, true},
      {"a short path", QStringLiteral("源文件: /tmp/a.code"), false},
      {"no text", QString(), false},
  };
  StripedHost host;
  CTransparentStatic label(&host);
  label.setGeometry(10, 10, 180, 14);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  // Each case runs on the same label in turn, so each setText must fully replace what the previous
  // one left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    label.setText(c.text);
    // text() returns the whole text, whether or not the label shows it elided.
    EXPECT_EQ(label.text(), c.text);
    const QString shown = label.ShownText();
    // The shown text, elided or not, never needs more width than the label's contents.
    EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), label.contentsRect().width());
    if (c.elided) {
      // 0x2026 is the single-character horizontal ellipsis.
      EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
      EXPECT_TRUE(shown.startsWith(QStringLiteral("源文件: /"))) << shown.toStdString();
      EXPECT_TRUE(shown.endsWith(QStringLiteral(".code"))) << shown.toStdString();
      EXPECT_EQ(label.ToolTipText(), c.text);
    } else {
      EXPECT_EQ(shown, c.text);
      EXPECT_TRUE(label.ToolTipText().isEmpty());
    }
  }
  label.setText(longPath);
  const std::vector<int> ink = InkColumns(host, label.geometry());
  ASSERT_FALSE(ink.empty());
  // The last marked column is within 30 pixels of the label's right edge, so the kept end of the
  // path is drawn at the right.
  EXPECT_GT(ink.back(), label.geometry().right() - 30) << "the path's end is painted, at the right";
}

// A check box on the striped host, 112 x 18 pixels, shown before each test.
class CTransCheckBoxTest : public testing::Test {
 protected:
  void SetUp() override {
    check.setGeometry(10, 10, 112, 18);  // 64 x 10 dialog units
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  StripedHost host;
  // Declared after host, so it is destroyed first and leaves its parent, rather than being deleted
  // by host and then destroyed again.
  CTransCheckBox check{QStringLiteral("加密前压缩文件"), &host};
};

// In both states the box and the caption are drawn apart, with only the parent's picture between
// them.
TEST_F(CTransCheckBoxTest, BoxOfFifteenPixelsCaptionTwentyToTheRight) {
  for (bool checked : {false, true}) {
    check.setChecked(checked);
    const std::vector<int> ink = InkColumns(host, check.geometry());
    ASSERT_FALSE(ink.empty());
    std::vector<int> box, caption;
    for (int x : ink) {
      // Converts host columns to check box columns so that they can be compared with the class's
      // offsets.
      const int local = x - check.x();
      // No ink may fall in the gap from kBoxWidth up to kCaptionOffset.
      EXPECT_FALSE(local >= CTransCheckBox::kBoxWidth && local < CTransCheckBox::kCaptionOffset)
          << "column " << local << " lies between the box and the caption";
      (local < CTransCheckBox::kBoxWidth ? box : caption).push_back(local);
    }
    ASSERT_FALSE(box.empty());
    ASSERT_FALSE(caption.empty());
    // The caption starts no more than 2 pixels after kCaptionOffset.
    EXPECT_LE(caption.front(), CTransCheckBox::kCaptionOffset + 2);
    // The caption has at most 92 columns available, since 112 - 20 = 92. Fewer marked columns
    // means gaps where the stripes show.
    EXPECT_LT(caption.size(), 92u) << "no fill behind the caption";
  }
}

// A click on the box, a click on the caption and a space key each toggle the check box once, for
// three toggled signals.
TEST_F(CTransCheckBoxTest, StandardCheckBehaviour) {
  QSignalSpy toggled(&check, &QCheckBox::toggled);
  QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(7, 9));  // the box
  EXPECT_TRUE(check.isChecked());
  QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(60, 9));  // the caption
  EXPECT_FALSE(check.isChecked());
  check.setFocus();
  QTest::keyClick(&check, Qt::Key_Space);
  EXPECT_TRUE(check.isChecked());
  EXPECT_EQ(toggled.size(), 3);
}

}  // namespace
}  // namespace tvx::ui
