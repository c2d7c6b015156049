#!/bin/sh
# Runs a command on a private session bus with a real Secret Service provider (GNOME Keyring)
# whose keyring lives in a fresh temporary home, unlocked with a throwaway password, and exits
# with the command's status. The daemon and the bus are stopped afterwards.
#
# The command sees HF_KEYRING_PASSWORD (to start the daemon again, unlocked) and
# HF_KEYRING_DAEMON_PID. The bus runs without a display, so a keyring prompt (a new keyring's
# password, an unlock) fails at once instead of waiting for a click; the command itself keeps
# the caller's DISPLAY.
#
# Without dbus-run-session, dbus-send or gnome-keyring-daemon, or when the daemon does not come
# up, the command runs as it is with HF_NO_KEYRING=1, so that the tests needing the provider
# can say why they skip (and fail in CI).
for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    HF_NO_KEYRING=1 exec "$@"
  fi
done
home=$(mktemp -d "${TMPDIR:-/tmp}/hf-keyring-XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT
trap 'exit 143' INT TERM HUP
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
export HF_KEYRING_PASSWORD=hf-test HF_KEYRING_HOME="$home" HF_CALLER_DISPLAY="${DISPLAY:-}"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# Inside the session: start the daemon, wait until it owns its bus name, run, stop it.
session='
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"
}
printf %s "$HF_KEYRING_PASSWORD" | gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$HOME/keyring-daemon.log" 2>&1 &
daemon=$!
tries=0
until owned; do
  tries=$((tries + 1))
  if [ "$tries" -gt 200 ] || ! kill -0 "$daemon" 2>/dev/null; then
    echo "with-keyring.sh: gnome-keyring-daemon did not start:" >&2
    cat "$HOME/keyring-daemon.log" >&2
    kill "$daemon" 2>/dev/null
    daemon=
    export HF_NO_KEYRING=1
    break
  fi
  sleep 0.02
done
export HF_KEYRING_DAEMON_PID="$daemon"
if [ -n "$HF_CALLER_DISPLAY" ]; then export DISPLAY="$HF_CALLER_DISPLAY"; fi
"$@"
rc=$?
if [ -n "$daemon" ]; then kill "$daemon" 2>/dev/null; wait "$daemon" 2>/dev/null; fi
echo "$rc" >"$HF_KEYRING_HOME/rc"
'
# dbus-daemon complains on stderr that it cannot raise its file limit; only that line is
# dropped, and only from stderr. The status comes from the file the session wrote.
{ env -u DISPLAY -u WAYLAND_DISPLAY dbus-run-session -- sh -c "$session" sh "$@" 2>&1 1>&3 3>&- \
    | grep -v "Failed to set fd limit" >&2; } 3>&1
if [ -f "$home/rc" ]; then
  exit "$(cat "$home/rc")"
fi
echo "with-keyring.sh: the private session bus did not run the command" >&2
exit 1
