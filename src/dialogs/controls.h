// The control ids that the dialog procedures and the dialog templates share.
// The templates themselves are in app/resources; the procedures in
// file_dialogs and info_dialogs.
#pragma once

// File-selection dialogs (DXF and metafile): the same ids in both.
inline constexpr int IDC_NAME_EDIT = 400;  // the name box: a name or a pattern
inline constexpr int IDC_PATH_EDIT = 403;  // the path box: the current directory
inline constexpr int IDC_FILE_LIST = 404;  // files and subdirectories
inline constexpr int IDC_OPEN = 405;       // Open
inline constexpr int IDC_CANCEL = 406;     // Cancel
inline constexpr int IDC_NAME_LABEL = 103;  // "File Name"
inline constexpr int IDC_PATH_LABEL = 104;  // "Path"

// Metafile-name dialog.
inline constexpr int IDC_MFNAME_LABEL = 100;   // "Metafile Name"
inline constexpr int IDC_MFNAME_EDIT = 407;    // the name box
inline constexpr int IDC_WRITE = 408;          // Write
inline constexpr int IDC_MFNAME_CANCEL = 409;  // Cancel

// About box.
inline constexpr int IDC_ABOUT_UNNAMED = -1;     // the description, request and author lines
inline constexpr int IDC_ABOUT_REQUEST2 = 104;  // the second line of the contribution request
inline constexpr int IDC_ABOUT_ADDRESS1 = 105;  // where the source is
inline constexpr int IDC_ABOUT_ADDRESS2 = 106;  // where the licence is
