// Identifiers, styles and end codes shared by the launcher's screens.
#pragma once

#include <wx/defs.h>
#include <wx/dialog.h>

constexpr wxWindowID kAcceptOrOk = 5100;
constexpr wxWindowID kDeclineOrCancel = 5101;
constexpr wxWindowID kAnswerYes = 5103;
constexpr wxWindowID kAnswerYesToAll = 5113;
constexpr wxWindowID kAnswerNo = 5104;
constexpr wxWindowID kAnswerNoToAll = 5114;
constexpr wxWindowID kInstallRadio = 0x7001;
constexpr wxWindowID kCopyRadio = 0x7002;

// End codes of the copy-progress screen's modal run.
constexpr int kCopyFinished = 3001;
constexpr int kCopyClosed = 3002;

// Caption, system menu and close box.
constexpr long kScreenStyle = wxDEFAULT_DIALOG_STYLE;
// The page windows: no scroll bars unless needed, no border.
constexpr long kPageWindowStyle = 0x20003A;
// HtmlButton: frame and focus rectangle with a 3-pixel inset.
constexpr long kScreenButtonStyle = 0x1404;
