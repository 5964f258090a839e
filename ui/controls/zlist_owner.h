// ZListOwner: what the file list needs from the dialog that owns it. The list's context menu runs
// the owner's commands through it, checking the owner's mode first; the main dialog implements it
// and tests record the calls. All calls come on the user-interface thread.
//
// Which command reaches the owner, and when:
//   menu 140 "移除选定文件(&R)" (32772)   if IsEncryptMode():  RemoveSelectedFiles()
//   menu 141 "解密选定文件(&D)" (32774)   if !IsEncryptMode(): SetAskDecryptScope(false), then Start()
//   menu 141 "从加密文件中删除选定文件(&R)" (32776) if !IsEncryptMode(): DeleteFromContainer()
// In the other mode the command does nothing. While the owner runs a job no menu opens.
#pragma once

namespace tvx::ui {

class ZListOwner {
 public:
  // True while the dialog is in encrypt mode (its m_bEncryptMode is 1).
  virtual bool IsEncryptMode() const = 0;
  // The dialog's remove-selected command: the encrypt-mode action of button 1017.
  virtual void RemoveSelectedFiles() = 0;
  // Sets the dialog's m_bAskDecryptScope: whether Start asks if only the selected rows are meant.
  virtual void SetAskDecryptScope(bool ask) = 0;
  // The dialog's Start command (button 1).
  virtual void Start() = 0;
  // The dialog's delete-from-container command.
  virtual void DeleteFromContainer() = 0;
  // False while a job (or a preview) runs: the list's menu then stays shut.
  virtual bool AcceptsCommands() const { return true; }

 protected:
  ~ZListOwner() = default;  // the list never owns or deletes its owner
};

}  // namespace tvx::ui
