// The control ids of the program's dialogs, by name. An id places a control in its dialog template
// (res/resource.h) and is its object name, by which the dialogs and the tests find it.
#pragma once

#include "res/resource.h"

namespace tvx::ui {

// The main dialog (template 102).
inline constexpr int kIdStartButton = res::kIdOk;
inline constexpr int kIdCloseButton = res::kIdCancel;
inline constexpr int kIdEncryptRadio = 1000;
inline constexpr int kIdDecryptRadio = 1001;
inline constexpr int kIdShowPasswordButton = 1003;
inline constexpr int kIdOutputEdit = 1004;
inline constexpr int kIdBrowseButton = 1005;
inline constexpr int kIdPasswordEdit = 1006;
inline constexpr int kIdSourceLabel = 1008;  // the chosen container, decrypt mode
inline constexpr int kIdWebButton = 1009;
inline constexpr int kIdAddOrSelectButton = 1010;
inline constexpr int kIdProgressLabel = 1011;
inline constexpr int kIdProgressBar = 1012;
inline constexpr int kIdStatusLabel = 1013;
inline constexpr int kIdOutputLabel = 1014;
inline constexpr int kIdPasswordLabel = 1015;
inline constexpr int kIdFileList = 1016;
inline constexpr int kIdRemoveOrPreviewButton = 1017;
inline constexpr int kIdCompressCheckBox = 1018;
// Encrypt mode: write the sealed format instead of the classic one.
inline constexpr int kIdSealedCheckBox = 1019;

// The about box (template 100).
inline constexpr int kIdAboutLink = 1007;

// The question about an existing output file (template 132).
inline constexpr int kIdFileExistQuestion = 1008;
inline constexpr int kIdYesToAllButton = 1003;
inline constexpr int kIdYesButton = 1005;
inline constexpr int kIdNoButton = 1009;
inline constexpr int kIdNoToAllButton = 1010;

// The note box (template 133).
inline constexpr int kIdNoteCloseButton = res::kIdOk;
inline constexpr int kIdNoteFirstLine = 1008;
inline constexpr int kIdNoteSecondLine = 1014;

// The second password prompt (template 131).
inline constexpr int kIdPasswordAgainEdit = 1006;
inline constexpr int kIdPasswordAgainOk = res::kIdOk;
inline constexpr int kIdPasswordAgainCancel = res::kIdCancel;

}  // namespace tvx::ui
