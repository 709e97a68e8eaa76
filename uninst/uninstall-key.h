#pragma once
// The uninstall key, read by the C++ code and by the resource script's string table: plain
// preprocessor text only.
#define CVL_UNINSTALL_KEY "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\cvl_qx"
