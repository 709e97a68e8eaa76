#pragma once
// The string table's entries as the build fixes them, for the code (res/strings.cc) and for the
// Windows resource script (res/cvl_qx.rc) alike: only the hosts are the deployment's; the schemes
// and paths are what the servers answer on.
#include "res/string-values.h"

#define CVL_STRING_148 "https://" CVL_LOGIN_HOST "/oauth2/5670?redirectUri=http://" CVL_GAME_HOST "/user/kvWebLogin"
#define CVL_STRING_150 "Corvela"
#define CVL_STRING_154 "http://" CVL_GAME_HOST "/log/log"
#define CVL_STRING_155 "http://" CVL_RESOURCE_HOST "/package/brindle/PCDownloadCfg.json"
