#pragma once
// Where the login page sits in the dialog that hosts it. The dialog's template holds a placeholder
// control that the view replaces. The GTK view takes kViewPlace in the client area, in pixels, a
// few pixels off the placeholder's template place (which comes from dialog units); on Windows the
// dialog moves the placeholder to kViewPlace scaled with its window, and the view takes the
// placeholder's place.
namespace web {

inline constexpr int kViewPlaceholderId = 1009;

struct ViewPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
inline constexpr ViewPlace kViewPlace{497, 132, 645, 438};

}  // namespace web
