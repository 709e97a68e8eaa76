# shellcheck shell=bash
# Sourced by the entry scripts: the 32-bit Windows build in build-win32/ (libcurl and 7z.dll from
# Debian's source packages on its first configure) and the run of its test programs under Wine.
# Needs what `CVL_WINDOWS=1 scripts/install-deps` installs.

# Configures and builds build-win32/; extra arguments go to the configure. The Linux build's
# optimisation without its debug information, for which the cross compiler takes half as long
# again, and the test run's time counts (for a crash under Wine, configure the folder anew with
# RelWithDebInfo).
build_windows() {
  configure_windows "$@" && cmake --build "$1/build-win32" -j2
}

# The configure step of build_windows alone, for a caller that builds only some targets.
configure_windows() {
  local top=$1
  shift
  cmake -S "$top" -B "$top/build-win32" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-i686-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCVL_BUILD_BENCH=OFF "$@" >/dev/null
}

# The players run Chinese Windows: Wine takes its ANSI and OEM code page (936) from LC_CTYPE and
# the user's locale (0x804) from LC_MESSAGES, so every Wine call here runs with all of the locale
# set, whatever the caller's environment holds. LANGUAGE would pick the interface language.
cvl_wine_locale=(env -u LANGUAGE LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8)
# The CJK face that stands in for the faces the dialog's template asks for (MS Shell Dlg; Windows
# makes it MS Shell Dlg 2, that is Tahoma, for a dialog of the shell font style), the boxes' message
# font (MS Shell Dlg under Wine) and the faces of a Chinese Windows, none of which Wine brings
# along. Wine finds it through fontconfig.
cvl_cjk_font='WenQuanYi Micro Hei'
# No winemenubuilder: Wine starts it for every shell link saved, and it would write menu entries
# into the real home and hold the tests' temporary folders open. No control.exe: the web browser
# control, finding no Gecko, starts it in each process to offer the download and blocks the
# window's thread until it ends, which on a loaded machine holds every message to the window for
# seconds, and the first time in a fresh prefix for longer.
cvl_wine_overrides='winemenubuilder.exe,control.exe=d'

# Makes a fresh Wine prefix in $WINEPREFIX, in the Chinese locale, with the CJK font and with $1
# pixels per logical inch (96 by default, 144 for 150 %).
make_wine_prefix() {
  local dpi=${1:-96} face
  if ! locale -a | grep -ix 'zh_CN\.utf-\?8' >/dev/null; then
    echo "the locale zh_CN.UTF-8 is missing: run CVL_WINDOWS=1 scripts/install-deps" >&2
    return 1
  fi
  if [ -z "$(fc-list "$cvl_cjk_font" family)" ]; then
    echo "the font $cvl_cjk_font is missing: run CVL_WINDOWS=1 scripts/install-deps" >&2
    return 1
  fi
  rm -rf "$WINEPREFIX"
  # The locale at the prefix's birth sets the font registry for code page 936; a later run in
  # another locale would write it anew for that one.
  "${cvl_wine_locale[@]}" wineboot --init >/dev/null 2>&1
  # The prefix's set-up goes on after wineboot returns; a test that starts meanwhile waits seconds
  # for each object the set-up still registers (the web browser control's tests ten a case).
  wineserver -w
  {
    printf 'REGEDIT4\n\n'
    # Windows not managed by the window manager: a closing window costs no 2 s wait, and
    # SetForegroundWindow raises a window, as the web view's and the launcher's tests need.
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n"Managed"="N"\n\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\n'
    for face in 'MS Shell Dlg' 'MS Shell Dlg 2' Tahoma SimSun NSimSun 'Microsoft YaHei' 'Microsoft YaHei UI'; do
      printf '"%s"="%s"\n' "$face" "$cvl_cjk_font"
    done
    printf '\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts]\n'
    printf '"LogPixels"=dword:%08x\n' "$dpi"
  } >"$WINEPREFIX/cvl-setup.reg"
  "${cvl_wine_locale[@]}" wine regedit /S "$WINEPREFIX/cvl-setup.reg" >/dev/null 2>&1
  wineserver -w
}

