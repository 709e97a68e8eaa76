# shellcheck shell=bash
# Sourced by the entry scripts that build: the compiler cache and a build whose output goes to a
# log, shown only when the build fails.

# Configure arguments that put ccache before the compilers when it is installed; none otherwise.
# shellcheck disable=SC2034 # read by the scripts that source this
cvl_ccache=()
if command -v ccache >/dev/null; then
  cvl_ccache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# cvl_build_failed WHO LOG: shows the last lines of a failed build's LOG on stderr and says where
# the rest is.
cvl_build_failed() {
  tail -n 40 "$2" >&2
  echo "$1: the build failed; the whole output is in $2" >&2
}

# cvl_build_to_log WHO LOG COMMAND...: runs the command (a function of the caller will do) with
# its output in LOG; on failure tells as cvl_build_failed does and returns non-zero.
cvl_build_to_log() {
  local who=$1 log=$2
  shift 2
  mkdir -p "$(dirname "$log")"
  if ! "$@" >"$log" 2>&1; then
    cvl_build_failed "$who" "$log"
    return 1
  fi
}
