// Whole jobs run through the dialog: encryption, preview, decryption, deletion, cancellation and
// the refusal to close while busy.
#include <QProgressBar>
#include <functional>
#include <tuple>

#include "dialog_fixture.h"
#include "engine/container_operations.h"
#include "engine/sealed/encrypt.h"
#include "jobs/job_notify_event.h"
#include "jobs/job_procs.h"
#include "support/plain_context.h"
#include "platform/file_system.h"
#include "platform/narrow_text.h"
#include "ui/controls/row_format.h"

namespace tvx::ui::testing {
namespace {

// What the dialog shows after each job notification it handled.
struct Shown {
  // Text of the status label read right after the dialog handled one job notification.
  QString status;
  // Value of the progress bar read at the same moment as the status.
  int progress;
};

// Records what the dialog shows after each job notification, without changing what the dialog
// does. It is constructed on the dialog before the notifications it should see are posted. At 861
// it is created only after the cancel click, so only the notifications that follow are checked.
class ShownRecorder : public QObject {
 public:
  // Installing the filter in the constructor means recording starts as soon as the object exists
  // and covers only events delivered after that.
  explicit ShownRecorder(CTVXEncodeDlg* dialog) : dialog_(dialog) { dialog->installEventFilter(this); }
  std::vector<Shown> shown;

 protected:
  // Any event that is not a job notification for the watched dialog passes through untouched, so
  // clicks, painting and the dialog's other events behave as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != dialog_ || event->type() != jobs::kJobNotifyEventType) return false;
    // The cast is there because QWidget::event is protected while QObject::event is public.
    // Virtual dispatch still reaches the dialog's own handler, so the notification is handled
    // exactly as it would be without the filter.
    static_cast<QObject*>(dialog_)->event(event);
    // The controls are read only after the dialog's handler has run, so each snapshot is the state
    // the notification produced, not the state before it.
    shown.push_back({dialog_->findChild<QLabel*>(QString::number(kIdStatusLabel))->text(),
                     dialog_->findChild<QProgressBar*>(QString::number(kIdProgressBar))->value()});
    // Returning true stops normal delivery; without it the dialog would handle each notification a
    // second time.
    return true;
  }

