#!/bin/sh
# Runs a command on a private session bus with a real Secret Service provider (GNOME Keyring)
# whose keyring lives in a fresh temporary home, unlocked with a throwaway password.
# Without dbus-run-session or gnome-keyring-daemon the command runs as it is, with
# HF_NO_KEYRING=1 so that the tests needing the provider can say why they skip.
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  HF_NO_KEYRING=1 exec "$@"
fi
home=$(mktemp -d "${TMPDIR:-/tmp}/hf-keyring-XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT INT TERM
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c 'printf "hf-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 && "$@"' sh "$@" 2>&1 \
  | grep -v "Failed to set fd limit"
