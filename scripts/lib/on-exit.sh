# shellcheck shell=bash
# Sourced by the entry scripts and their libraries: commands to run when the calling shell ends,
# each added to those before it (a plain `trap ... EXIT` would replace them).
cvl_on_exit() {
  CVL_EXIT_COMMANDS="${CVL_EXIT_COMMANDS:-}$1;"
  # shellcheck disable=SC2064  # the list is fixed now, on purpose
  trap "$CVL_EXIT_COMMANDS" EXIT
}
