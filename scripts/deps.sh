#!/usr/bin/env bash
# Installs the Debian packages the game, its tests and benchmarks need. Idempotent: it asks apt only
# for what is missing, so a second run costs one dpkg query and nothing else.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3
  libsdl2-dev libsdl2-mixer-dev libepoxy-dev libglm-dev
  nlohmann-json3-dev libfmt-dev libcli11-dev libstb-dev libpng-dev libjemalloc-dev
  libgtest-dev libgmock-dev libbenchmark-dev valgrind
  clang libclang-rt-14-dev
  xvfb xauth libgl1-mesa-dri libglx-mesa0 mesa-utils
  fonts-comfortaa
  emscripten
  # The web build keeps its site's files compressed beside them, for a server to send.
  brotli gzip
)
# The browser test drives Debian's Chromium; where it cannot be installed the test says so and skips.
browser_packages=(chromium chromium-driver python3-selenium)

# One query for the lot: a query per package costs ~13 ms each. A line "ii  NAME" per installed package;
# unknown packages print nothing on stdout and make dpkg-query exit non-zero, hence the `|| true`.
installed=$'\n'$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" "${browser_packages[@]}" 2>/dev/null || true)$'\n'
missing=()
missing_browser=()
for p in "${packages[@]}"; do
  if [[ "$installed" != *$'\n'"ii  $p"$'\n'* ]]; then
    missing+=("$p")
  fi
done
for p in "${browser_packages[@]}"; do
  if [[ "$installed" != *$'\n'"ii  $p"$'\n'* ]]; then
    missing_browser+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_browser[@]} -eq 0 ] && exit 0

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo DEBIAN_FRONTEND=noninteractive "$@"
  else
    return 1
  fi
}

as_root apt-get update -qq || true
if [ ${#missing[@]} -gt 0 ]; then
  cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
  if ! as_root "${cmd[@]}"; then
    echo "Missing packages. Please run as root:" >&2
    echo "  apt-get update && ${cmd[*]}" >&2
    exit 1
  fi
fi
if [ ${#missing_browser[@]} -gt 0 ]; then
  as_root apt-get install -y --no-install-recommends "${missing_browser[@]}" ||
    echo "deps: could not install ${missing_browser[*]}; the browser test will be skipped" >&2
fi