 private:
  CTVXEncodeDlg* dialog_;
};

// Lists a container outside the dialog with a plain context. Names come back in stored order. Any
// non-ok status collapses to the single name "(unreadable)", so a failed comparison shows that
// value instead of an empty list.
std::vector<std::string> Listed(const std::string& container, const std::string& password = "secret") {
  std::vector<ListedEntry> entries;
  if (!ListContainer(tvx::testing::PlainContext(platform::RealFileSystem()), container, password, &entries).ok()) {
    return {"(unreadable)"};
  }
  std::vector<std::string> names;
  for (const ListedEntry& entry : entries) names.push_back(entry.name.utf8());
  return names;
}

// Only the folder's own entries are listed, not those of subfolders. They are sorted because
// directory_iterator gives no fixed order.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

using DialogJobsTest = DialogTest;

TEST_F(DialogJobsTest, EncryptionShowsEachFileAndProgressThenSucceeds) {
  WriteFile(dir_.File("a.txt"), PatternBytes(20000, 1));
  WriteFile(dir_.File("b.bin"), PatternBytes(9000, 2));
  std::filesystem::create_directory(dir_.path() / "locked");
  // Five picks: two readable files, one missing path, one folder and a repeat of a.txt. The repeat
  // gets no row and no note of its own.
  AddFiles({Q(dir_.File("a.txt")), Q(dir_.File("missing.txt")), Q((dir_.path() / "locked").string()),
            Q(dir_.File("b.bin")), Q(dir_.File("a.txt"))});
  // Unreadable files are left out with one note after the batch; the rest keep consecutive numbers.
  EXPECT_EQ(notes_, QStringList{QStringLiteral("missing.txt无法打开,将被忽略;locked无法打开,将被忽略;")});
  // Sources are numbered from 1 in the order added. Preview rows start at 0 (see 599 and 653).
  EXPECT_EQ(ItemData(), (std::vector<std::int32_t>{1, 2}));
  notes_.clear();

  UserPrompts::SetNextFileName(Q(dir_.File("out.code")));
  Click(kIdBrowseButton);
  EXPECT_EQ(Text(kIdOutputEdit), Q(dir_.File("out.code")));
  Type(kIdPasswordEdit, QStringLiteral("secret"));
  // Compression is switched off before Start, so the job stores the files and CompressMode reports
  // kStore below.
  Control<QCheckBox>(kIdCompressCheckBox)->setChecked(false);
  // The recorder is installed before Start, so every notification of this job is captured, from
  // the first file to the end.
  ShownRecorder recorder(dlg_.get());
  Click(kIdStartButton);
  EXPECT_FALSE(dlg_->IsIdle());
  EXPECT_EQ(Text(kIdCloseButton), QStringLiteral("取消"));
  EXPECT_EQ(Text(kIdProgressLabel), QStringLiteral("加密进度："));
  EXPECT_FALSE(Control(kIdStartButton)->isEnabled());
  EXPECT_FALSE(Control(kIdBrowseButton)->isEnabled());
  EXPECT_EQ(dlg_->CompressMode(), CompressionMode::kStore);
  WaitIdle();

  // Consecutive repeats are collapsed, so progress notifications that leave the status line as it
  // was add nothing. The expected sequence is a.txt, b.bin, then the empty line after the end.
  std::vector<QString> statuses;
  for (const Shown& s : recorder.shown) {
    if (statuses.empty() || statuses.back() != s.status) statuses.push_back(s.status);
  }
  // Once the job has ended the status line names no file any more.
  EXPECT_EQ(statuses, (std::vector<QString>{QStringLiteral("正在加密：") + Q(dir_.File("a.txt")),
                                            QStringLiteral("正在加密：") + Q(dir_.File("b.bin")), QString()}));
  ASSERT_GE(recorder.shown.size(), 2u);
  // The last snapshot is the end notification. The one before it is the final progress report,
  // which must have reached 100.
  EXPECT_EQ(recorder.shown[recorder.shown.size() - 2].progress, 100);
  EXPECT_EQ(notes_, QStringList{QStringLiteral("加密成功！")});
  EXPECT_EQ(Text(kIdCloseButton), QStringLiteral("关闭"));
  EXPECT_TRUE(Control(kIdStartButton)->isEnabled());
  EXPECT_EQ(Listed(dir_.File("out.code")), (std::vector<std::string>{"a.txt", "b.bin"}));
}

TEST_F(DialogJobsTest, CompressedEncryptionRoundTrips) {
  // MakeContainer leaves the compress box as the dialog starts, so this container is written with
  // kZip, as checked next.
  const std::string container = MakeContainer({"a.txt", "b.txt"});
  EXPECT_EQ(dlg_->CompressMode(), CompressionMode::kZip);
  std::filesystem::create_directory(dir_.path() / "out");
  Preview(container);
  Type(kIdOutputEdit, Q((dir_.path() / "out").string()));
  Click(kIdStartButton);
  WaitIdle();
  EXPECT_EQ(notes_, QStringList{QStringLiteral("解密成功！")});
  EXPECT_TRUE(ReadFile((dir_.path() / "out" / "b.txt").string()) == ReadFile(dir_.File("b.txt")));
}

// The rows of a sealed container show its names as stored, whatever script they are in.
TEST_F(DialogJobsTest, PreviewShowsSealedNamesOfEveryScript) {
  // The names cover an emoji, Cyrillic, Thai and a CJK character, all stored as UTF-8. Both the
  // emoji and the CJK character lie outside the Basic Multilingual Plane.
  const std::vector<std::string> names = {"🔐 ключ.txt", "รายงาน.txt", "𠀀.bin"};
  std::vector<EncryptSource> sources;
  for (const std::string& name : names) {
    WriteFile(dir_.File(name), name);
    // The path is handed over in the platform's narrow encoding. The stored name is given
    // separately as UTF-8 text, and that stored name is what the rows must show.
    sources.push_back({platform::Utf8ToNarrow(dir_.File(name)).value(), 0, Utf8Text(name)});
  }
  const std::string container = dir_.File("box.code");
  // KdfCost{1, 8} is the cheapest key cost, as in MakeSealedContainer, so opening the container in
  // Preview stays quick.
  ASSERT_TRUE(EncryptSealed(tvx::testing::PlainContext(platform::RealFileSystem()), sources,
                            platform::Utf8ToNarrow(container).value(), "secret", {false, KdfCost{1, 8}})
                  .ok());
  Preview(container);
  EXPECT_TRUE(notes_.isEmpty()) << notes_.join(' ').toStdString();
  ASSERT_EQ(List()->rowCount(), static_cast<int>(names.size()));
  for (int row = 0; row < List()->rowCount(); ++row) {
    EXPECT_EQ(List()->item(row, 0)->text(), Q(names[static_cast<std::size_t>(row)]));
    // Column 3 of a preview row also shows the stored name, since a container entry has no source
    // path.
    EXPECT_EQ(List()->item(row, 3)->text(), Q(names[static_cast<std::size_t>(row)]));
  }
}

TEST_F(DialogJobsTest, PreviewListsTheEntriesOrShowsWhyNot) {
  const std::string container = MakeContainer({"a.txt", "b.txt", "c.txt"});
  WriteFile(dir_.File("plain.code"), std::string(1000, 'p'));
  // The length argument keeps the two embedded NUL bytes, which a plain C-string constructor would
  // cut off at the first one. Only the presence of this header matters to the case, not its value.
  std::string legacy("7064384352\0\0", 12);
  WriteFile(dir_.File("old.code"), legacy + PatternBytes(8192, 5));
  struct Case {
    const char* name;
    std::string path;  // empty: none chosen
    QString password, note;
  };
  const std::vector<Case> cases = {
      {"no container", "", "secret", "请选择源文件！"},
      {"no password", container, "", "请输入解密密码！"},
      {"not a container", dir_.File("plain.code"), "secret",
       QStringLiteral("文件读取失败！\n“%1”不是TVXEncode加密文件").arg(Q(dir_.File("plain.code")))},
      {"legacy format", dir_.File("old.code"), "secret", "2.x版本加密的文件不支持预览！"},
      {"wrong password", container, "wrong", "解密密码错误！"},
      {"leading blank", container, " secret", ""},
  };
  // Each case runs on a fresh dialog, so rows or a chosen container from the previous case cannot
  // mask the result. The "leading blank" case expects success, so a password with a blank in front
  // still opens the container.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dlg_.reset(new CTVXEncodeDlg);
    dlg_->show();
    notes_.clear();
    if (!c.path.empty()) {
      UserPrompts::SetNextFileName(Q(c.path));
      Click(kIdAddOrSelectButton);
    }
    Type(kIdPasswordEdit, c.password);
    Click(kIdRemoveOrPreviewButton);
    WaitIdle();
    // An empty expected note means the preview succeeded. The rows are then numbered 0, 1, 2 in
    // stored order.
    EXPECT_EQ(notes_, c.note.isEmpty() ? QStringList() : QStringList{c.note});
    if (c.note.isEmpty()) {
      EXPECT_EQ(ItemData(), (std::vector<std::int32_t>{0, 1, 2}));
      EXPECT_EQ(List()->item(1, 0)->text(), QStringLiteral("b.txt"));
    } else {
      EXPECT_EQ(List()->rowCount(), 0);
    }
  }
  // A container that cannot be opened is refused and the list stays empty.
  UserPrompts::SetNextFileName(Q(dir_.File("gone.code")));
  Click(kIdAddOrSelectButton);
  EXPECT_EQ(notes_.value(notes_.size() - 1), QStringLiteral("文件打开失败！"));
  EXPECT_EQ(List()->rowCount(), 0);
  // The failed pick leaves the earlier choice in place: ContainerPath is still the container from
  // the "leading blank" case.
  EXPECT_EQ(dlg_->ContainerPath(), container);
}