# Runs every test program of build-win32/ under Wine in a fresh prefix inside the build folder,
# on the display in $DISPLAY (Wine's windows need one). Wine exits 0 without a word when it cannot
# load a program, so each program passes only with exit status 0 and GoogleTest's closing
# "[  PASSED  ]" line. Returns non-zero when any program fails or none ran.
test_windows() {
  local build=$1/build-win32
  # Windows' own DLLs: what the launcher and the uninstaller may import.
  local windows_dlls='(advapi32|bcrypt|comctl32|crypt32|gdi32|gdiplus|iphlpapi|kernel32|msimg32|msvcrt|ole32|oleaut32|rpcrt4|shell32|shlwapi|user32|uxtheme|winhttp|wldap32|ws2_32)\.dll'
  # Those of them that are KnownDLLs on every Windows from 7 on, which Windows loads from System32
  # whatever the program's folder holds. Both programs run elevated from a folder their user may
  # write, so they import no other DLL directly: the others are delay-loaded from System32
  # (cmake/CvlDelayLoad.cmake), which objdump does not list.
  local known_dlls='(advapi32|gdi32|kernel32|msvcrt|ole32|oleaut32|rpcrt4|shell32|shlwapi|user32|wldap32|ws2_32)\.dll'
  echo "== Windows test programs under $(wine --version) on $DISPLAY"
  export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=$cvl_wine_overrides
  make_wine_prefix 96 || return 1
  local failed=() ran=0 program dir name log status kind exe imports foreign planted started
  # 32-bit x86 programs without a console, which need nothing but Windows' own DLLs beside them.
  for exe in uninst/uninst.exe app/cvl_qx.exe; do
    kind=$(file -b "$build/$exe")
    case $kind in
      "PE32 executable (GUI) Intel 80386"*) echo "ok   $(basename "$exe") is $kind" ;;
      *) echo "FAIL $(basename "$exe") is $kind"; failed+=("$exe") ;;
    esac
    imports=$(i686-w64-mingw32-objdump -p "$build/$exe" | sed -n 's/^\s*DLL Name: //p' | tr '[:upper:]' '[:lower:]' | sort -u)
    foreign=$(grep -vxE "$windows_dlls" <<<"$imports" || true)
    if [ -n "$foreign" ]; then
      echo "FAIL $(basename "$exe") imports DLLs Windows does not have:" "${foreign//$'\n'/ }"
      failed+=("$exe")
    fi
    planted=$(grep -vxE "$known_dlls" <<<"$imports" || true)
    if [ -n "$planted" ]; then
      echo "FAIL $(basename "$exe") imports DLLs that Windows looks for in its folder first" \
        "(delay-load them with cvl_delay_load):" "${planted//$'\n'/ }"
      failed+=("$exe")
    fi
  done
  while IFS='|' read -r program dir; do
    [ -n "$program" ] || continue
    name=$(basename "$program" .exe)
    log=$dir/$name.wine.log
    ran=$((ran + 1))
    kind=$(file -b "$program")
    case $kind in
      "PE32 executable"*"Intel 80386"*) ;;
      *) echo "FAIL $name is $kind"; failed+=("$name"); continue ;;
    esac
    status=0
    started=$SECONDS
    (cd "$dir" && timeout 900 "${cvl_wine_locale[@]}" wine "$program" </dev/null >"$log" 2>&1) || status=$?
    if [ "$status" -eq 0 ] && tr -d '\r' <"$log" | grep -q '^\[  PASSED  \] [0-9]* tests\?\.$'; then
      echo "ok   $name ($(grep -m1 -ao 'Running [0-9]* tests\?' "$log"), $((SECONDS - started)) s)"
    else
      echo "FAIL $name (exit status $status; log $log)"
      tail -n 40 "$log"
      failed+=("$name")
    fi
  done <"$build/test-programs.txt"
  # Nothing a test left behind outlives the run.
  wineserver -k || true
  if [ "$ran" -eq 0 ]; then
    echo "no test programs in $build/test-programs.txt"
    return 1
  fi
  if [ ${#failed[@]} -gt 0 ]; then
    echo "== ${#failed[@]} of $ran Windows test programs failed: ${failed[*]}"
    return 1
  fi
  echo "== all $ran Windows test programs passed under Wine"
}
