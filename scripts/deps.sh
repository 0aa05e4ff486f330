#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test, when missing.
# Usage: scripts/deps.sh [run|test|package]
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev libxkbcommon-dev
  libxcb1-dev libfontconfig-dev fonts-liberation qt6-translations-l10n
  libcups2-dev libqt6printsupport6
  # The toolkit's Wayland platform.
  qt6-wayland
  # lrelease for the key companion's translated messages (Qt6LinguistTools).
  qt6-l10n-tools qt6-tools-dev
  # The key companion reads workbooks (.xlsx, .ods) through the spreadsheet import library and
  # writes .xlsx through libxlsxwriter.
  liborcus-dev libxlsxwriter-dev
  # The image library that reads the copies' metadata for the key companion's audit.
  libexiv2-dev
)
if [ "${1:-run}" = test ]; then
  packages+=(xvfb xauth locales)
  # Window managers for the window tests on a private X server: openbox, and icewm, which
  # honours a window's maximise hints.
  packages+=(openbox icewm)
  # Keys typed on the private X server's keyboard (the X test extension).
  packages+=(libxcb-xtest0-dev)
  # The format and clang-tidy checks, and the compiler cache of the three test builds.
  packages+=(clang-format clang-tidy ccache)
  # A private print server with a PDF queue for the printer tests.
  packages+=(cups printer-driver-cups-pdf)
  # A private message bus with a stand-in session manager for the session request tests.
  packages+=(dbus-daemon)
  # The desktop's accessibility bus and a client of it (GObject's D-Bus from Python) for the
  # screen-reader check of the progress window.
  packages+=(at-spi2-core python3-gi)
  # The validators of the installed menu entry and metainfo, and the Debian package check.
  packages+=(desktop-file-utils appstream dpkg-dev file lintian)
  # An XFS image whose copies are clones, and a FAT image, for the copy tests.
  packages+=(xfsprogs dosfstools)
  # A real spreadsheet program (ssconvert) that writes the results tables for the unblind test.
  packages+=(gnumeric)
  # ImageMagick, which makes the images of the audit test, and the exiv2 command, which tags
  # those of the key benchmark.
  packages+=(imagemagick exiv2)
  # Faces whose regular style is "Book" or comes after its oblique and bold ones, and families
  # that several foundries list, for the font dialog tests.
  packages+=(fonts-dejavu-core fonts-urw-base35)
fi
if [ "${1:-run}" = package ]; then
  # cpack -G DEB with dependencies from the binary (dpkg-shlibdeps, file).
  packages+=(dpkg-dev file)
fi

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)" != installed ]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
