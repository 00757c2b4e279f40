# Shared by scripts/run and scripts/test: installs what is missing, configures and builds.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VLM_BUILD_DIR:-$ROOT/build}"

# Debian 12 packages the build, the program and its tests need.
PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache clang-format
  qt6-base-dev qt6-base-private-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core fonts-liberation
  qt6-multimedia-dev gstreamer1.0-plugins-good
  speech-dispatcher speech-dispatcher-espeak-ng espeak-ng pulseaudio
  libsqlcipher-dev sqlcipher
  iputils-ping
  nginx openssl dovecot-pop3d python3-aiosmtpd
  libssl-dev libidn2-dev
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

ensure_packages() {
  local missing=()
  for pkg in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Paths below the checkout are hashed relative to it, so a fresh clone (CI's) finds what an
# earlier build of the same sources left in ccache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"

# Configures with the given options and builds BUILD_TARGET: everything, unless the script
# names one after sourcing this.
BUILD_TARGET=all
configure_and_build() {
  local werror=OFF
  [ -n "${CI:-}" ] && werror=ON
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVLM_WARNINGS_AS_ERRORS="$werror" "$@"
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "$BUILD_TARGET"
}