// Both lists show each file's name, size, time and path in the order chosen. The time of a source
// is its last-access time as the dialog found it (it has opened the file by then); the container
// keeps it, so the preview shows it again.
TEST_F(DialogJobsTest, RowsShowEachFilesNameSizeTimeAndPath) {
  const struct {
    const char* name;
    std::size_t size;
    const char* sizeShown;
  } files[] = {{"a.txt", 5000, "5000B"}, {"b.bin", 5001, "5K"}, {"c.dat", 1500000, "1.5M"}};
  QStringList paths;
  for (const auto& f : files) {
    WriteFile(dir_.File(f.name), PatternBytes(f.size, 1));
    paths << Q(dir_.File(f.name));
  }
  AddFiles(paths);
  std::vector<QString> timesShown;
  for (const auto& f : files) {
    // The file is examined only after AddFiles, because the dialog has opened it by then. Reading
    // the access time earlier could give a time the row never showed.
    const auto info = platform::RealFileSystem().Stat(*platform::Utf8ToNarrow(dir_.File(f.name)));
    ASSERT_TRUE(info);
    timesShown.push_back(FormatRowTime(static_cast<std::uint32_t>(info->access_time)));
  }
  // The same expectations serve both lists; only the first number differs: 1 for the added sources
  // and 0 for the preview of the written container.
  const auto expectRows = [&](std::int32_t firstNumber) {
    ASSERT_EQ(List()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
      SCOPED_TRACE(row);
      EXPECT_EQ(List()->ItemData(row), firstNumber + row);
      EXPECT_EQ(List()->item(row, 0)->text(), Q(files[row].name));
      EXPECT_EQ(List()->item(row, 1)->text(), Q(files[row].sizeShown));
      EXPECT_EQ(List()->item(row, 2)->text(), timesShown[row]);
      EXPECT_EQ(List()->item(row, 3)->text(), Q(dir_.File(files[row].name)));
    }
  };
  expectRows(1);
  UserPrompts::SetNextFileName(Q(dir_.File("box.code")));
  Click(kIdBrowseButton);
  Type(kIdPasswordEdit, QStringLiteral("secret"));
  Click(kIdStartButton);
  WaitIdle();
  EXPECT_EQ(notes_, QStringList{QStringLiteral("加密成功！")});
  Preview(dir_.File("box.code"));
  // The preview must show the same names, sizes and access times again, with the source paths.
  expectRows(0);
}

