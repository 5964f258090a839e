// Resource ids of the desktop program, and the resources that are plain data: menus, the string
// table and the dialog templates (positions and sizes in dialog units). The pictures themselves
// are in tvx.qrc, named by id ("bitmaps/137.png", "icons/128_32.png"). No Qt here, so the data can
// be read by anything; constant data only, thread-safe.
#pragma once

#include <span>

namespace tvx::res {

// Dialog templates.
inline constexpr int kDialogAbout = 100;
inline constexpr int kDialogMain = 102;
inline constexpr int kDialogFileExist = 132;
inline constexpr int kDialogMessage = 133;
inline constexpr int kDialogPasswordAgain = 131;

// Icons.
inline constexpr int kIconApplication = 128;
inline constexpr int kIconInformation = 134;

// Bitmaps: the web button set (44 x 44), the password button set (18 x 18), the background.
inline constexpr int kBitmapWebMask = 135;
inline constexpr int kBitmapWebNormal = 137;
inline constexpr int kBitmapWebHover = 138;
inline constexpr int kBitmapWebPressed = 139;
inline constexpr int kBitmapEyeNormal = 144;
inline constexpr int kBitmapEyePressed = 1019;
inline constexpr int kBitmapEyeHover = 1020;
inline constexpr int kBitmapBackground = 1021;
inline constexpr int kBitmapEyeMask = 1022;

// Menus: the file list's context menus in encrypt and in decrypt mode.
inline constexpr int kMenuEncryptList = 140;
inline constexpr int kMenuDecryptList = 141;

// Commands.
inline constexpr int kCommandAboutBox = 16;
inline constexpr int kCommandRemoveSelected = 32772;
inline constexpr int kCommandDecryptSelected = 32774;
inline constexpr int kCommandDeleteSelected = 32776;
inline constexpr int kCommandOpenSelected = 32778;
inline constexpr int kCommandAddToContainer = 32780;

// Strings.
inline constexpr int kStringAboutBox = 101;

// Control ids shared by several templates.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdStatic = -1;

// ---- Menus ----------------------------------------------------------------------------------

// One item of a pop-up menu; command 0 is a separator.
struct MenuItem {
  int command;
  const char* text;  // UTF-8
};

inline constexpr MenuItem kEncryptListMenu[] = {
    {kCommandRemoveSelected, "移除选定文件(&R)"},
};
inline constexpr MenuItem kDecryptListMenu[] = {
    {kCommandOpenSelected, "打开(&O)"},
    {0, ""},
    {kCommandDecryptSelected, "解密选定文件(&D)"},
    {kCommandAddToContainer, "添加文件(&A)..."},
    {0, ""},
    {kCommandDeleteSelected, "从加密文件中删除选定文件(&R)"},
};

// The items of the first pop-up of menu `id`; empty for an unknown id.
constexpr std::span<const MenuItem> MenuItems(int id) {
  switch (id) {
    case kMenuEncryptList: return kEncryptListMenu;
    case kMenuDecryptList: return kDecryptListMenu;
    default: return {};
  }
}

// ---- String table ---------------------------------------------------------------------------

// The UTF-8 text of string `id`; "" for an unknown id.
constexpr const char* StringText(int id) {
  switch (id) {
    case kStringAboutBox: return "关于 TVXEncode(&A)...";
    default: return "";
  }
}

// ---- Dialog templates -----------------------------------------------------------------------

enum class ControlKind {
  kPushButton,
  kDefaultPushButton,
  kStatic,
  kIcon,  // a static showing icon `resource`
  kEdit,
  kPasswordEdit,
  kRadioButton,
  kCheckBox,
  kListView,
  kProgressBar,
  kLink,
};

struct ControlTemplate {
  int id;
  ControlKind kind;
  const char* text;  // UTF-8
  int x, y, width, height;  // dialog units
  int resource = 0;  // the icon of a kIcon control
  // WS_TABSTOP: Tab stops at the control. Statics, icons and progress bars take no focus whatever
  // it says; of a group of radio buttons Tab stops at the checked one, and the arrow keys move on.
  bool tabStop = true;
};

struct DialogTemplate {
  int id;
  const char* caption;  // UTF-8
  int fontPoints;
  int width, height;  // dialog units, client area
  std::span<const ControlTemplate> controls;  // in tab order
};

inline constexpr ControlTemplate kAboutControls[] = {
    {kIdStatic, ControlKind::kIcon, "", 14, 14, 21, 20, kIconApplication},
    {kIdStatic, ControlKind::kStatic, "Talvix-文件加密器 V3.01", 42, 14, 114, 8},
    {kIdStatic, ControlKind::kStatic, "", 42, 38, 200, 8},
    {kIdStatic, ControlKind::kStatic, "解密支持单独解密或删除部分文件。", 42, 62, 111, 8},
    {1007, ControlKind::kLink, "更多信息请访问Talvix网站", 161, 62, 108, 14},
    {kIdOk, ControlKind::kDefaultPushButton, "确定", 272, 94, 50, 14},
};
inline constexpr DialogTemplate kAboutTemplate{
    kDialogAbout, "关于 Talvix-文件加密器", 9, 329, 115, kAboutControls};

inline constexpr ControlTemplate kMainControls[] = {
    {kIdOk, ControlKind::kDefaultPushButton, "开始解密文件", 173, 402, 86, 14},
    {kIdCancel, ControlKind::kPushButton, "关闭", 262, 402, 50, 14},
    {1000, ControlKind::kRadioButton, "加密文件", 21, 17, 43, 10},
    {1001, ControlKind::kRadioButton, "解密文件", 88, 17, 43, 10},
    {1008, ControlKind::kStatic, "源文件：", 14, 48, 298, 8},
    {1014, ControlKind::kStatic, "生成文件：", 14, 301, 35, 8},
    {1004, ControlKind::kEdit, "", 53, 298, 213, 14},
    {1005, ControlKind::kPushButton, "浏览...", 270, 298, 29, 14},
    {1015, ControlKind::kStatic, "解密密码：", 14, 327, 35, 8},
    {1006, ControlKind::kPasswordEdit, "", 53, 324, 89, 14},
    {1011, ControlKind::kStatic, "", 14, 350, 39, 8},
    {1013, ControlKind::kStatic, "正在生成：", 14, 366, 298, 8},
    {1012, ControlKind::kProgressBar, "", 53, 347, 247, 14},
    {1009, ControlKind::kPushButton, "", 7, 391, 25, 25},
    {1016, ControlKind::kListView, "", 7, 65, 305, 222},
    {1010, ControlKind::kPushButton, "选择加密文件", 163, 17, 73, 14},
    {1017, ControlKind::kPushButton, "预览加密文件", 240, 17, 73, 14},
    {1018, ControlKind::kCheckBox, "加密前压缩文件", 15, 48, 64, 10},
    {1019, ControlKind::kCheckBox, "加固加密（更安全，但只能用本程序打开）", 85, 48, 170, 10},
    {1003, ControlKind::kPushButton, "", 147, 326, 12, 11},
};
inline constexpr DialogTemplate kMainTemplate{
    kDialogMain, "Talvix-文件加密（解密）工具", 9, 319, 423, kMainControls};

inline constexpr ControlTemplate kFileExistControls[] = {
    {1008, ControlKind::kStatic, "当前文件已存在，是否覆盖？", 7, 18, 390, 8},
    {1003, ControlKind::kPushButton, "全是", 74, 59, 50, 14},
    {1005, ControlKind::kDefaultPushButton, "是", 142, 59, 50, 14},
    {1009, ControlKind::kPushButton, "否", 210, 59, 50, 14},
    {1010, ControlKind::kPushButton, "全否", 278, 59, 50, 14},
};
inline constexpr DialogTemplate kFileExistTemplate{
    kDialogFileExist, "Talvix提示", 8, 404, 80, kFileExistControls};

inline constexpr ControlTemplate kMessageControls[] = {
    {kIdOk, ControlKind::kDefaultPushButton, "关闭", 259, 60, 50, 14},
    {1008, ControlKind::kStatic, "", 52, 18, 239, 8},
    {1014, ControlKind::kStatic, "", 52, 36, 239, 8},
    {kIdStatic, ControlKind::kIcon, "", 17, 13, 21, 20, kIconInformation},
};
inline constexpr DialogTemplate kMessageTemplate{
    kDialogMessage, "Talvix提示", 8, 316, 81, kMessageControls};

// The second password prompt before an encryption, in the style of the other prompts.
inline constexpr ControlTemplate kPasswordAgainControls[] = {
    {1008, ControlKind::kStatic, "请再次输入加密密码：", 7, 12, 246, 8},
    {1006, ControlKind::kPasswordEdit, "", 7, 26, 246, 14},
    {kIdOk, ControlKind::kDefaultPushButton, "确定", 146, 50, 50, 14},
    {kIdCancel, ControlKind::kPushButton, "取消", 203, 50, 50, 14},
};
inline constexpr DialogTemplate kPasswordAgainTemplate{
    kDialogPasswordAgain, "Talvix提示", 8, 260, 71, kPasswordAgainControls};

// The control `id` of a template; nullptr when it has none. For kIdStatic, the first one.
constexpr const ControlTemplate* FindControl(const DialogTemplate& dialog, int id) {
  for (const ControlTemplate& control : dialog.controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

}  // namespace tvx::res
