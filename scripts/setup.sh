#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent and quiet when
# nothing is missing; safe to run on every build.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git lld
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-svg-dev qt6-5compat-dev libqt6opengl6-dev
  # the shader compiler, run at build time only (qt_add_shaders)
  qt6-shadertools-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qttest qml6-module-qt5compat-graphicaleffects qml6-module-qtquick-shapes
  # storage and data
  libsqlite3-dev sqlite3 libsqlitecpp-dev nlohmann-json3-dev
  # networking, secrets
  libssl-dev libcpp-httplib-dev qtkeychain-qt6-dev
  # tests and benchmarks (the zone data for day labels across a daylight-saving change)
  googletest libgtest-dev libgmock-dev libbenchmark-dev tzdata
  # headless display for tests that draw, and screenshots
  xvfb xauth x11-apps
  # walkthroughs fetch stored objects and media and read the backend stand-in's rows back
  # (curl, jq), compare files (cmp), name a file's kind (file) and read the clipboard back
  # on an X display (xclip)
  curl jq diffutils file xclip
  # typefaces of the design system
  fonts-inter fonts-comfortaa fonts-material-design-icons-iconfont
  # the CLDR date patterns of record exports, and the reader their tests check workbooks with
  libicu-dev python3-openpyxl
  # HTML parsing of link previews
  libgumbo-dev
  # phone number normalisation in the stand-in core
  libphonenumber-dev
  # video stills of chat videos; test videos are made with the ffmpeg tool
  libmpv-dev ffmpeg
  # desktop notifications over D-Bus; tests run their own private bus
  dbus
  # the notification daemon that draws desktop notices in the notice walkthrough
  dunst
  # colour flags of the country choosers, and the emojis of the chat's emoji picker
  fonts-noto-color-emoji
  # the emoji picker's table, made at build time: emoji order and English names
  unicode-data unicode-cldr-core python3
  # Matrix clients written elsewhere that check the homeserver stand-in
  nodejs python3-matrix-nio
  # the media library: FFmpeg's libraries, Opus, device audio, and zlib for PDF images;
  # ffprobe (from ffmpeg above) reads its outputs in the tests
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libopus-dev portaudio19-dev zlib1g-dev
  # PDF family of the media library: qpdf opens, decrypts and decodes; poppler's tools
  # are the tests' reference readers
  libqpdf-dev poppler-utils
  # identify reads back the images the assistant gave the model stand-in
  imagemagick
  # the JSON Schema reader the tests check the assistant's tool definitions and the calls
  # made against them with
  python3-jsonschema
  # QR codes of the network login, and the reader the walkthroughs check them with
  libqrencode-dev zbar-tools
  # the composer walkthrough's voice note is made with sox (its Ogg writer is in the base formats)
  sox libsox-fmt-base
  # the keystore's Secret Service client, which the keychain library loads at run time, and
  # a Secret Service on the tests' private session bus, for the keystore tests
  libsecret-1-0 gnome-keyring
  # the exports check reads the media library with nm and readelf; the crash report's
  # stacks come through gdb
  binutils gdb
  # the start-up benchmark: xdpyinfo waits for its X server, dbus-run-session gives each
  # run a bus, and its window watcher is built against Xlib and its damage extension
  x11-utils dbus-bin libx11-dev libxdamage-dev
  # the accessibility check: the accessibility bus and registry, and the client that reads
  # the program's accessibility tree and drives it
  at-spi2-core python3-pyatspi
)

# One query for every package (one per package took four seconds on each build).
declare -A installed=()
while IFS=$'\t' read -r name status; do
  if [ "$status" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then
    missing+=("$p")
  fi
done
# Debian's node comes without npm; other node packages bring their own.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${#missing[@]} package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