TEST_F(DialogJobsTest, DecryptionOfSelectedRowsAsksForTheScope) {
  const std::string container = MakeContainer({"a.txt", "b.txt", "c.txt"});
  const std::filesystem::path out = dir_.path() / "out";
  struct Case {
    const char* name;
    QMessageBox::StandardButton answer;
    bool fromMenu;
    std::vector<std::string> written;
  };
  const std::vector<Case> cases = {
      {"Yes: only the selected", QMessageBox::Yes, false, {"a.txt", "c.txt"}},
      {"No: every entry", QMessageBox::No, false, {"a.txt", "b.txt", "c.txt"}},
      // The menu asks nothing: an answer left waiting would otherwise decrypt everything.
      {"menu: only the selected", QMessageBox::No, true, {"a.txt", "c.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(out);
    std::filesystem::create_directory(out);
    notes_.clear();
    Preview(container);
    Type(kIdOutputEdit, Q(out.string()));
    SelectRows({0, 2});
    // The answer is queued in every case, including the menu case. A command that asked would take
    // it; one that does not leaves it unused.
    UserPrompts::SetNextAnswer(c.answer);
    if (c.fromMenu) {
      List()->RunCommand(res::kCommandDecryptSelected);
    } else {
      Click(kIdStartButton);
    }
    EXPECT_EQ(Text(kIdProgressLabel), QStringLiteral("解密进度："));
    WaitIdle();
    EXPECT_EQ(notes_, QStringList{QStringLiteral("解密成功！")});
    EXPECT_EQ(FilesIn(out), c.written);
    // After the decryption the list keeps no selection, so the next Start would not ask about the
    // scope again.
    EXPECT_TRUE(List()->selectedItems().isEmpty());
    // Unused answers are dropped here, so the menu case's waiting No cannot reach the next
    // iteration.
    ResetPrompts();
  }
  EXPECT_TRUE(ReadFile((out / "c.txt").string()) == ReadFile(dir_.File("c.txt")));
}

TEST_F(DialogJobsTest, DecryptionFailuresNameTheirCause) {
  const std::string container = MakeContainer({"a.txt"});
  std::filesystem::create_directory(dir_.path() / "out");
  Preview(container);
  Type(kIdOutputEdit, Q((dir_.path() / "out").string()));
  // The password box is changed after the preview, so the decryption runs with a password the
  // container does not accept.
  Type(kIdPasswordEdit, QStringLiteral("wrong"));
  Click(kIdStartButton);
  WaitIdle();
  EXPECT_EQ(notes_, QStringList{QStringLiteral("密码错误，解密失败！")});
  EXPECT_TRUE(FilesIn(dir_.path() / "out").empty());

  notes_.clear();
  // The container is deleted while the dialog still holds its path from the preview. Start then
  // runs and fails while reading it.
  std::filesystem::remove(container);
  Type(kIdPasswordEdit, QStringLiteral("secret"));
  Click(kIdStartButton);
  WaitIdle();
  // The second line says what the engine knows: which file, and the system's reason.
  EXPECT_EQ(notes_, QStringList{QStringLiteral("文件：") + Q(container) + QStringLiteral("不是加密文件，解密失败！\n") +
                                QStringLiteral("无法读取“%1”：文件或文件夹不存在").arg(Q(container))});
}

TEST_F(DialogJobsTest, DeleteRemovesTheRowsAndRenumbersTheRest) {
  const std::string container = MakeContainer({"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
  Preview(container);
  ASSERT_EQ(List()->rowCount(), 5);

  // Every row: refused. Cancel: untouched.
  List()->selectAll();
  List()->RunCommand(res::kCommandDeleteSelected);
  EXPECT_EQ(notes_, QStringList{QStringLiteral("不能从加密文件中删除所有文件！")});
  EXPECT_TRUE(dlg_->DeleteSelection().empty());
  notes_.clear();
  SelectRows({1, 3});
  // Cancel on the confirmation leaves the dialog idle and the container with all five entries.
  UserPrompts::SetNextAnswer(QMessageBox::Cancel);
  List()->RunCommand(res::kCommandDeleteSelected);
  EXPECT_TRUE(dlg_->IsIdle());
  EXPECT_TRUE(dlg_->DeleteSelection().empty());
  EXPECT_EQ(Listed(container).size(), 5u);

  UserPrompts::SetNextAnswer(QMessageBox::Ok);
  List()->RunCommand(res::kCommandDeleteSelected);
  // With Ok the delete runs in the background, so the dialog is busy immediately after the command
  // returns.
  EXPECT_FALSE(dlg_->IsIdle());
  EXPECT_EQ(Text(kIdProgressLabel), QStringLiteral("删除进度："));
  EXPECT_EQ(Text(kIdCloseButton), QStringLiteral("取消"));  // a delete can be stopped like the others
  // A second request during the running delete is refused with the "please wait" note and is not
  // queued.
  List()->RunCommand(res::kCommandDeleteSelected);  // a second request while the first runs
  WaitIdle();
  EXPECT_EQ(Text(kIdCloseButton), QStringLiteral("关闭"));
  EXPECT_EQ(notes_, (QStringList{QStringLiteral("正在删除中，请稍后！"), QStringLiteral("共删除2个文件！")}));
  EXPECT_EQ(ItemData(), (std::vector<std::int32_t>{0, 1, 2}));
  // The kept rows are numbered by position again and keep the rest of what they held.
  std::vector<std::tuple<std::int32_t, std::string, std::uint64_t>> kept;
  // MakeContainer gives file i 3000 + 1000 * i bytes. The kept a.txt (i = 0), c.txt (i = 2) and
  // e.txt (i = 4) hold 3000, 5000 and 7000 bytes, renumbered 0 to 2.
  for (const FileRow& row : dlg_->ContainerRows()) kept.emplace_back(row.number, row.name, row.size);
  EXPECT_EQ(kept, (std::vector<std::tuple<std::int32_t, std::string, std::uint64_t>>{
                      {0, "a.txt", 3000}, {1, "c.txt", 5000}, {2, "e.txt", 7000}}));
  EXPECT_EQ(Listed(container), (std::vector<std::string>{"a.txt", "c.txt", "e.txt"}));

  // The renumbered rows name the rewritten container's entries.
  Click(kIdDecryptRadio);
  EXPECT_EQ(ItemData(), (std::vector<std::int32_t>{0, 1, 2}));
  const std::filesystem::path out = dir_.path() / "out";
  std::filesystem::create_directory(out);
  Type(kIdOutputEdit, Q(out.string()));
  Type(kIdPasswordEdit, QStringLiteral("secret"));
  // Row 2 now carries number 2, which must name e.txt in the rewritten container, not the deleted
  // entry that held index 2 before.
  SelectRows({2});
  List()->RunCommand(res::kCommandDecryptSelected);
  WaitIdle();
  EXPECT_EQ(FilesIn(out), std::vector<std::string>{"e.txt"});
}

TEST_F(DialogJobsTest, DeleteRefusesWithoutASelectionOrEnoughRoom) {
  const std::string container = MakeContainer({"a.txt", "b.txt"});
  Preview(container);
  List()->clearSelection();
  List()->RunCommand(res::kCommandDeleteSelected);
  EXPECT_EQ(notes_, QStringList{QStringLiteral("请选择要删除的文件！")});
  // A container that is gone ends the command without a note and creates nothing.
  notes_.clear();
  // Moving the container away makes the delete fail before writing. The old path must stay absent
  // afterwards, so no file is created there.
  std::filesystem::rename(container, dir_.File("moved.code"));
  SelectRows({0});
  List()->RunCommand(res::kCommandDeleteSelected);
  EXPECT_TRUE(notes_.isEmpty());
  EXPECT_FALSE(std::filesystem::exists(container));
}

TEST_F(DialogJobsTest, EveryNotificationHasItsReaction) {
  struct Case {
    const char* name;
    bool encryptMode;
    std::int32_t code;
    std::int64_t value;
    std::string text;
    QString status, note;  // status: the status line after it ("-": unchanged)
    int progress;          // -1: not looked at
    OutputReport report = {};  // of a report notification
  };
  // Two entries written under unique names. This report is passed only with the JN_RENAMED case;
  // the other cases use an empty report.
  const OutputReport renamed{{{Utf8Text("a.txt"), "/out/a (1).txt", NameChange::kMadeUnique},
                              {Utf8Text("b"), "/out/b (1)", NameChange::kMadeUnique}},
                             {}};
  const std::vector<Case> cases = {
      {"a row beyond the list", true, 5, 5, "", "正在加密：", "", -1},
      {"progress over 100", true, JN_PROGRESS, 150, "", "-", "", 100},
      {"progress", true, JN_PROGRESS, 42, "", "-", "", 42},
      // An end clears the status line; a failure's reason comes as its text, for a second line.
      {"encryption failed", true, JN_FAILED, 0, "", "", "加密失败！", -1},
      {"encryption failed with a reason", true, JN_FAILED, 0, "\xCE\xDE\xB7\xA8\xB4\xB4\xBD\xA8", "",
       "加密失败！\n无法创建", -1},
      {"decoding failed", false, JN_FAILED, 0, "", "", "解密失败！", -1},
      {"decoded", false, JN_SUCCEEDED, 0, "", "", "解密成功！", -1},
      {"wrong password", false, JN_WRONG_PASSWORD, 0, "", "", "密码错误，解密失败！", -1},
      {"writing", false, JN_WRITING, 0, "/out/\xBA\xC3", "正在生成：/out/好", "", -1},
      {"decoding a legacy entry", false, JN_LEGACY_WRITING, 0, "sub/a.txt", "正在生成：/out/sub/a.txt", "", -1},
      {"delete failed", false, JN_DELETE_FAILED, 0, "", "", "发生错误，删除失败！", -1},
      {"delete failed with a reason", false, JN_DELETE_FAILED, 0, "x", "", "发生错误，删除失败！\nx", -1},
      {"files not written, after the end", false, JN_NOT_CREATED, 0, "", "-",
       "/out/a；/out/b解密失败\n其余文件已解密。", -1, {{}, {"/out/a", "/out/b"}}},
      {"entries written under other names", false, JN_RENAMED, 0, "", "-",
       "以下文件因重名或名称过长已改名保存：/out/a (1).txt；/out/b (1)", -1, renamed},
      {"opened", false, JN_OPENED, 0, "/run/x.txt", "", "", -1},
      {"open failed", false, JN_OPEN_FAILED, 0, "x", "", "文件打开失败！\nx", -1},
      {"added", false, JN_ADDED, 3, "", "", "共添加3个文件！", -1},
      {"add failed", false, JN_ADD_FAILED, 0, "", "", "发生错误，添加失败！", -1},
      {"a code of no meaning", false, -7, 0, "", "-", "", -1},
  };
  // Each case feeds the dialog one notification directly, with no job running, and checks the
  // status line, the note and the progress bar.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notes_.clear();
    Click(c.encryptMode ? kIdEncryptRadio : kIdDecryptRadio);
    Type(kIdOutputEdit, QStringLiteral("/out/"));
    // Start runs with no source or container. It only stores the output folder "/out/" that
    // path-building notifications join to, fails its checks and leaves a note, which the next line
    // clears.
    Click(kIdStartButton);  // Start refreshes m_strOutputPath; it fails its checks and shows a note
    notes_.clear();
    // The marker "-" makes an untouched status line visible: cases expecting "-" prove the
    // notification did not write it.
    dlg_->findChild<QLabel*>(QString::number(kIdStatusLabel))->setText(QStringLiteral("-"));
    // The two report codes carry an OutputReport instead of a value and text, so they use the
    // other event constructor.
    const bool report = c.code == JN_NOT_CREATED || c.code == JN_RENAMED;
    QCoreApplication::postEvent(dlg_.get(), report ? new jobs::JobNotifyEvent(c.code, c.report)
                                                   : new jobs::JobNotifyEvent(c.code, c.value, c.text));
    // sendPostedEvents delivers the posted notification at once, so the checks below see its
    // effect without an event loop.
    QCoreApplication::sendPostedEvents(dlg_.get());
    EXPECT_EQ(Text(kIdStatusLabel), c.status);
    EXPECT_EQ(notes_, c.note.isEmpty() ? QStringList() : QStringList{c.note});
    // Progress is checked only where a case gives it. A value of 150 must be shown as 100.
    if (c.progress >= 0) {
      EXPECT_EQ(dlg_->findChild<QProgressBar*>(QString::number(kIdProgressBar))->value(), c.progress);
    }
    // None of these notifications may leave the dialog busy, since no job was started.
    EXPECT_TRUE(dlg_->IsIdle());
  }
}

// Starts encryption of a 48 MiB source (48 << 20 = 50331648 bytes), stored uncompressed. The job
// runs long enough for the checks made while it is busy.
class BigSourceTest : public DialogTest {
 protected:
  void StartBigEncryption() {
    WriteFile(dir_.File("big.bin"), PatternBytes(48 << 20, 7));
    AddFiles({Q(dir_.File("big.bin"))});
    Control<QCheckBox>(kIdCompressCheckBox)->setChecked(false);
    UserPrompts::SetNextFileName(Q(dir_.File("big.code")));
    Click(kIdBrowseButton);
    Type(kIdPasswordEdit, QStringLiteral("secret"));
    Click(kIdStartButton);
  }
};

TEST_F(BigSourceTest, CloseDuringEncryptionRemovesThePartialContainerAndEndsTheProgram) {
  int result = -1;
  // The finished signal records the result the dialog ends with; -1 means it has not finished yet.
  QObject::connect(dlg_.get(), &QDialog::finished, [&](int r) { result = r; });
  StartBigEncryption();
  // While busy, the close button is a cancel request: the window stays open until the job has
  // stopped.
  Click(kIdCloseButton);  // busy: a cancel request, not a close
  EXPECT_TRUE(dlg_->isVisible());
  // Said at once, and kept while the job still reports what it had been doing.
  EXPECT_EQ(Text(kIdStatusLabel), QStringLiteral("正在取消…"));
  EXPECT_TRUE(Visible(kIdStatusLabel));
  ShownRecorder recorder(dlg_.get());
  WaitIdle();
  ASSERT_FALSE(recorder.shown.empty());  // the end at least
  // Every notification that arrives after the cancel, including the end, must leave the cancelling
  // text in place.
  for (const Shown& shown : recorder.shown) EXPECT_EQ(shown.status, QStringLiteral("正在取消…"));
  QElapsedTimer timer;
  timer.start();
  while (result == -1 && timer.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_FALSE(dlg_->isVisible());
  // The partly written container is removed, and the cancelled job leaves no note.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("big.code")));
  EXPECT_TRUE(notes_.isEmpty());
}

TEST_F(BigSourceTest, TheWindowRefusesToCloseWhileBusy) {
  StartBigEncryption();
  // The close is refused with a note while encrypting. After the job has ended the same call
  // closes the window.
  EXPECT_FALSE(dlg_->close());
  EXPECT_TRUE(dlg_->isVisible());
  EXPECT_EQ(notes_, QStringList{QStringLiteral("数据加密中，请不要关闭窗口！")});
  WaitIdle();
  EXPECT_EQ(notes_.value(1), QStringLiteral("加密成功！"));
  EXPECT_TRUE(dlg_->close());  // idle: closes
}

// While a job runs nothing changes its mode or its inputs: the buttons that would are disabled,
// the commands behind them (the list's menu and drops too) refuse, and the job's progress line
// stays. All comes back when the job ends, and its notes name the job that ran.
TEST_F(BigSourceTest, ARunningJobKeepsItsModeAndInputs) {
  const std::string container = MakeContainer({"a.txt", "b.txt", "c.txt"});
  const QString other = Q(dir_.File("other.code"));
  WriteFile(dir_.File("other.code"), "neither a source nor a container of the job");
  std::filesystem::create_directory(dir_.path() / "out");
  struct Case {
    const char* name;
    std::function<void()> start;
    bool encrypt;
    QString progressLabel;
    bool statusLine;
    QStringList notes;
  };
  // For deletion the close refusal says "decrypting", because the dialog is in decrypt mode. No
  // status line is shown, and the refused delete request from the changes adds its own note.
  const std::vector<Case> cases = {
      {"encryption", [this] { StartBigEncryption(); }, true, "加密进度：", true,
       {"数据加密中，请不要关闭窗口！", "加密成功！"}},
      {"decryption",
       [&] {
         Preview(container);
         Type(kIdOutputEdit, Q((dir_.path() / "out").string()));
         Click(kIdStartButton);
       },
       false, "解密进度：", true, {"数据解密中，请不要关闭窗口！", "解密成功！"}},
      {"deletion",
       [&] {
         Preview(container);
         SelectRows({1});
         UserPrompts::SetNextAnswer(QMessageBox::Ok);
         List()->RunCommand(res::kCommandDeleteSelected);
       },
       false, "删除进度：", false,
       {"数据解密中，请不要关闭窗口！", "正在删除中，请稍后！", "共删除1个文件！"}},
  };
  // These buttons must be disabled during each job and enabled again once it has ended.
  const int locked[] = {kIdEncryptRadio, kIdDecryptRadio, kIdAddOrSelectButton,
                        kIdRemoveOrPreviewButton, kIdBrowseButton, kIdStartButton};
  // Every way of changing the mode or the inputs: the buttons, their commands, drops, the menu.
  const std::vector<std::function<void()>> changes = {
      [&] { Click(kIdEncryptRadio); },
      [&] { Click(kIdDecryptRadio); },
      [&] { dlg_->OnModeEncrypt(); },
      [&] { dlg_->OnModeDecrypt(); },
      [&] { Click(kIdAddOrSelectButton); },
      [&] { dlg_->OnAddOrSelect(); },
      [&] { dlg_->AddSourceFiles({other}); },
      [&] { dlg_->SelectContainer(other); },
      [&] { Drop(List()->geometry().center(), {other}); },
      [&] { SelectRows({0}); Click(kIdRemoveOrPreviewButton); },
      [&] { SelectRows({0}); dlg_->OnRemoveOrPreview(); },
      [&] { SelectRows({0}); List()->RunCommand(res::kCommandRemoveSelected); },
      [&] { SelectRows({0}); List()->RunCommand(res::kCommandDecryptSelected); },
      [&] { SelectRows({0}); List()->RunCommand(res::kCommandDeleteSelected); },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dlg_.reset(new CTVXEncodeDlg);
    dlg_->show();
    c.start();
    ASSERT_FALSE(dlg_->IsIdle());
    notes_.clear();
    // What the job started with is taken here, so each attempted change can be compared against it
    // afterwards.
    const std::vector<std::int32_t> rows = ItemData();
    const std::size_t sources = dlg_->SourceRows().size();
    const std::string chosen = dlg_->ContainerPath();

    EXPECT_FALSE(dlg_->close());
    for (const std::function<void()>& attempt : changes) {
      // Answers for whatever a command that is not refused would ask, so it shows in the checks
      // below and does not wait for a person.
      UserPrompts::SetNextFileNames({other});
      UserPrompts::SetNextFileName(other);
      UserPrompts::SetNextAnswer(QMessageBox::No);
      attempt();
    }
    // Answers left unused because every change was refused are dropped before the checks.
    ResetPrompts();

    EXPECT_EQ(dlg_->IsEncryptMode(), c.encrypt);
    EXPECT_TRUE(Control<QAbstractButton>(c.encrypt ? kIdEncryptRadio : kIdDecryptRadio)->isChecked());
    for (int id : locked) EXPECT_FALSE(Control(id)->isEnabled()) << id;
    EXPECT_EQ(Text(kIdProgressLabel), c.progressLabel);
    EXPECT_TRUE(Visible(kIdProgressLabel));
    EXPECT_TRUE(Visible(kIdProgressBar));
    EXPECT_EQ(Visible(kIdStatusLabel), c.statusLine);
    EXPECT_EQ(ItemData(), rows);
    EXPECT_EQ(dlg_->SourceRows().size(), sources);
    EXPECT_EQ(dlg_->ContainerPath(), chosen);
    WaitIdle();
    // Besides the result, only the close refusal and, for deletion, the refused delete request may
    // have left notes.
    EXPECT_EQ(notes_, c.notes);
    for (int id : locked) EXPECT_TRUE(Control(id)->isEnabled()) << id;
    ResetPrompts();
  }
}

// The list's decrypt command refused during a job leaves Start's scope question as it was.
TEST_F(DialogJobsTest, ARefusedMenuDecryptKeepsTheScopeQuestion) {
  const std::string container = MakeContainer({"a.txt", "b.txt"});
  const std::filesystem::path out = dir_.path() / "out";
  std::filesystem::create_directory(out);
  Preview(container);
  Type(kIdOutputEdit, Q(out.string()));
  // No row is selected, so Start decrypts everything without asking. The job is still running when
  // the menu command below comes.
  Click(kIdStartButton);
  SelectRows({0});
  // This menu decrypt arrives during the job and must be refused.
  List()->RunCommand(res::kCommandDecryptSelected);
  WaitIdle();
  std::filesystem::remove_all(out);
  std::filesystem::create_directory(out);
  notes_.clear();
  SelectRows({0});
  // Start must still ask the scope question after the refused menu command. Answering No decrypts
  // both entries.
  UserPrompts::SetNextAnswer(QMessageBox::No);  // not only the selected: all of them
  Click(kIdStartButton);
  WaitIdle();
  EXPECT_EQ(notes_, QStringList{QStringLiteral("解密成功！")});
  EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(DialogJobsTest, TheWindowRefusesToCloseWhileDecrypting) {
  const std::string container = MakeContainer({"a.txt"});
  Preview(container);
  // The output is the temporary folder itself. a.txt is deleted so the decryption finds no file in
  // the way and asks no overwrite question.
  Type(kIdOutputEdit, Q(dir_.path().string()));
  std::filesystem::remove(dir_.File("a.txt"));
  Click(kIdStartButton);
  // Close is refused while decrypting, and the first note names decryption.
  EXPECT_FALSE(dlg_->close());
  EXPECT_EQ(notes_.value(0), QStringLiteral("数据解密中，请不要关闭窗口！"));
  WaitIdle();
}

}  // namespace
}  // namespace tvx::ui::testing
