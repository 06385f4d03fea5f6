#!/bin/sh
# Runs a test inside a D-Bus session of its own with an unlocked gnome-keyring, so that the secure
# store meets a real Secret Service (also as root in CI, without a display). The keyring lives in
# a temporary home that goes with the run.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime"
dbus-run-session -- sh -c 'printf %s unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "$@"' \
    with_keyring "$@"
