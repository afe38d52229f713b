# Shared by the scripts of this folder. Sourcing it changes to the project's root.
# shellcheck shell=bash
# shellcheck disable=SC2034  # the package lists are used by the scripts that source this file

set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Debian packages, by what they are needed for.
BUILD_PACKAGES=(g++ cmake ninja-build nettle-dev libp11-kit-dev libgtest-dev libgmock-dev)
TEST_PACKAGES=(softhsm2 pkg-config)
SANITIZER_PACKAGES=(clang libclang-rt-dev llvm)
LINT_PACKAGES=(clang clang-format clang-tidy shellcheck git)
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth googletest dpkg-dev m4 make)

say() { printf '\n== %s\n' "$*"; }

fail() {
  echo "$*" >&2
  exit 1
}

# Runs a command and shows its output only when it fails.
quietly() {
  local output
  output=$("$@" 2>&1) || fail "$output"
}

install_packages() {
  if ! command -v dpkg-query >/dev/null; then
    echo "Not a Debian system: assuming that the equivalents of these packages are installed: $*"
    return
  fi
  local package missing=() as_root=()
  for package; do
    [[ $(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
  done
  ((${#missing[@]})) || return 0

  say "Installing missing packages: ${missing[*]}"
  ((EUID == 0)) || as_root=(sudo)
  # A source that is out of reach need not be one that these packages come from.
  "${as_root[@]}" apt-get update -qq || true
  quietly "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
}

# build PRESET [TARGET...]: everything, unless targets are named. The results are in build/PRESET/bin.
build() {
  local preset=$1
  shift
  say "Building ($preset)"
  quietly cmake --preset "$preset"
  quietly cmake --build "build/$preset" ${1:+--target "$@"}
}

# The project's files that match the given patterns, whether committed yet or not.
project_files() {
  git ls-files --cached --others --exclude-standard -- "$@" | while read -r file; do
    [[ ! -e $file ]] || echo "$file"
  done
}
