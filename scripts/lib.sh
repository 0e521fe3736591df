# Shared by scripts/demo, scripts/test and scripts/package: installs what the build, the tests
# and the package need.
set -euo pipefail

# What the programs need to build and to run: the compiler and build tools, the libraries they
# link, and the archivers and transfer protocols they run.
JOLTO_PACKAGES=(build-essential cmake ninja-build pkg-config libncurses-dev libtelnet-dev
  zip unzip arj arc jlha-utils lhasa lrzsz)
# What the demo's caller session needs beside the programs: the pseudo-terminal that stands for
# the caller's modem.
JOLTO_DEMO_PACKAGES=(socat)
# What making the Debian package needs beside the build: CPack's DEB generator runs `file` to
# tell the programs among the installed files, whose libraries dpkg-shlibdeps then finds.
JOLTO_PACKAGE_PACKAGES=(file)
# What only the tests, the benchmarks and the fuzzers need; lintian checks the Debian package.
JOLTO_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev clang
  libclang-rt-14-dev libfuzzer-14-dev socat multimail lintian)

# jolto_install_packages [--tests] [--demo] [--package]: the programs' packages, and with
# --tests the tests' too, with --demo the demo's, with --package the Debian package's.
jolto_install_packages() {
  local wanted=("${JOLTO_PACKAGES[@]}")
  local list
  for list in "$@"; do
    case $list in
      --tests) wanted+=("${JOLTO_TEST_PACKAGES[@]}") ;;
      --demo) wanted+=("${JOLTO_DEMO_PACKAGES[@]}") ;;
      --package) wanted+=("${JOLTO_PACKAGE_PACKAGES[@]}") ;;
      *)
        echo "jolto_install_packages: no list $list" >&2
        return 2
        ;;
    esac
  done
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}

jolto_jobs() { nproc 2>/dev/null || echo 2; }

# jolto_configure DIR [cmake options...]
jolto_configure() {
  local dir=$1
  shift
  cmake -S "$JOLTO_ROOT" -B "$JOLTO_ROOT/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# jolto_build DIR [cmake options...]: configures and builds everything.
jolto_build() {
  jolto_configure "$@"
  cmake --build "$JOLTO_ROOT/$1" -j "$(jolto_jobs)"
}
