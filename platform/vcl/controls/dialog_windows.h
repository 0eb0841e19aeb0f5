// The common dialogs' own windows: what Execute shows when no dialog handler answers and a person can (a desktop
// backend is installed, or a test asked for the windows with SetDialogWindows). Each is a modal dialog form
// (ShowModal), centred on the form that has the focus, answered with the keyboard and the mouse:
//
// - Open and Save As: the folder's path, a folder list ("..", then the sub-folders) and a file list (the files
//   that match the chosen filter), the file name, the filter box, OK ("Open" or "Save") and Cancel. A click on a
//   file puts its name in the name field, a double click accepts it; a double click on a folder (or Enter in the
//   folder list) opens it; Backspace in either list goes to the parent folder; the arrows move in the lists, Tab
//   and Shift+Tab between the controls; Enter is OK, Esc (and the close box) Cancel. A name typed with * or ?
//   lists the files it matches, a folder's name opens the folder, and a file name (relative to the folder shown,
//   or a whole path) is the answer: the default extension added when it has none; refused while its folder does
//   not exist, or with ofFileMustExist while the file does not; with ofOverwritePrompt an existing file is
//   replaced only after a Yes to "... already exists. Do you want to replace it?" (No is the default).
//   FileName is the whole path, FilterIndex the filter chosen.
// - Font: face, style (Regular, Italic, Bold, Bold Italic) and size, each a field over its list, with a sample;
//   with fdEffects also strikeout, underline and a colour box. Up and Down in a field move in its list. A size
//   that is not a whole number, or outside MinFontSize..MaxFontSize with fdLimitSize, is refused with a message.
// - Colour: the 48 basic colours as a grid (arrows, Home, End, a click; a double click is OK) beside a sample of
//   the chosen colour. A colour that is not in the grid is kept unless another is chosen.
//
// The controls carry names a test finds them by (FindComponent): "FolderLabel", "FolderList", "FileList",
// "FileName", "FilterBox", "OKButton", "CancelButton"; "FaceEdit", "FaceList", "StyleEdit", "StyleList",
// "SizeEdit", "SizeList", "StrikeOut", "Underline", "ColorBox", "Sample"; "ColorGrid", "ColorSample".
#pragma once

namespace vcl {

class TOpenDialog;
class TFontDialog;
class TColorDialog;

// Each shows the dialog's window, waits for the answer and on OK stores it in the dialog; true for OK.
bool RunFileDialogWindow(TOpenDialog* dialog, bool save);
bool RunFontDialogWindow(TFontDialog* dialog);
bool RunColorDialogWindow(TColorDialog* dialog);

}  // namespace vcl
