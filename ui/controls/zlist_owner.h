// ZListOwner: what the file list needs from the dialog that owns it. The list's context menu runs
// the owner's commands through it, checking the owner's mode first; the main dialog implements it
// and tests record the calls. All calls come on the user-interface thread.
//
// Which command reaches the owner, and when:
//   menu 140 "移除选定文件(&R)" (32772)   if IsEncryptMode():  RemoveSelectedFiles()
//   menu 141 "解密选定文件(&D)" (32774)   if !IsEncryptMode(): SetAskDecryptScope(false), then Start()
//   menu 141 "从加密文件中删除选定文件(&R)" (32776) if !IsEncryptMode(): DeleteFromContainer()
//   menu 141 "打开(&O)" (32778)             if !IsEncryptMode(): OpenSelectedFile()
//   menu 141 "添加文件(&A)..." (32780)       if !IsEncryptMode(): AddToContainer()
//   a double click on a row                 if !IsEncryptMode(): OpenFile(that row's item data)
// In the other mode the command does nothing. While the owner runs a job no menu opens and a
// double click does nothing.
#pragma once

#include <cstdint>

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
  // Restores the entry numbered `number` (a row's item data) on its own and opens it with the
  // desktop's application for its type.
  virtual void OpenFile(std::int32_t number) = 0;
  // OpenFile for the one selected row.
  virtual void OpenSelectedFile() = 0;
  // Asks for files and appends them to the previewed container.
  virtual void AddToContainer() = 0;
  // False while a job (or a preview) runs: the list's menu then stays shut.
  virtual bool AcceptsCommands() const { return true; }

 protected:
  ~ZListOwner() = default;  // the list never owns or deletes its owner
};

}  // namespace tvx::ui
