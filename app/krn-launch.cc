#include "app/krn-launch.h"

namespace app {

CKRNLaunchApp theApp;

}  // namespace app
